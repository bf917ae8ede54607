// The upcall discipline off its common paths: a thread the bridge kept
// attached but someone else detached or re-attached, and a thread without an
// env. See upcall.h and the table in thread_env.h.
#include "upcall.h"

#include "thread_env.h"

namespace upcall {

void ThreadEnv::reach(JavaVM* vm, bool lost) {
  if (lost) threadenv::dropRecord();  // the thread is someone else's now
  if (env_ != nullptr) return;
  const bool keeps = threadenv::attachOnce();
  threadenv::attachCurrentThread(vm, &env_, keeps);
  clearAfter_ = env_ != nullptr;
  if (keeps && clearAfter_ &&
      threadenv::keep(env_, upcall_, threadenv::Keeper::kForGood) != nullptr) {
    return;
  }
  detachVm_ = vm;  // whatever happened
}

}  // namespace upcall
