package com.qvsdk.mobile.audio.cap;

/**
 * Stand-in for the SDK's AudioParams whose two upcalls let an exception escape on request, as
 * an Error raised outside the SDK's catch would: getIntParamFromJava throws IllegalStateException
 * while the system property redavivu.throwing is "getIntParamFromJava". Only what the bridge
 * binds at load is here.
 */
public class AudioParams {
  static int getIntParamFromJava(int key, int fallback) {
    if ("getIntParamFromJava".equals(System.getProperty("redavivu.throwing"))) {
      throw new IllegalStateException("thrown on request");
    }
    return fallback;
  }

  static int setIntParamToJava(int key, int value) {
    return 0;
  }
}
