// Pinned log lines (QV_LOGE_AT): never add or remove a line above the last one.
// The playback unit: the engine starts, stops and joins AudioPlayThread from its threads.
#include <jni.h>

#include "audio_thread_units.h"
#include "qv_log.h"
#include "thread_unit.h"

namespace {

constexpr threadunit::JavaThreadClass kPlayThread = {
    "com/qvsdk/mobile/audio/render/AudioPlayThread", "stopPlay"};

}  // namespace

// Called on the loading thread, by JNI_OnLoad after its own lookups.
extern "C" JNIEXPORT void AudioPlayUnit_JNI_OnLoad(JNIEnv* env, void* /*reserved*/) {
  threadunit::bind<AudioPlayUnitJni>(env, kPlayThread);
}

// Called on an engine thread. Unlike the capture start, it detaches the thread
// again (the default build) and reports a failed attach only by its log line.
void AudioPlayUnitJni::StartPlayThread(bool flag) {
  const char* const self = "AudioPlayUnitJni::StartPlayThread";
  threadunit::Claim<AudioPlayUnitJni> claim;
  if (!threadunit::claimed(claim, self) || !threadunit::mayStart<AudioPlayUnitJni>(self)) return;
  threadunit::UnitEnv thread;
  if (!threadunit::attach(thread, self)) {
    // The engine's name for the Java thread's loop; nothing made, nothing to undo.
    QV_LOGE_AT(30, "fail to attach AudioPlayUnit::runLoop thread to Java VM at start");
    return;
  }
  JNIEnv* env = thread.env;
  const jboolean javaFlag = flag ? JNI_TRUE : JNI_FALSE;
  threadunit::constructKeepAndStart<AudioPlayUnitJni>(
      env, self, [&] { return mInitId.make(env, mThreadClass, javaFlag); });
  threadunit::detachWhereTheRowsSay(thread);
}

// Called on an engine thread; detaches it afterwards. (The attach-once build
// detaches in none of the thread functions: see thread_unit.h.)
void AudioPlayUnitJni::StopPlayThread() {
  threadunit::stop<AudioPlayUnitJni>("AudioPlayUnitJni::StopPlayThread", "stopPlay()");
}

// Called on an engine thread; blocks it until the Java thread has ended, then
// detaches it.
void AudioPlayUnitJni::JoinPlayThread() {
  threadunit::join<AudioPlayUnitJni>("AudioPlayUnitJni::JoinPlayThread");
}
