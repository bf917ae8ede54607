// Pinned log lines (QV_LOGE_AT): never add or remove a line above the last one.
// Natives of com.qvsdk.mobile.audio.cap.AudioProcessConfig: processing switches, one call each.
#include "com_qvsdk_mobile_audio_cap_AudioProcessConfig.h"

#include <stdint.h>

#include "jni_values.h"
#include "qv_log.h"
#include "qvmobile.h"

namespace {
constexpr uint32_t kLastRoutingMode = qvmobile::kRoutingLoudSpeakerphone;
}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAecm(
    JNIEnv* /*env*/, jclass /*config*/, jboolean enable) {
  EnableAecm(jnivalues::isTrue(enable));
}

// Only modes the engine defines reach it; unsigned, so negatives are out too.
extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setAecmRoutingMode(JNIEnv* /*env*/,
                                                                      jclass /*config*/,
                                                                      jint mode) {
  if (static_cast<uint32_t>(mode) <= kLastRoutingMode) {
    return qvmobile::SetAecmRoutingMode(static_cast<qvmobile::RoutingMode>(mode));
  }
  QV_LOGE_AT(28, "[aecm]setAecmRoutingMode: invalid mode:%d", mode);
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setSoundTouchEffect(JNIEnv* /*env*/,
                                                                       jclass /*config*/,
                                                                       jboolean enable,
                                                                       jfloat value) {
  qvmobile::SetSoundTouchEffect(jnivalues::isTrue(enable), value);
}

// Mode 2 when enabled, 0 (off) otherwise; the target level and the
// compression gain are fixed.
extern "C" JNIEXPORT void JNICALL Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAGC(
    JNIEnv* /*env*/, jclass /*config*/, jboolean enable) {
  constexpr int kAgcAdaptiveDigital = 2;
  constexpr int kAgcOff = 0;
  constexpr int kTargetLevelDbfs = 0;
  constexpr int kCompressionGainDb = 255;
  qvmobile::SetAgcMode(jnivalues::isTrue(enable) ? kAgcAdaptiveDigital : kAgcOff, kTargetLevelDbfs,
                       kCompressionGainDb);
}

extern "C" JNIEXPORT void JNICALL Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableRecFile(
    JNIEnv* /*env*/, jclass /*config*/, jboolean enable) {
  qvmobile::EnableDumpEncode(jnivalues::isTrue(enable));
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableNearendAudioProcessing(JNIEnv* /*env*/,
                                                                                jclass /*config*/,
                                                                                jboolean enable) {
  qvmobile::EnableNearendAudioProcessing(jnivalues::isTrue(enable));
}
