// How the bridge's engine-thread paths reach the VM: the VM pointer they
// read, the mark on a thread the bridge attached and left attached, and the
// cold reporting of a Java exception before it is cleared.
//
// A thread the bridge leaves attached (the capture start; every engine
// thread in the attach-once build) carries a thread-specific value, the name
// of the function that attached it. Its destructor runs when the thread ends
// still marked: it lets go of a capture the thread started and never stopped,
// clears any pending exception and detaches the thread, so that no engine
// thread ends attached (ART aborts on one; HotSpot keeps its Thread alive).
// In the attach-once build a second value, without destructor, keeps the
// env of a thread the bridge attached, so that its upcalls need no GetEnv;
// it is cleared wherever the mark ends.
// Once both are made the keys are never deleted, and the library is linked
// with -z nodelete: a thread may end at any moment, also while the library
// is being unloaded, and pthread_key_delete neither runs the destructors of
// existing values nor waits for one running on another thread, so only a
// library that stays mapped can promise that a destructor never runs code
// that is gone.
#ifndef REDAVIVU_THREAD_ENV_H
#define REDAVIVU_THREAD_ENV_H

#include <jni.h>

#include <pthread.h>

#include <atomic>

namespace threadenv {

#ifdef REDAVIVU_ATTACH_ONCE
constexpr bool kAttachOnce = true;
#else
constexpr bool kAttachOnce = false;
#endif

// The VM the bridge's own engine-thread paths use: set by JNI_OnLoad before
// the engine can call back, cleared by JNI_OnUnload. gJavaVM mirrors it for
// outside readers only; an atomic, so unloading races no engine thread.
extern std::atomic<JavaVM*> gBridgeVm;

inline JavaVM* vm() { return gBridgeVm.load(std::memory_order_acquire); }

// JNI_OnLoad and JNI_OnUnload; they write gJavaVM and AudioClient::mJavaVM
// too, which the bridge itself no longer reads.
void publishVm(JavaVM* vm);
void retractVm();

// The thread-exit mark. markLeftAttached keeps the first function's name
// when the thread is marked already; `env`, given only where the bridge has
// just attached the thread itself, is what attachedEnv() answers until the
// mark ends. The bridge is the only one to detach a thread it attached (a
// VM refuses a detach from within a Java call, so an upcall's Java code
// cannot), which keeps the kept env valid for as long as it is kept.
void markLeftAttached(const char* function, JNIEnv* env = nullptr);
void unmarkLeftAttached();
bool leftAttachedByBridge();

extern std::atomic<bool> gKeysMade;
extern pthread_key_t gAttachedEnvKey;

// The env of the calling thread when the bridge attached it and left it
// attached with its env kept, else null: read on every upcall of the
// attach-once build, so inline, and a TLS slot read on bionic and glibc.
inline JNIEnv* attachedEnv() {
  if (!gKeysMade.load(std::memory_order_acquire)) return nullptr;
  return static_cast<JNIEnv*>(pthread_getspecific(gAttachedEnvKey));
}

// Attaches the calling thread with null arguments (the default build) or,
// in the attach-once build, with the name qvsdk-engine-<tid>. The env comes
// back through `env`, null when the VM wrote none.
jint attachCurrentThread(JavaVM* vm, JNIEnv** env);

// One error line "<function>: <javaCall> threw <exception class>", then the
// exception is cleared; nothing is left pending and no local reference made.
// The caller has seen ExceptionCheck() return true.
void reportAndClear(JNIEnv* env, const char* function, const char* javaCall);

// After a Java call: an exception it raised is cleared at once and reported.
// True when the call threw.
inline bool javaThrew(JNIEnv* env, const char* function, const char* javaCall) {
  if (!env->ExceptionCheck()) return false;
  reportAndClear(env, function, javaCall);
  return true;
}

}  // namespace threadenv

#endif  // REDAVIVU_THREAD_ENV_H
