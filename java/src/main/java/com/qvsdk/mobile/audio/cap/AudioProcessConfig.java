package com.qvsdk.mobile.audio.cap;

/** Process-wide switches of the audio processing engine. */
public final class AudioProcessConfig {
  private AudioProcessConfig() {}

  /** Mobile echo control on or off. */
  public static native void enableAecm(boolean enable);

  /** Echo control routing: 0 quiet earpiece to 4 loud speakerphone; other values are refused. */
  public static native void setAecmRoutingMode(int mode);

  public static native void setSoundTouchEffect(boolean enable, float value);

  public static native void enableAGC(boolean enable);

  /** Dump of the encoded audio to a file. */
  public static native void enableRecFile(boolean enable);

  public static native void enableNearendAudioProcessing(boolean enable);
}
