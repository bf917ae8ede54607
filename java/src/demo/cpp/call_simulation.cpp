// Natives of com.qvsdk.demo.SubstituteCallSimulation: the demo's switch for the substitute
// engine's call simulation. A library of the demo, loaded beside the bridge; the bridge knows
// nothing of it.
#include <jni.h>

#include "qvsub/engine_control.h"

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  // With the VM known, the engine's threads detach themselves before they end, as a real
  // engine's do.
  qvsub_set_java_vm(vm);
  // Nobody reads the journal here, and a long call would fill it with every audio buffer.
  qvsub_journal_enable(0);
  return JNI_VERSION_1_6;
}

JNIEXPORT jint JNICALL Java_com_qvsdk_demo_SubstituteCallSimulation_configure(
    JNIEnv*, jclass, jint sample_rate, jint channels, jint frame_bytes, jint delay_ms,
    jint queue_bytes, jint connect_code, jint hangup_code, jint speaking_threshold,
    jint speaker_change_every) {
  qvsub_sim_config config;
  qvsub_sim_defaults(&config);
  config.sample_rate = sample_rate;
  config.channels = channels;
  config.frame_bytes = frame_bytes;
  config.delay_ms = delay_ms;
  config.capture_queue_bytes = queue_bytes;
  config.events = QVSUB_SIM_EVENT_ALL;
  config.connect_code = connect_code;
  config.hangup_code = hangup_code;
  config.speaking_threshold = speaking_threshold;
  config.speaker_change_every = speaker_change_every;
  return qvsub_sim_configure(&config);
}

}  // extern "C"
