// How an engine thread reaches Java for one upcall: GetEnv first; a thread
// without an env is attached for this one call and detached afterwards,
// whatever happened; a thread that was attached before stays attached.
// Before the bridge detaches a thread it attached, an exception left pending
// (by the Java call, or by the bridge's own JNI calls, such as a refused
// NewIntArray) is cleared with one error line naming the upcall: a detach
// hands a pending exception to the uncaught-exception handler, which ends an
// Android app. On a thread that was attached before, the exception stays
// pending for that thread's owner.
//
// The attach-once build (REDAVIVU_ATTACH_ONCE) attaches a thread without an
// env once, named qvsdk-engine-<tid>, keeps its env and leaves it attached
// until it ends (the thread-exit destructor of thread_env.h detaches it);
// later upcalls on it take the kept env without GetEnv, and after every
// upcall on such a thread a pending exception is cleared the same way, as
// the next upcall's Java call must not run with it. A thread the app
// attached is never detached nor checked: as in the default build, the
// exception stays pending for its owner.
#ifndef REDAVIVU_UPCALL_H
#define REDAVIVU_UPCALL_H

#include <jni.h>

#include "audio_client.h"
#include "jni_compat.h"
#include "thread_env.h"

namespace upcall {

class ThreadEnv {
 public:
  // `upcall` names the upcall in error lines (and, in the attach-once build,
  // as the function that attached the thread). The attach-once build's
  // common path is inline: a thread the bridge attached before, whose kept
  // env needs no JNI call.
  explicit ThreadEnv(const char* upcall) : upcall_(upcall) {
    if (threadenv::kAttachOnce && threadenv::vm() != nullptr) {
      env_ = threadenv::attachedEnv();
      checkAfter_ = env_ != nullptr;
      if (checkAfter_) return;
    }
    reach();
  }
  // The attach-once build checks after every upcall on a thread the bridge
  // attached: inline, as its one JNI call on the common path.
  ~ThreadEnv() {
    if (threadenv::kAttachOnce ? (checkAfter_ && env_->ExceptionCheck()) || detachVm_ != nullptr
                               : checkAfter_ || detachVm_ != nullptr) {
      finish();
    }
  }
  ThreadEnv(const ThreadEnv&) = delete;
  ThreadEnv& operator=(const ThreadEnv&) = delete;

  JNIEnv* get() const { return env_; }

 private:
  void reach();
  void finish();

  const char* upcall_;
  JNIEnv* env_ = nullptr;
  JavaVM* detachVm_ = nullptr;  // set when the bridge detaches after the call
  bool checkAfter_ = false;     // an exception may have to be cleared after the call
};

// Runs call(env, receiver) when an env was obtained and the receiver is
// set; otherwise returns fallback. The receiver is a registry member, read
// once after the env is known.
template <typename Result, typename Ref, typename Call>
inline Result toJava(const char* upcall, const Ref& receiver, Result fallback, Call call) {
  ThreadEnv thread(upcall);
  Ref target = receiver;
  if (thread.get() == nullptr || target == nullptr) return fallback;
  return call(thread.get(), target);
}

template <typename Ref, typename Call>
inline void toJava(const char* upcall, const Ref& receiver, Call call) {
  ThreadEnv thread(upcall);
  Ref target = receiver;
  if (thread.get() == nullptr || target == nullptr) return;
  call(thread.get(), target);
}

// The same for the proxy object, held for the call: its reference cannot be
// deleted before the Use ends, which is before the thread detaches. An env
// comes first, so a thread that cannot attach never touches the receiver.
template <typename Result, typename Call>
inline Result toJava(const char* upcall, Receiver& receiver, Result fallback, Call call) {
  ThreadEnv thread(upcall);
  if (thread.get() == nullptr) return fallback;
  Receiver::Use target = receiver.use(thread.get());
  if (target.get() == nullptr) return fallback;
  return call(thread.get(), target.get());
}

template <typename Call>
inline void toJava(const char* upcall, Receiver& receiver, Call call) {
  ThreadEnv thread(upcall);
  if (thread.get() == nullptr) return;
  Receiver::Use target = receiver.use(thread.get());
  if (target.get() == nullptr) return;
  call(thread.get(), target.get());
}

}  // namespace upcall

#endif  // REDAVIVU_UPCALL_H
