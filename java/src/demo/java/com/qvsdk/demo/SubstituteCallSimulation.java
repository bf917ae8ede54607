package com.qvsdk.demo;

/**
 * Switches on the call simulation of the substitute engine that stands in for the media engine
 * on a development machine, through the demo's own small native library (not part of the SDK).
 */
public final class SubstituteCallSimulation implements SimulatedCall.Simulation {
  /** Base name of the native library. */
  public static final String LIBRARY_NAME = "qvsub_call_simulation";

  /** Loads the native library; throws what {@link System#loadLibrary} throws. */
  public static void load() {
    System.loadLibrary(LIBRARY_NAME);
  }

  @Override
  public void configure(SimulatedCall.Settings s) {
    int status = configure(s.sampleRate, s.channels, s.frameBytes, s.delayMs, s.queueBytes,
        s.connectCode, s.hangupCode, s.speakingThreshold, s.speakerChangeEvery);
    if (status != 0) {
      throw new IllegalArgumentException("status " + status);
    }
  }

  /** 0, or the engine's status for settings it refuses. */
  private static native int configure(int sampleRate, int channels, int frameBytes, int delayMs,
      int queueBytes, int connectCode, int hangupCode, int speakingThreshold,
      int speakerChangeEvery);
}
