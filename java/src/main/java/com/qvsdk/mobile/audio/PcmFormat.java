package com.qvsdk.mobile.audio;

/**
 * The PCM format that the capture and playback threads exchange with the engine: 16 kHz mono,
 * signed 16-bit little-endian samples, 20 ms frames. On Android: {@code
 * AudioFormat.ENCODING_PCM_16BIT} with {@code CHANNEL_IN_MONO} or {@code CHANNEL_OUT_MONO}.
 */
public final class PcmFormat {
  /** Samples per second: 16,000. */
  public static final int SAMPLE_RATE_HZ = 16000;
  /** One channel: mono. */
  public static final int CHANNELS = 1;
  /** Signed 16-bit samples, little-endian. */
  public static final int BYTES_PER_SAMPLE = 2;
  /** Length of one frame: 20 ms. */
  public static final int FRAME_MS = 20;
  /** 320: the samples of one frame. */
  public static final int SAMPLES_PER_FRAME = SAMPLE_RATE_HZ * FRAME_MS / 1000;
  /** 640: one 20 ms frame. */
  public static final int FRAME_BYTES = SAMPLES_PER_FRAME * CHANNELS * BYTES_PER_SAMPLE;

  private PcmFormat() {}
}
