// Natives of com.qvsdk.mobile.audio.render.AudioPlayThread: PCM out of the
// engine's play queue, and the playback housekeeping calls.
#include "com_qvsdk_mobile_audio_render_AudioPlayThread.h"

#include <string.h>

#include "pcm_elements.h"
#include "qvmediasdk.h"
#include "qvmobile.h"

namespace {

// The engine's third argument of qvmediasdk_audio_read_play_buffer.
constexpr int kWaitForEngine = 1;
constexpr int kDoNotWait = 0;

// A short delivery of `delivered` bytes at the front of a buffer of `length`
// bytes is moved to the buffer's end and preceded by silence, so the device
// plays the gap first. No delivery at all (0 or a negative count) leaves
// the whole buffer silent; a full one leaves it as it is. memmove is correct
// for the overlapping ranges.
void alignToTail(jbyte* buffer, jint length, jint delivered) {
  if (delivered >= length) return;
  const jint kept = delivered > 0 ? delivered : 0;
  const jint silence = length - kept;
  if (kept > 0) memmove(buffer + silence, buffer, static_cast<size_t>(kept));
  memset(buffer, 0, static_cast<size_t>(silence));
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeData(
    JNIEnv* env, jobject /*thread*/, jbyteArray buffer, jint length) {
  pcm::Elements frame(env, buffer, length);
  if (pcm::logIfNoElements(env, frame, "readNativeData")) return pcm::kNoElements;
  return qvmediasdk_audio_read_play_buffer(frame.bytes(), frame.length(), kWaitForEngine);
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_render_AudioPlayThread_savePlayMinBufferSize(JNIEnv* /*env*/,
                                                                         jobject /*thread*/,
                                                                         jint size) {
  qvmediasdk_audio_play_save_minbuffersize(size);
}

extern "C" JNIEXPORT jint JNICALL
Java_com_qvsdk_mobile_audio_render_AudioPlayThread_releaseNativeMixAecm(JNIEnv* /*env*/,
                                                                        jobject /*thread*/) {
  return qvmobile::ReleaseMixAecmAecChannel();
}

extern "C" JNIEXPORT jint JNICALL
Java_com_qvsdk_mobile_audio_render_AudioPlayThread_createNativeMixAecm(JNIEnv* /*env*/,
                                                                       jobject /*thread*/) {
  return qvmobile::CreateMixAecmAecChannel();
}

// Never waits: whatever the engine has now is played at the end of the
// buffer (see alignToTail); the result tells Java how many bytes that was.
extern "C" JNIEXPORT jint JNICALL
Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeDataInTailUnblocked(JNIEnv* env,
                                                                                 jobject /*thread*/,
                                                                                 jbyteArray buffer,
                                                                                 jint length) {
  pcm::Elements frame(env, buffer, length);
  if (pcm::logIfNoElements(env, frame, "readNativeDataInTailUnblocked")) return pcm::kNoElements;
  const jint delivered =
      qvmediasdk_audio_read_play_buffer(frame.bytes(), frame.length(), kDoNotWait);
  alignToTail(frame.bytes(), frame.length(), delivered);
  return delivered;
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_render_AudioPlayThread_clearNativeData(JNIEnv* /*env*/,
                                                                   jobject /*thread*/) {
  qvmediasdk_audio_clear_play_buffer();
}
