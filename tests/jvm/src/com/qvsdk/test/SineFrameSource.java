package com.qvsdk.test;

import com.qvsdk.mobile.audio.FramePacer;
import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;

/**
 * A continuous sine tone in {@link PcmFormat}, optionally paced in real time like a microphone:
 * a capture source loud enough for the engine to count as speech. Not thread-safe: one source per
 * capture thread.
 */
public final class SineFrameSource implements AudioRecordThread.FrameSource {
  public static final int DEFAULT_FREQUENCY_HZ = 440;
  public static final int DEFAULT_AMPLITUDE = 8000;

  private final double phaseStep;
  private final int amplitude;
  private final FramePacer pacer;
  private double phase;

  /** A 440 Hz tone, paced in real time. */
  public SineFrameSource() {
    this(DEFAULT_FREQUENCY_HZ, DEFAULT_AMPLITUDE, true);
  }

  public SineFrameSource(int frequencyHz, int amplitude, boolean paced) {
    this.phaseStep = 2 * Math.PI * frequencyHz / PcmFormat.SAMPLE_RATE_HZ;
    this.amplitude = amplitude;
    this.pacer = paced ? new FramePacer() : null;
  }

  @Override
  public int read(byte[] frame) throws InterruptedException {
    if (pacer != null) {
      pacer.awaitNextFrame();
    }
    int length = Math.min(frame.length, PcmFormat.FRAME_BYTES);
    for (int i = 0; i + 1 < length; i += 2) {
      int sample = (int) Math.round(amplitude * Math.sin(phase));
      frame[i] = (byte) sample;
      frame[i + 1] = (byte) (sample >> 8);
      phase += phaseStep;
      if (phase >= 2 * Math.PI) {
        phase -= 2 * Math.PI;
      }
    }
    return length & ~1;
  }
}
