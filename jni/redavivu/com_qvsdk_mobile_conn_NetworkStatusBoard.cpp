// Natives of com.qvsdk.mobile.conn.NetworkStatusBoard, the debug board of the
// media engine's network state.
#include "com_qvsdk_mobile_conn_NetworkStatusBoard.h"

#include "modified_utf8.h"
#include "qvmediasdk.h"

// A new Java string on every call; the engine keeps its own text. Without a
// message the board shows an empty one. The text is the engine's, in no
// promised encoding: what no runtime takes as modified UTF-8 is converted.
extern "C" JNIEXPORT jstring JNICALL
Java_com_qvsdk_mobile_conn_NetworkStatusBoard_getDebugMessage(JNIEnv* env, jclass /*board*/) {
  const char* message = qvmediasdk_NetworkStatusBoard_getdebugmsg();
  return modutf8::newString(env, "getDebugMessage", message != nullptr ? message : "");
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_conn_NetworkStatusBoard_toggleTestButton(JNIEnv* /*env*/, jclass /*board*/) {
  qvmediasdk_networkstatusboard_toggletestbutton();
}
