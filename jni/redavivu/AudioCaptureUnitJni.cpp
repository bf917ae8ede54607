// The capture unit: lets the engine start, stop and join the Java capture
// thread com.qvsdk.mobile.audio.cap.AudioRecordThread from its own threads.
#include <jni.h>

#include "audio_thread_units.h"
#include "thread_unit.h"

namespace {

constexpr threadunit::JavaThreadClass kRecordThread = {
    "com/qvsdk/mobile/audio/cap/AudioRecordThread", "()V", "stopRecord"};

// What StartCaptureThread tells the engine.
constexpr int kStarted = 0;
constexpr int kNotStarted = 2;

}  // namespace

// Called on the loading thread, by JNI_OnLoad after its own lookups.
extern "C" JNIEXPORT void AudioCaptureUnit_JNI_OnLoad(JNIEnv* env, void* /*reserved*/) {
  threadunit::bind<AudioCaptureUnitJni>(env, kRecordThread);
}

// Called on an engine thread. After a start the calling thread stays
// attached: the engine detaches it with a later stop or join on the same
// thread. Should the thread end without either, its thread-exit destructor
// asks the Java thread to finish, lets go of it and detaches the thread. The
// engine reads 2 as "not attached", so a start that fails after attaching
// detaches again before it returns 2.
int AudioCaptureUnitJni::StartCaptureThread() {
  const char* const self = "AudioCaptureUnitJni::StartCaptureThread";
  threadunit::Claim<AudioCaptureUnitJni> claim;
  if (!threadunit::claimed(claim, self) || !threadunit::mayStart<AudioCaptureUnitJni>(self)) {
    return kNotStarted;
  }
  JNIEnv* env = nullptr;
  if (!threadunit::attach(&env, self)) return kNotStarted;
  if (threadunit::constructKeepAndStart<AudioCaptureUnitJni>(
          env, self, [&] { return env->NewObject(mThreadClass, mInitId); })) {
    threadunit::startedHere<AudioCaptureUnitJni>(self);
    return kStarted;
  }
  threadunit::detach();
  return kNotStarted;
}

// Called on an engine thread; detaches it afterwards.
void AudioCaptureUnitJni::StopCaptureThread() {
  threadunit::stop<AudioCaptureUnitJni>("AudioCaptureUnitJni::StopCaptureThread", "stopRecord()");
}

// Called on an engine thread; blocks it until the Java thread has ended, then
// detaches it.
void AudioCaptureUnitJni::JoinCaptureThread() {
  threadunit::join<AudioCaptureUnitJni>("AudioCaptureUnitJni::JoinCaptureThread");
}
