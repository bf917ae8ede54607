// The Java capture and playback threads, started, stopped and joined by the
// engine from its own native threads.
#ifndef REDAVIVU_AUDIO_THREAD_UNITS_H
#define REDAVIVU_AUDIO_THREAD_UNITS_H

#include <jni.h>

#include <atomic>
#include <cstdint>

#include "jni_signature.h"
#include "library_exports.h"

// The process-wide members of a thread unit, one set per unit (Unit is the
// unit itself, Init the type of its Java thread's constructor). The class and
// the four method IDs, typed (jni_signature.h), are written once by the
// unit's binder and never released; mThreadObj holds the Java thread from a
// start to its join.
//
// mThreadObj is also let go by the thread-exit destructor of the thread that
// started it, when that thread ends while it still owes the stop
// (thread_unit.h). mState holds, in one word, the try-claim that each start,
// stop, join and such a thread end takes before it reads or writes
// mThreadObj (its low bit), and the record of the thread that owes the stop
// (the rest; 0 once a stop on any thread or a join ran). One word, so that a
// thread's end takes the claim only together with a debt that still stands,
// and never lets go of a reference another thread is using. The loser never
// waits.
template <typename Unit, typename Init>
struct ThreadUnitMembers {
  static inline jclass mThreadClass = nullptr;
  static inline jnisig::Constructor<Init> mInitId;
  static inline jnisig::Method<void()> mStartId;
  static inline jnisig::Method<void()> mStopId;
  static inline jnisig::Method<void()> mJoinId;
  static inline jobject mThreadObj = nullptr;
  static inline std::atomic<std::uintptr_t> mState{0};
};

class AudioCaptureUnitJni : public ThreadUnitMembers<AudioCaptureUnitJni, void()> {
 public:
  static int StartCaptureThread();
  static void StopCaptureThread();
  static void JoinCaptureThread();
};

class AudioPlayUnitJni : public ThreadUnitMembers<AudioPlayUnitJni, void(jboolean)> {
 public:
  static void StartPlayThread(bool flag);
  static void StopPlayThread();
  static void JoinPlayThread();
};

#endif  // REDAVIVU_AUDIO_THREAD_UNITS_H
