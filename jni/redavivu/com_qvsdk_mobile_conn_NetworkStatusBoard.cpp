// Natives of com.qvsdk.mobile.conn.NetworkStatusBoard, the debug board of the
// media engine's network state.
#include "com_qvsdk_mobile_conn_NetworkStatusBoard.h"

#include "qvmediasdk.h"

// A new Java string on every call; the engine keeps its own text. Without a
// message the board shows an empty one.
extern "C" JNIEXPORT jstring JNICALL
Java_com_qvsdk_mobile_conn_NetworkStatusBoard_getDebugMessage(JNIEnv* env, jclass /*board*/) {
  const char* message = qvmediasdk_NetworkStatusBoard_getdebugmsg();
  return env->NewStringUTF(message != nullptr ? message : "");
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_conn_NetworkStatusBoard_toggleTestButton(JNIEnv* /*env*/, jclass /*board*/) {
  qvmediasdk_networkstatusboard_toggletestbutton();
}
