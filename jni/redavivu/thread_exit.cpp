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

// `value` is the thread's record (the key's value is null again by now). A
// thread someone else detached, or re-attached (GetEnv gives another env, or
// the thread's Java thread is another one), is theirs: what it owed is
// forgiven and it is not detached. An exception still pending is cleared
// first, as the next Java call must not run with it.
REDAVIVU_COLD void detachAtThreadEnd(void* value) {
  ThreadRecord* record = static_cast<ThreadRecord*>(value);
  JavaVM* vm = attachedVm();
  JNIEnv* env = nullptr;
  REDAVIVU_SCHEDULE_POINT("thread end");
  const bool sameEnv = vm != nullptr && jnicompat::getEnv(vm, &env) == JNI_OK && env == record->env;
  if (sameEnv) javaThrew(env, record->attachedBy, "a Java call before the thread ended");
  if (!sameEnv || (record->javaThread != 0 && currentJavaThread(env) != record->javaThread)) {
    if (record->owes != nullptr) record->owes->forgive(*record);
    delete record;
    return;
  }
  const bool settled = record->owes != nullptr && record->owes->settle(env, *record);
  // A thread the bridge keeps for good is detached here by design; only a
  // capture left running is worth a line there.
  if (record->keeper == Keeper::kCaptureStart || settled) {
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
