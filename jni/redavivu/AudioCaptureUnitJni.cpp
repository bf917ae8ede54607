// The capture unit: lets the engine start, stop and join the Java capture
// thread com.qvsdk.mobile.audio.cap.AudioRecordThread from its own threads.
#include <jni.h>

#include "audio_thread_units.h"
#include "thread_env.h"
#include "thread_unit.h"

namespace {

constexpr threadunit::JavaThreadClass kRecordThread = {
    "com/qvsdk/mobile/audio/cap/AudioRecordThread", "stopRecord"};

// What StartCaptureThread tells the engine.
constexpr int kStarted = 0;
constexpr int kNotStarted = 2;

}  // namespace

// Called on the loading thread, by JNI_OnLoad after its own lookups.
extern "C" JNIEXPORT void AudioCaptureUnit_JNI_OnLoad(JNIEnv* env, void* /*reserved*/) {
  threadunit::bind<AudioCaptureUnitJni>(env, kRecordThread);
}

// The names its error lines give.
constexpr char kStart[] = "AudioCaptureUnitJni::StartCaptureThread";

namespace {

bool settleCapture(JNIEnv* env, const threadenv::ThreadRecord& record) {
  return threadunit::settle<AudioCaptureUnitJni>(env, record, kStart, "stopRecord()");
}

// What a capture start's thread owes until a stop or a join runs, on any
// thread: should it end first, its end asks the capture thread to stop.
constexpr threadenv::Debt kCaptureDebt = {kStart, settleCapture,
                                          threadunit::forgive<AudioCaptureUnitJni>};

}  // namespace

// Called on an engine thread. After a start the calling thread stays
// attached (the default build: the engine detaches it with a later stop or
// join on the same thread). Should the thread end before any stop or join,
// its thread-exit destructor asks the Java thread to finish, lets go of it
// and detaches the thread. The engine reads 2 as "not attached", so a start
// that fails after attaching detaches again before it returns 2 (the
// default build).
int AudioCaptureUnitJni::StartCaptureThread() {
  threadunit::Claim<AudioCaptureUnitJni> claim;
  if (!threadunit::claimed(claim, kStart) || !threadunit::mayStart<AudioCaptureUnitJni>(kStart)) {
    return kNotStarted;
  }
  threadunit::UnitEnv thread;
  if (!threadunit::attach(thread, kStart)) return kNotStarted;
  JNIEnv* env = thread.env;
  if (threadunit::constructKeepAndStart<AudioCaptureUnitJni>(
          env, kStart, [&] { return mInitId.make(env, mThreadClass); })) {
    threadunit::owe<AudioCaptureUnitJni>(thread, kStart, &kCaptureDebt);
    return kStarted;
  }
  threadunit::detachWhereTheRowsSay(thread);
  return kNotStarted;
}

// Called on an engine thread; detaches it afterwards (the default build).
void AudioCaptureUnitJni::StopCaptureThread() {
  threadunit::stop<AudioCaptureUnitJni>("AudioCaptureUnitJni::StopCaptureThread", "stopRecord()");
}

// Called on an engine thread; blocks it until the Java thread has ended, then
// detaches it (the default build).
void AudioCaptureUnitJni::JoinCaptureThread() {
  threadunit::join<AudioCaptureUnitJni>("AudioCaptureUnitJni::JoinCaptureThread");
}
