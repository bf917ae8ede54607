// Pinned log lines (QV_LOGE_AT): never add or remove a line above the last one.
// Natives of com.qvsdk.mobile.audio.cap.AudioRecordThread: captured PCM, capture housekeeping.
#include "com_qvsdk_mobile_audio_cap_AudioRecordThread.h"

#include "pcm_elements.h"
#include "qv_log.h"
#include "qvmediasdk.h"

extern "C" JNIEXPORT jint JNICALL Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_writeNativeData(
    JNIEnv* env, jobject /*thread*/, jbyteArray data, jint length) {
  pcm::Elements frame(env, data, length);
  if (pcm::logIfNoElements(env, frame, "writeNativeData")) return pcm::kNoElements;
  const jint written = qvmediasdk_audio_write_capture_buffer(frame.bytes(), frame.length(), 0);
  const long long dropped = pcm::droppedBytes(frame.length(), written);
  if (dropped > 0) QV_LOGE_AT(15, "Buffer is full! dropping %lld byte data", dropped);
  return written;
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_updateAudioRecordAllZeroState(JNIEnv* /*env*/,
                                                                                jobject /*thread*/,
                                                                                jint state) {
  qvmediasdk_update_audio_record_all_zero_state(state);
}

// The whole array goes to the engine, whatever the Java side passes beside
// it; a short write is not reported.
extern "C" JNIEXPORT jint JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_write8Kto16KNativeData(JNIEnv* env,
                                                                         jobject /*thread*/,
                                                                         jbyteArray data,
                                                                         jint value) {
  pcm::Elements frame(env, data);
  if (pcm::logIfNoElements(env, frame, "write8Kto16KNativeData")) return pcm::kNoElements;
  return qvmediasdk_audio_write_capture_buffer_8K_to_16K(frame.bytes(), frame.length(), value, 0);
}

extern "C" JNIEXPORT void JNICALL Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_clearFarQueue(
    JNIEnv* /*env*/, jobject /*thread*/) {
  qvmediasdk_audio_record_clear_far_queue();
}
