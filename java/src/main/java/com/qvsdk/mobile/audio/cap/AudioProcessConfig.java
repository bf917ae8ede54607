package com.qvsdk.mobile.audio.cap;

/**
 * Process-wide switches of the audio processing engine. Every method may be called on any thread,
 * with or without a media engine instance.
 */
public final class AudioProcessConfig {
  private AudioProcessConfig() {}

  /**
   * Turns the mobile echo control on or off.
   *
   * @param enable true for on
   */
  public static native void enableAecm(boolean enable);

  /**
   * Sets the echo control's routing.
   *
   * @param mode 0 (quiet earpiece) to 4 (loud speakerphone); any other value is refused, with one
   *     error line in the log, and changes nothing
   */
  public static native void setAecmRoutingMode(int mode);

  /**
   * Turns the sound-touch effect on or off.
   *
   * @param enable true for on
   * @param value the engine's effect value
   */
  public static native void setSoundTouchEffect(boolean enable, float value);

  /**
   * Turns the audio processing engine's automatic gain control on or off.
   *
   * @param enable true for on
   */
  public static native void enableAGC(boolean enable);

  /**
   * Turns the dump of the encoded audio to a file on or off.
   *
   * @param enable true for on
   */
  public static native void enableRecFile(boolean enable);

  /**
   * Turns the processing of the near-end (local) audio on or off.
   *
   * @param enable true for on
   */
  public static native void enableNearendAudioProcessing(boolean enable);
}
