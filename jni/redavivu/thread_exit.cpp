// The thread-exit destructor: no thread the bridge keeps attached ends
// attached (ART aborts on one; HotSpot keeps its Thread alive), and nothing
// is pending when it is detached. See the table in thread_env.h.
#include <pthread.h>

#include "code_size.h"
#include "jni_compat.h"
#include "qv_log.h"
#include "thread_env.h"

namespace threadenv {
namespace {

// True when the thread is still the one the bridge attached: GetEnv gives the
// record's env and, where it can be told, the same Java thread.
bool stillAttachedByBridge(JavaVM* vm, const ThreadRecord& record, JNIEnv** env) {
  if (vm == nullptr || jnicompat::getEnv(vm, env) != JNI_OK || *env != record.env) return false;
  return record.javaThread == 0 || currentJavaThread(*env) == record.javaThread;
}

// `value` is the thread's record (the key's value is null again by now).
REDAVIVU_COLD void detachAtThreadEnd(void* value) {
  ThreadRecord* record = static_cast<ThreadRecord*>(value);
  JavaVM* vm = attachedVm();
  JNIEnv* env = nullptr;
  REDAVIVU_SCHEDULE_POINT("thread end");
  if (!stillAttachedByBridge(vm, *record, &env)) {
    if (record->owes != nullptr) record->owes->forgive(*record);
    delete record;
    return;
  }
  javaThrew(env, record->attachedBy, "a Java call before the thread ended");
  const bool settled = record->owes != nullptr && record->owes->settle(env, *record);
  // The attach-once build detaches every engine thread here by design; only
  // a capture left running is worth a line there.
  if (!kAttachOnce || settled) {
    const char* who = settled ? record->owes->startedBy : record->attachedBy;
    const char* what = settled ? ", its capture thread asked to stop" : "";
    QV_LOGW("%s: engine thread ended without its stop and join; detached at its end%s", who, what);
  }
  delete record;
  vm->DetachCurrentThread();
}

}  // namespace

// Once per process, before the VM is first published.
void makeExitKey() {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, [] {
    if (pthread_key_create(&gRecordKey, detachAtThreadEnd) == 0) {
      gKeyMade.store(true, std::memory_order_release);
      return;
    }
    QV_LOGE("JNI_OnLoad: no thread-exit key; engine threads left attached stay attached");
  });
}

}  // namespace threadenv
