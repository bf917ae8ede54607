// How an engine thread reaches Java for one upcall. Example:
//
//   int answer = upcall::toJava("getIntParamFromJava", AudioClient::mAudioParams,
//                               [&](JNIEnv* env, jclass params) { return ...; },
//                               0);  // the fallback: no env, or no receiver
//
// GetEnv first; a thread without an env is attached for this one call and
// detached afterwards, whatever happened; a thread that was attached before
// stays attached (rows "upcall" of the table in thread_env.h). Before the
// bridge detaches a thread it attached, an exception left pending (by the
// Java call, or by the bridge's own JNI calls, such as a refused NewIntArray)
// is cleared with one error line naming the upcall: a detach hands a pending
// exception to the uncaught-exception handler, which ends an Android app.
// The same is done after an upcall on a thread the bridge keeps attached (a
// capture start's; every bridge-attached thread of the attach-once build), as
// the thread's next Java call must not run with it. On a thread the app or
// the engine attached, the exception stays pending for that thread's owner.
//
// The attach-once build (REDAVIVU_ATTACH_ONCE) attaches a thread without an
// env once, named qvsdk-engine-<tid>, and keeps it attached until it ends;
// later upcalls on it confirm its kept env with GetEnv, so that a thread the
// engine detached or re-attached meanwhile is never used with a stale env.
#ifndef REDAVIVU_UPCALL_H
#define REDAVIVU_UPCALL_H

#include <jni.h>

#include "audio_client.h"
#include "jni_compat.h"
#include "thread_env.h"

namespace upcall {

// One upcall's hold on its thread's env. The common paths are inline: a
// thread that was attached before the upcall, and one the bridge keeps
// attached (whose record GetEnv confirms).
class ThreadEnv {
 public:
  // `upcall` names the upcall in error lines, and a thread the bridge attaches
  // and keeps.
  explicit ThreadEnv(const char* upcall) : upcall_(upcall) {
    JavaVM* vm = threadenv::vm();
    if (vm == nullptr) return;  // unloaded: nothing to attach to
    jnicompat::getEnv(vm, &env_);
    threadenv::ThreadRecord* record = threadenv::record();
    if (env_ != nullptr && (record == nullptr || record->env == env_)) {
      clearAfter_ = record != nullptr;
      return;
    }
    reach(vm, record != nullptr);
  }
  ~ThreadEnv() {
    if (clearAfter_ && env_->ExceptionCheck()) threadenv::reportAndClear(env_, upcall_, "upcall");
    if (detachVm_ != nullptr) detachVm_->DetachCurrentThread();
  }
  ThreadEnv(const ThreadEnv&) = delete;
  ThreadEnv& operator=(const ThreadEnv&) = delete;

  JNIEnv* get() const { return env_; }

 private:
  void reach(JavaVM* vm, bool lost);

  const char* upcall_;
  JNIEnv* env_ = nullptr;
  JavaVM* detachVm_ = nullptr;  // set when the bridge detaches after the call
  bool clearAfter_ = false;     // a pending exception is cleared after the call
};

// What a call holds of its receiver: a registry member, read once; or the
// proxy object, held for the call by a Use, so that its reference cannot be
// deleted before the Use ends, which is before the thread detaches.
template <typename Ref>
struct Held {
  Ref ref;
  Ref get() const { return ref; }
};
template <typename Ref>
Held<Ref> hold(const Ref& receiver, JNIEnv* /*env*/) {
  return {receiver};
}
inline Receiver::Use hold(Receiver& receiver, JNIEnv* env) { return receiver.use(env); }

// Runs call(env, receiver) when an env was obtained and the receiver is set;
// otherwise returns the fallback, or nothing when there is none (an event).
// The env comes first, so a thread that cannot attach never touches the
// receiver.
template <typename Ref, typename Call, typename... Fallback>
inline auto toJava(const char* upcall, Ref& receiver, Call call, Fallback... fallback) {
  static_assert(sizeof...(Fallback) <= 1, "an upcall has at most one fallback");
  ThreadEnv thread(upcall);
  if (thread.get() == nullptr) return (fallback, ...);
  auto target = hold(receiver, thread.get());
  if (target.get() == nullptr) return (fallback, ...);
  return call(thread.get(), target.get());
}

}  // namespace upcall

#endif  // REDAVIVU_UPCALL_H
