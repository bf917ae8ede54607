package com.qvsdk.mobile.audio.cap;

/** The parameter holder without getIntParamFromJava, and with every other member that is bound. */
public class AudioParams {
  boolean useOpenslPlay;
  int[] mVolumnInfoArray = new int[16];
  static String mBuildModel;
  int[] params = new int[64];
  int[] changedParamIndices = new int[64];
  int changedParamNum;

  static int setIntParamToJava(int key, int value) {
    return 0;
  }
}
