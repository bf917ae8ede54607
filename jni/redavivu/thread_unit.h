// The parts the capture and playback thread units share. A unit is a class
// with the members of ThreadUnitMembers (audio_thread_units.h); its binder
// resolves the Java thread class once at load, and its start, stop and join
// functions run on engine threads. How they attach and detach is in the
// rows "thread function" to "join" of the table in thread_env.h: the default
// build attaches unconditionally, never asks GetEnv and detaches in every
// function but a capture start that succeeded; the attach-once build asks
// GetEnv first, attaches (named qvsdk-engine-<tid>) only a thread without an
// env and detaches in none of them, a thread the bridge attached being
// detached when it ends, and a thread the app attached never.
#ifndef REDAVIVU_THREAD_UNIT_H
#define REDAVIVU_THREAD_UNIT_H

#include <jni.h>

#include <atomic>
#include <cstdint>

#include "jni_bind.h"
#include "qv_log.h"
#include "schedule_point.h"
#include "thread_env.h"

namespace threadunit {

// What a unit binds of its Java thread class; the constructor's signature
// comes from the type of the unit's mInitId.
struct JavaThreadClass {
  const char* className;  // slash-separated, for FindClass
  const char* stopName;   // the method that asks the thread to finish
};

template <typename Unit>
void unbind(JNIEnv* env) {
  if (Unit::mThreadClass != nullptr) env->DeleteGlobalRef(Unit::mThreadClass);
  Unit::mThreadClass = nullptr;
  Unit::mInitId = {};
  Unit::mStartId = Unit::mStopId = Unit::mJoinId = {};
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
      jnibind::constructor(&Unit::mInitId),
      jnibind::method(&Unit::mStartId, "start"),
      jnibind::method(&Unit::mStopId, java.stopName),
      jnibind::method(&Unit::mJoinId, "join"),
  };
  if (jnibind::resolveFindingMissing(env, Unit::mThreadClass, methods, jnibind::OnMissing::kStop) !=
      nullptr) {
    unbind<Unit>(env);
  }
}

// A thread function's env, and its thread's record when the bridge keeps the
// thread attached.
struct UnitEnv {
  JNIEnv* env = nullptr;
  threadenv::ThreadRecord* record = nullptr;
  bool detach = false;  // the function detaches the thread before it returns
};

// By the rows: false when the thread could not be attached (no VM counts as
// that), and then nothing is to be detached.
bool attach(UnitEnv& thread, const char* function);

// The detach of stop, join, the playback start and a failed capture start,
// where the rows have one; the thread's record goes with it.
void detachWhereTheRowsSay(const UnitEnv& thread);

// A unit's start, stop and join never overlap (the engine's order), but the
// thread-exit destructor of the thread that started the unit's Java thread
// may settle its debt at any moment. So each of them first claims the unit:
// a try, never a wait, and a claim is held across Java calls only because
// nobody waits for it. The claim is the low bit of Unit::mState; the rest
// names the thread that owes the held Java thread's stop (see settle()).
// Only a thread whose debt still stands ever contends with them, and only
// while it stops and lets go of the Java thread itself: a thread function
// that loses returns as if it could not attach, with one error line; a
// thread end that finds the unit claimed leaves the Java thread to the
// function holding the claim (a stop has asked it to finish already, a join
// lets go of it).
constexpr std::uintptr_t kClaimed = 1;

template <typename Unit>
void releaseClaim() {
  REDAVIVU_SCHEDULE_POINT("unit claim released");
  Unit::mState.fetch_and(~kClaimed, std::memory_order_release);
}

