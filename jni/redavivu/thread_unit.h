// The parts the capture and playback thread units share. A unit is a class
// with the members of ThreadUnitMembers (audio_thread_units.h); its binder
// resolves the Java thread class once at load, and its start, stop and join
// functions run on engine threads. Unlike the upcalls, the thread functions
// of the default build attach unconditionally and never ask GetEnv.
//
// The attach-once build (REDAVIVU_ATTACH_ONCE) departs from that discipline
// so that a thread is never attached twice, never detached under an upcall
// and never left attached: each thread function asks GetEnv first and
// attaches (named qvsdk-engine-<tid>) only a thread without an env; none of
// them detaches, neither stop nor join nor the playback start nor a capture
// start that failed; every thread the bridge attached is detached when it
// ends, by the thread-exit destructor (thread_env.h). A thread the app
// attached is used as it is and never detached.
#ifndef REDAVIVU_THREAD_UNIT_H
#define REDAVIVU_THREAD_UNIT_H

#include <jni.h>

#include <pthread.h>

#include <atomic>

#include "jni_bind.h"
#include "jni_compat.h"
#include "qv_log.h"
#include "schedule_point.h"
#include "thread_env.h"

namespace threadunit {

// What a unit binds of its Java thread class.
struct JavaThreadClass {
  const char* className;      // slash-separated, for FindClass
  const char* initSignature;  // of the constructor
  const char* stopName;       // the method that asks the thread to finish
};

template <typename Unit>
void unbind(JNIEnv* env) {
  if (Unit::mThreadClass != nullptr) env->DeleteGlobalRef(Unit::mThreadClass);
  Unit::mThreadClass = nullptr;
  Unit::mInitId = Unit::mStartId = Unit::mStopId = Unit::mJoinId = nullptr;
}

// Resolves the class and its four methods, stopping at the first failure,
// whose exception is cleared at once so that the loading thread can go on
// with the next JNI call. A failure leaves the unit unbound (mThreadClass
// null) and holding nothing; its thread functions then refuse to run.
template <typename Unit>
void bind(JNIEnv* env, const JavaThreadClass& java) {
  jclass local = env->FindClass(java.className);
  if (local == nullptr) {
    env->ExceptionClear();
    return;
  }
  Unit::mThreadClass = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (Unit::mThreadClass == nullptr) {
    env->ExceptionClear();
    return unbind<Unit>(env);
  }
  const jnibind::Member methods[] = {
      jnibind::method(&Unit::mInitId, "<init>", java.initSignature),
      jnibind::method(&Unit::mStartId, "start", "()V"),
      jnibind::method(&Unit::mStopId, java.stopName, "()V"),
      jnibind::method(&Unit::mJoinId, "join", "()V"),
  };
  if (jnibind::resolveFindingMissing(env, Unit::mThreadClass, methods, jnibind::OnMissing::kStop) !=
      nullptr) {
    unbind<Unit>(env);
  }
}

using threadenv::kAttachOnce;

// The default build attaches with null arguments; a thread already attached
// gets its own env. The attach-once build asks GetEnv first and attaches
// (named, marked for the thread-exit detach, its env kept for the upcalls)
// only a thread without an env. No VM (not loaded, or unloaded) counts as a failed attach.
bool attachOnce(JNIEnv** env, const char* function);

inline bool attach(JNIEnv** env, const char* function) {
  *env = nullptr;
  if (kAttachOnce) return attachOnce(env, function);
  JavaVM* vm = threadenv::vm();
  return vm != nullptr && jnicompat::attachCurrentThread(vm, env) == JNI_OK;
}

// The default build detaches unconditionally, which ends the thread's mark.
// The attach-once build never detaches here: its threads stay attached until
// they end, and a thread the app attached is never detached by the bridge.
void detachAndUnmark();

inline void detach() {
  if (!kAttachOnce) detachAndUnmark();
}

// A unit's start, stop and join never overlap (the engine's order), but the
// thread-exit destructor of a thread that started a capture may run at any
// moment. So each of them first claims the unit: a try, never a wait, and a
// claim is held across Java calls only because nobody waits for it. Only the
// destructor and a thread function can meet here; the thread function that
// loses returns as if it could not attach, with one error line, and a
// destructor that loses leaves the Java thread to the function holding the
// claim (a stop has asked it to finish already, a join lets go of it).
template <typename Unit>
class Claim {
 public:
  Claim() : held_(!Unit::mClaimed.exchange(true, std::memory_order_acquire)) {
    REDAVIVU_SCHEDULE_POINT(held_ ? "unit claimed" : "unit claim lost");
  }
  ~Claim() {
    if (!held_) return;
    REDAVIVU_SCHEDULE_POINT("unit claim released");
    Unit::mClaimed.store(false, std::memory_order_release);
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  bool held() const { return held_; }

 private:
  bool held_;
};

void logClaimLost(const char* function);

template <typename Unit>
bool claimed(const Claim<Unit>& claim, const char* function) {
  if (!claim.held()) logClaimLost(function);
  return claim.held();
}

// A start needs a bound unit that holds no thread: the engine starts a unit
// again only after joining it, and a second start would leak the first
// thread's reference.
template <typename Unit>
bool mayStart(const char* function) {
  if (Unit::mThreadClass == nullptr) {
    QV_LOGE("%s: Java thread class not bound", function);
    return false;
  }
  if (Unit::mThreadObj != nullptr) {
    QV_LOGE("%s: a Java thread is still held, refusing to start another", function);
    return false;
  }
  return true;
}

// Stop and join act on the thread that start made; without one there is
// nothing to call, so they do not attach at all.
template <typename Unit>
bool holdsThread(const char* function) {
  if (Unit::mThreadObj != nullptr) return true;
  QV_LOGE("%s: no Java thread held", function);
  return false;
}

using threadenv::javaThrew;

// Constructs the Java thread (`construct` makes the NewObject call), keeps
// it globally and starts it. The local reference is always deleted. Returns
// false when construction, the global reference or start() failed: then
// nothing is held, nothing is pending and the unit can start again later.
template <typename Unit, typename Construct>
bool constructKeepAndStart(JNIEnv* env, const char* function, Construct construct) {
  jobject local = construct();
  if (local == nullptr) {
    if (!javaThrew(env, function, "<init>"))
      QV_LOGE("%s: fail to construct the Java thread", function);
    return false;
  }
  jobject global = env->NewGlobalRef(local);
  if (global == nullptr) {
    env->ExceptionClear();
    env->DeleteLocalRef(local);
    QV_LOGE("%s: fail to construct the Java thread", function);
    return false;
  }
  Unit::mThreadObj = global;
  env->DeleteLocalRef(local);
  env->CallVoidMethod(Unit::mThreadObj, Unit::mStartId);
  if (!javaThrew(env, function, "start()")) return true;
  env->DeleteGlobalRef(Unit::mThreadObj);
  Unit::mThreadObj = nullptr;
  return false;
}

// The calling thread is no longer the one to let go of the unit's Java
// thread at its end: it did its stop, it was detached, or it ends now while
// another thread holds the claim.
template <typename Unit>
void forgetStarter() {
  pthread_t self = pthread_self();
  REDAVIVU_SCHEDULE_POINT("starter forgotten");
  Unit::mStarter.compare_exchange_strong(self, pthread_t(), std::memory_order_relaxed);
}

// The unit holds no Java thread any more, and no thread is to let go of one
// at its end. Called with the claim held.
template <typename Unit>
void letGo(JNIEnv* env) {
  env->DeleteGlobalRef(Unit::mThreadObj);
  Unit::mThreadObj = nullptr;
  REDAVIVU_SCHEDULE_POINT("starter cleared");
  Unit::mStarter.store(pthread_t(), std::memory_order_relaxed);
}

// Asks the Java thread to finish; does not wait for it.
template <typename Unit>
void stop(const char* function, const char* javaCall) {
  Claim<Unit> claim;
  if (!claimed(claim, function) || !holdsThread<Unit>(function)) return;
  JNIEnv* env = nullptr;
  if (!attach(&env, function)) return;
  env->CallVoidMethod(Unit::mThreadObj, Unit::mStopId);
  javaThrew(env, function, javaCall);
  forgetStarter<Unit>();  // the start's own thread did its stop
  detach();
}

// Waits for the Java thread to end, then lets go of it. A join() that threw
// (InterruptedException) still lets go: the engine counts the unit as joined
// and starts it again only through a start, which needs it to hold nothing.
template <typename Unit>
void join(const char* function) {
  Claim<Unit> claim;
  if (!claimed(claim, function) || !holdsThread<Unit>(function)) return;
  JNIEnv* env = nullptr;
  if (!attach(&env, function)) return;
  env->CallVoidMethod(Unit::mThreadObj, Unit::mJoinId);
  javaThrew(env, function, "join()");
  letGo<Unit>(env);
  detach();
}

// A start that leaves its thread attached records that thread as the one to
// let go of the Java thread should it end without stop and join; only a
// thread the bridge marked qualifies, as only a marked thread runs the
// thread-exit destructor. Called with the claim held.
template <typename Unit>
void startedHere(const char* function) {
  if (!kAttachOnce) threadenv::markLeftAttached(function);
  if (threadenv::leftAttachedByBridge()) {
    REDAVIVU_SCHEDULE_POINT("starter recorded");
    Unit::mStarter.store(pthread_self(), std::memory_order_relaxed);
  }
}

// The thread-exit destructor, on a thread that is still attached: when this
// thread started the Java thread the unit still holds, the Java thread is
// asked to finish (`javaCall`) and let go, so that a later start succeeds.
// It is not joined: the ending thread must not block. True when it let go.
template <typename Unit>
bool letGoAtThreadEnd(JNIEnv* env, const char* function, const char* javaCall) {
  Claim<Unit> claim;
  if (!claim.held()) {
    forgetStarter<Unit>();
    return false;
  }
  if (Unit::mThreadObj == nullptr ||
      !pthread_equal(Unit::mStarter.load(std::memory_order_relaxed), pthread_self())) {
    return false;
  }
  env->CallVoidMethod(Unit::mThreadObj, Unit::mStopId);
  javaThrew(env, function, javaCall);
  letGo<Unit>(env);
  return true;
}

}  // namespace threadunit

#endif  // REDAVIVU_THREAD_UNIT_H
