// The Java capture and playback threads, started, stopped and joined by the
// engine from its own native threads.
#ifndef REDAVIVU_AUDIO_THREAD_UNITS_H
#define REDAVIVU_AUDIO_THREAD_UNITS_H

#include <jni.h>

#include "library_exports.h"

class AudioCaptureUnitJni {
 public:
  static int StartCaptureThread();
  static void StopCaptureThread();
  static void JoinCaptureThread();

  static jclass mThreadClass;
  static jmethodID mInitId;
  static jmethodID mStartId;
  static jmethodID mStopId;
  static jmethodID mJoinId;
  static jobject mThreadObj;
};

class AudioPlayUnitJni {
 public:
  static void StartPlayThread(bool flag);
  static void StopPlayThread();
  static void JoinPlayThread();

  static jclass mThreadClass;
  static jmethodID mInitId;
  static jmethodID mStartId;
  static jmethodID mStopId;
  static jmethodID mJoinId;
  static jobject mThreadObj;
};

#endif  // REDAVIVU_AUDIO_THREAD_UNITS_H
