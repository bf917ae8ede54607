package com.qvsdk.mobile.audio;

/** The PCM format that the capture and playback threads exchange with the engine. */
public final class PcmFormat {
  public static final int SAMPLE_RATE_HZ = 16000;
  public static final int CHANNELS = 1;
  /** Signed 16-bit samples, little-endian. */
  public static final int BYTES_PER_SAMPLE = 2;
  public static final int FRAME_MS = 20;
  public static final int SAMPLES_PER_FRAME = SAMPLE_RATE_HZ * FRAME_MS / 1000;
  /** 640: one 20 ms frame. */
  public static final int FRAME_BYTES = SAMPLES_PER_FRAME * CHANNELS * BYTES_PER_SAMPLE;

  private PcmFormat() {}
}
