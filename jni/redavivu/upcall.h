// How an engine thread reaches Java for one upcall: GetEnv first; a thread
// without an env is attached for this one call and detached afterwards,
// whatever happened; a thread that was attached before stays attached.
#ifndef REDAVIVU_UPCALL_H
#define REDAVIVU_UPCALL_H

#include <jni.h>

#include "audio_client.h"
#include "jni_compat.h"

namespace upcall {

class ThreadEnv {
 public:
  ThreadEnv() : vm_(AudioClient::mJavaVM) {
    if (vm_ == nullptr) return;  // unloaded: nothing to attach to
    jnicompat::getEnv(vm_, &env_);
    if (env_ == nullptr) {
      attachedHere_ = true;
      jnicompat::attachCurrentThread(vm_, &env_);
    }
  }
  ~ThreadEnv() {
    if (attachedHere_) vm_->DetachCurrentThread();
  }
  ThreadEnv(const ThreadEnv&) = delete;
  ThreadEnv& operator=(const ThreadEnv&) = delete;

  JNIEnv* get() const { return env_; }

 private:
  JavaVM* vm_;
  JNIEnv* env_ = nullptr;
  bool attachedHere_ = false;
};

// Runs call(env, receiver) when an env was obtained and the receiver is
// set; otherwise returns fallback. The receiver is a registry member, read
// once after the env is known.
template <typename Result, typename Ref, typename Call>
inline Result toJava(const Ref& receiver, Result fallback, Call call) {
  ThreadEnv thread;
  Ref target = receiver;
  if (thread.get() == nullptr || target == nullptr) return fallback;
  return call(thread.get(), target);
}

template <typename Ref, typename Call>
inline void toJava(const Ref& receiver, Call call) {
  ThreadEnv thread;
  Ref target = receiver;
  if (thread.get() == nullptr || target == nullptr) return;
  call(thread.get(), target);
}

// The same for the proxy object, held for the call: its reference cannot be
// deleted before the Use ends, which is before the thread detaches. An env
// comes first, so a thread that cannot attach never touches the receiver.
template <typename Result, typename Call>
inline Result toJava(Receiver& receiver, Result fallback, Call call) {
  ThreadEnv thread;
  if (thread.get() == nullptr) return fallback;
  Receiver::Use target = receiver.use(thread.get());
  if (target.get() == nullptr) return fallback;
  return call(thread.get(), target.get());
}

template <typename Call>
inline void toJava(Receiver& receiver, Call call) {
  ThreadEnv thread;
  if (thread.get() == nullptr) return;
  Receiver::Use target = receiver.use(thread.get());
  if (target.get() == nullptr) return;
  call(thread.get(), target.get());
}

}  // namespace upcall

#endif  // REDAVIVU_UPCALL_H
