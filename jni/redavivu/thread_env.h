// One engine thread's state as the bridge knows it, and the VM the bridge's
// engine-thread paths use. This layer knows nothing of upcalls or audio
// units: the upcall discipline (upcall.h) and the thread units
// (thread_unit.h) read the calling thread's state here and tell it what they
// did; the thread-exit destructor (thread_exit.cpp) acts on it when the
// thread ends.
//
// Who attached the calling thread, as each event finds it:
//
//   none     not attached, no record
//   other    attached, no record: by the app or by the engine itself
//   call     attached by the bridge for one upcall (the upcall's own state,
//            never recorded)
//   capture  recorded: a capture start attached it and left it attached
//            (the default build)
//   good     recorded: the bridge attached it for good (the attach-once build)
//   lost     recorded, but GetEnv gives no env or another env than the
//            record's, or (attach-once) the Java thread is another one:
//            someone else detached or re-attached the thread. The record and
//            what it owes are dropped without a Java call, the bridge never
//            detaches the thread again, and the event goes on as in none or
//            other.
//
// The transitions, one row per event and state; the two builds differ in the
// rows marked so.
//
//   event                 state          default build             attach-once build
//   upcall                none           attach (null args); after the call clear a pending
//                                        exception, detach         attach (named) -> good;
//                                                                  after: clear
//   upcall                other          call; nothing after       the same
//   upcall                capture, good  call; after: clear        call with the kept env,
//                                                                  confirmed by GetEnv;
//                                                                  after: clear
//   thread function       any            attach (null args), no    none: attach (named) ->
//                                        GetEnv: none and other    good; other, good: use the
//                                        look alike                env
//   capture start, done   none, other    -> capture, owes the      none -> good, owes it;
//                                        capture                   other: owes nothing
//   capture start, done   capture, good  owes the capture          the same
//   stop, join, play      any            detach; record dropped    nothing: no detach
//   start, failed capture
//   start
//   stop, any thread      -              what any thread owes the unit ends (the unit's own)
//   join                  -              the unit lets go of its Java thread; nothing owed
//   thread end            capture, good  clear; settle what it     the same; the warning
//                                        owes (stop, let go);      only when it settled a
//                                        warn; detach              debt
//   thread end            lost           drop, no Java call, no detach
//   no thread-exit key    -              a capture start's thread  the default build's rows
//                                        ends attached
//   unload                any            the VM pointer cleared: upcalls and thread functions
//                                        find no VM; records stay, and a thread's end
//                                        detaches from the VM it was attached to
//
// What the default build cannot tell: its thread functions attach without
// asking GetEnv, so a capture start on a thread the app attached looks like
// one on a thread nobody attached, and that thread is detached when it ends;
// its stop, join, playback start and failed capture start detach whatever
// thread they run on. A re-attach by someone else that gets the same env
// address looks like no re-attach at all (the attach-once build also compares
// the Java thread at a thread's end).
//
// The record lives in thread-specific storage under one key whose destructor
// is the thread-exit detach. Once made the key is never deleted, and the
// library is linked with -z nodelete: a thread may end at any moment, also
// while the library is being unloaded, and pthread_key_delete neither runs
// the destructors of existing values nor waits for one running on another
// thread, so only a library that stays mapped can promise that a destructor
// never runs code that is gone.
#ifndef REDAVIVU_THREAD_ENV_H
#define REDAVIVU_THREAD_ENV_H

#include <jni.h>

#include <pthread.h>

#include <atomic>

#include "schedule_point.h"

namespace threadenv {

#ifdef REDAVIVU_ATTACH_ONCE
constexpr bool kAttachOnce = true;
#else
constexpr bool kAttachOnce = false;
#endif

// The VM the bridge's own engine-thread paths use: set by JNI_OnLoad before
// the engine can call back, cleared by JNI_OnUnload. An atomic, so that
// clearing it races no engine thread.
extern std::atomic<JavaVM*> gBridgeVm;

inline JavaVM* vm() { return gBridgeVm.load(std::memory_order_acquire); }

// JNI_OnLoad, first; it makes the thread-exit key before the VM is
// published, so that every engine thread that finds the VM finds the key.
void publishVm(JavaVM* vm);
// JNI_OnUnload.
void retractVm();
// The VM the bridge's threads were attached to: set at load, never cleared,
// so that a thread attached before an unload is still detached.
JavaVM* attachedVm();

struct ThreadRecord;

// What a thread may still owe a unit: it started the Java thread the unit
// holds. The unit keeps the truth (a stop on any thread ends the debt); the
// record only names the unit, so that the thread's end can ask it.
struct Debt {
  const char* startedBy;  // the function that started the Java thread
  // At the thread's end, on the still attached thread: true when the debt
  // still stood and was settled with Java calls.
  bool (*settle)(JNIEnv* env, const ThreadRecord& record);
  // When the record is dropped without a Java call.
  void (*forgive)(const ThreadRecord& record);
};

// Why the bridge keeps a thread attached.
enum class Keeper : unsigned char { kCaptureStart, kForGood };

struct ThreadRecord {
  JNIEnv* env;             // what the bridge's attach gave
  const char* attachedBy;  // the function that attached it
  Keeper keeper;
  const Debt* owes;  // the unit it may owe, or null
  jlong javaThread;  // attach-once: the id of the Java thread the attach made; 0 unknown
};

// Whether the thread-exit key exists; without it nothing is recorded and the
// attach-once build follows the default build's rows.
extern std::atomic<bool> gKeyMade;
extern pthread_key_t gRecordKey;

inline bool recording() { return gKeyMade.load(std::memory_order_acquire); }
inline bool attachOnce() { return kAttachOnce && recording(); }

// The calling thread's record, or null: a TLS slot read on bionic and glibc.
inline ThreadRecord* record() {
  if (!recording()) return nullptr;
  return static_cast<ThreadRecord*>(pthread_getspecific(gRecordKey));
}

// Drops the calling thread's record, forgiving what it owes: the bridge
// detached the thread, or someone else did.
void dropRecord();

// GetEnv into `env`, then the calling thread's record if GetEnv still gives
// its env; a record that lost its thread is dropped first. Null: none or
// other.
ThreadRecord* confirmed(JavaVM* vm, JNIEnv** env);

// After the default build's unconditional attach gave `env`: the record if
// it is the thread's, else null, a lost one dropped.
ThreadRecord* confirmedAfterAttach(JNIEnv* env);

// The bridge has just attached the calling thread itself and keeps it
// attached: records it, and returns the record. Null when it cannot (no key,
// no memory): the thread is then the caller's to detach.
ThreadRecord* keep(JNIEnv* env, const char* function, Keeper keeper);

// The calling thread owes `debt` (a capture start on a recorded thread).
inline void owe(ThreadRecord* record, const Debt* debt) {
  REDAVIVU_SCHEDULE_POINT("owe");
  record->owes = debt;
}

// Attaches the calling thread: with null arguments, or, when `named`, as
// qvsdk-engine-<tid>. The env comes back through `env`, null when the VM
// wrote none.
jint attachCurrentThread(JavaVM* vm, JNIEnv** env, bool named);

// The id of the calling thread's Java thread in the attach-once build; 0 in
// the default build or when it cannot be told.
jlong currentJavaThread(JNIEnv* env);

// Attach-once, on the loading thread: resolves java.lang.Thread's
// currentThread() and getId(), with which a thread's end tells its own Java
// thread from one a re-attach made. A failure is cleared: the check is then
// skipped.
void bindJavaThread(JNIEnv* env);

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
