package com.qvsdk.mobile.mediasdk;

/**
 * The proxy without onCallerFeeUseoutCallBack, and with every other member the native library
 * binds.
 */
public class QVMediaJniProxy {
  long native_mediaHandler;
  long native_mediaSdkHelper;

  void onCallConfig(int[] a, int[] b) {}

  void onMediaParams(int[] a, int[] b) {}

  void onMsgCallBack(int code) {}

  void onSpeakerChange(int[] speakers, int count) {}

  void onLocalSpeakChange(int speaking) {}

  void onLocalSpeakVol(int volume) {}

  void onRingtoneCompletion() {}

  int getMemoryUsage() {
    return 0;
  }

  int getCPUUsage() {
    return 0;
  }

  void onKaraokePlayerStart(int value) {}

  void onKaraokePlayerStop(int reason) {}

  void onStatEvent(int type, float value) {}

  boolean setThreadPriority(int priority) {
    return false;
  }
}
