package com.qvsdk.test;

import com.qvsdk.mobile.audio.FramePacer;
import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;

/**
 * A continuous 440 Hz sine tone in {@link PcmFormat}, paced in real time like a microphone: a
 * capture source loud enough for the engine to count as speech. Not thread-safe: one source per
 * capture thread.
 */
public final class SineFrameSource implements AudioRecordThread.FrameSource {
  private static final int FREQUENCY_HZ = 440;
  private static final int AMPLITUDE = 8000;
  private static final double PHASE_STEP = 2 * Math.PI * FREQUENCY_HZ / PcmFormat.SAMPLE_RATE_HZ;

  private final FramePacer pacer = new FramePacer();
  private double phase;

  @Override
  public int read(byte[] frame) throws InterruptedException {
    pacer.awaitNextFrame();
    int length = Math.min(frame.length, PcmFormat.FRAME_BYTES);
    for (int i = 0; i + 1 < length; i += 2) {
      int sample = (int) Math.round(AMPLITUDE * Math.sin(phase));
      frame[i] = (byte) sample;
      frame[i + 1] = (byte) (sample >> 8);
      phase += PHASE_STEP;
      if (phase >= 2 * Math.PI) {
        phase -= 2 * Math.PI;
      }
    }
    return length & ~1;
  }
}
