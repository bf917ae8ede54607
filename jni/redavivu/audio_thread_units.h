// The Java capture and playback threads, started, stopped and joined by the
// engine from its own native threads.
#ifndef REDAVIVU_AUDIO_THREAD_UNITS_H
#define REDAVIVU_AUDIO_THREAD_UNITS_H

#include <jni.h>

#include "library_exports.h"

// The six process-wide members of a thread unit, one set per unit (Unit is
// the unit itself). The class and the four method IDs are written once by
// the unit's binder and never released; mThreadObj holds the Java thread
// from a start to its join.
template <typename Unit>
struct ThreadUnitMembers {
  static inline jclass mThreadClass = nullptr;
  static inline jmethodID mInitId = nullptr;
  static inline jmethodID mStartId = nullptr;
  static inline jmethodID mStopId = nullptr;
  static inline jmethodID mJoinId = nullptr;
  static inline jobject mThreadObj = nullptr;
};

class AudioCaptureUnitJni : public ThreadUnitMembers<AudioCaptureUnitJni> {
 public:
  static int StartCaptureThread();
  static void StopCaptureThread();
  static void JoinCaptureThread();
};

class AudioPlayUnitJni : public ThreadUnitMembers<AudioPlayUnitJni> {
 public:
  static void StartPlayThread(bool flag);
  static void StopPlayThread();
  static void JoinPlayThread();
};

#endif  // REDAVIVU_AUDIO_THREAD_UNITS_H
