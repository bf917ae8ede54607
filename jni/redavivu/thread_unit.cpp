// The thread units' attach and detach, by the rows of the table in
// thread_env.h, and their cold error line. See thread_unit.h.
#include "thread_unit.h"

#include "code_size.h"
#include "qv_log.h"
#include "thread_env.h"

namespace threadunit {

bool attach(UnitEnv& thread, const char* function) {
  JavaVM* vm = threadenv::vm();
  if (vm == nullptr) return false;
  if (!threadenv::attachOnce()) {
    if (threadenv::attachCurrentThread(vm, &thread.env, false) != JNI_OK || thread.env == nullptr) {
      return false;
    }
    thread.record = threadenv::confirmedAfterAttach(thread.env);
    thread.detach = true;
    return true;
  }
  thread.record = threadenv::confirmed(vm, &thread.env);
  if (thread.env != nullptr) return true;
  const jint status = threadenv::attachCurrentThread(vm, &thread.env, true);
  if (thread.env == nullptr) return false;
  thread.record = threadenv::keep(thread.env, function, threadenv::Keeper::kForGood);
  // A thread that could not be recorded would not be detached at its end.
  thread.detach = thread.record == nullptr;
  return status == JNI_OK;
}

// From the VM the thread was attached to, also when an unload came in
// between: an attached thread is always detached.
void detachWhereTheRowsSay(const UnitEnv& thread) {
  if (!thread.detach) return;
  JavaVM* vm = threadenv::attachedVm();
  if (vm == nullptr) return;
  vm->DetachCurrentThread();
  threadenv::dropRecord();
}

REDAVIVU_COLD void logClaimLost(const char* function) {
  QV_LOGE("%s: an ended engine thread is letting go of the Java thread, nothing done", function);
}

}  // namespace threadunit
