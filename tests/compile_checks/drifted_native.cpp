// Must not compile: fetchAecInitDelay is static in Java, so the declaration
// javac generates for it takes the class, not an object.
#include "com_qvsdk_mobile_audio_cap_AudioParams.h"

extern "C" JNIEXPORT jint JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioParams_fetchAecInitDelay(JNIEnv*, jobject) {
  return 0;
}