template <typename Unit>
class Claim {
 public:
  // The pause points lie inside the claim, where no JNI call may fall.
  Claim() : held_(!(Unit::mState.fetch_or(kClaimed, std::memory_order_acquire) & kClaimed)) {
    REDAVIVU_SCHEDULE_POINT(held_ ? "unit claimed" : "unit claim lost");
  }
  ~Claim() {
    if (held_) releaseClaim<Unit>();
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  bool held() const { return held_; }

 private:
  const bool held_;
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
  Unit::mStartId.call(env, Unit::mThreadObj);
  if (!javaThrew(env, function, "start()")) return true;
  env->DeleteGlobalRef(Unit::mThreadObj);
  Unit::mThreadObj = nullptr;
  return false;
}

// The debt of a started Java thread: the bits of Unit::mState above the
// claim hold the record of the thread that started it and still owes its
// stop (0: nobody owes; a record is aligned, so its low bit is free). Written
// with the claim held, except by the owing thread's own end and drop, which
// change it only from their own record.
static_assert(alignof(threadenv::ThreadRecord) > kClaimed, "the claim bit is a record's low bit");

inline std::uintptr_t debtorOf(const threadenv::ThreadRecord& record) {
  return reinterpret_cast<std::uintptr_t>(&record);
}

// Nobody owes the unit anything: a stop ran, on any thread, or a join.
// Called with the claim held, which it keeps.
template <typename Unit>
void endDebt() {
  Unit::mState.fetch_and(kClaimed, std::memory_order_release);
  REDAVIVU_SCHEDULE_POINT("debt ended");
}

// The unit holds no Java thread any more. Called with the claim held.
template <typename Unit>
void letGo(JNIEnv* env) {
  env->DeleteGlobalRef(Unit::mThreadObj);
  Unit::mThreadObj = nullptr;
  endDebt<Unit>();
}

// A start that succeeded, with the claim held: a thread the bridge keeps
// attached now owes the Java thread's stop (rows "capture start, done").
template <typename Unit>
void owe(UnitEnv& thread, const char* function, const threadenv::Debt* debt) {
  if (!threadenv::attachOnce() && thread.record == nullptr) {
    thread.record = threadenv::keep(thread.env, function, threadenv::Keeper::kCaptureStart);
  }
  if (thread.record == nullptr) return;
  Unit::mState.store(debtorOf(*thread.record) | kClaimed, std::memory_order_release);
  threadenv::owe(thread.record, debt);
}

// A Debt's settle: on the owing thread's end, while it is still attached.
// One exchange takes the claim and the debt together, and only from a unit
// that nobody claims and that this record still owes: a unit a stop or join
// holds, or whose debt a stop or join has ended, is left alone. Then the Java
// thread is asked to finish (`javaCall`) and let go, so that a later start
// succeeds. It is not joined: the ending thread must not block.
template <typename Unit>
bool settle(JNIEnv* env, const threadenv::ThreadRecord& record, const char* function,
            const char* javaCall) {
  std::uintptr_t owed = debtorOf(record);
  if (!Unit::mState.compare_exchange_strong(owed, kClaimed, std::memory_order_acquire)) {
    return false;
  }
  REDAVIVU_SCHEDULE_POINT("unit claimed by a thread's end");
  Unit::mStopId.call(env, Unit::mThreadObj);
  javaThrew(env, function, javaCall);
  letGo<Unit>(env);
  releaseClaim<Unit>();
  return true;
}

// A Debt's forgive: the record is dropped without a Java call; the Java
// thread stays held for the engine's stop and join. The claim, whoever
// holds it, is kept.
template <typename Unit>
void forgive(const threadenv::ThreadRecord& record) {
  std::uintptr_t state = Unit::mState.load(std::memory_order_relaxed);
  while ((state & ~kClaimed) == debtorOf(record) &&
         !Unit::mState.compare_exchange_weak(state, state & kClaimed, std::memory_order_relaxed)) {
  }
}

// Asks the Java thread to finish; does not wait for it.
template <typename Unit>
void stop(const char* function, const char* javaCall) {
  Claim<Unit> claim;
  if (!claimed(claim, function) || !holdsThread<Unit>(function)) return;
  UnitEnv thread;
  if (!attach(thread, function)) return;
  endDebt<Unit>();
  Unit::mStopId.call(thread.env, Unit::mThreadObj);
  javaThrew(thread.env, function, javaCall);
  detachWhereTheRowsSay(thread);
}

// Waits for the Java thread to end, then lets go of it. A join() that threw
// (InterruptedException) still lets go: the engine counts the unit as joined
// and starts it again only through a start, which needs it to hold nothing.
template <typename Unit>
void join(const char* function) {
  Claim<Unit> claim;
  if (!claimed(claim, function) || !holdsThread<Unit>(function)) return;
  UnitEnv thread;
  if (!attach(thread, function)) return;
  Unit::mJoinId.call(thread.env, Unit::mThreadObj);
  javaThrew(thread.env, function, "join()");
  letGo<Unit>(thread.env);
  detachWhereTheRowsSay(thread);
}

}  // namespace threadunit

#endif  // REDAVIVU_THREAD_UNIT_H
