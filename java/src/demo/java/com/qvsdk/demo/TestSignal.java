package com.qvsdk.demo;

import com.qvsdk.mobile.audio.PcmFormat;
import java.io.InputStream;

/**
 * A speech-like test signal in {@link PcmFormat}: bursts of a rising tone, like syllables, between
 * pauses of faint noise. Burst and pause edges fall on 20 ms frame boundaries, so every frame is
 * either clearly speech or clearly quiet, and the noise makes every stretch of the signal unlike
 * every other, so a copy of it can be lined up with it exactly.
 */
public final class TestSignal {
  /** Pause and burst lengths in frames, repeated: a pause first, so the signal starts quiet. */
  private static final int[] PATTERN_FRAMES = {10, 12, 6, 8, 15, 16};

  private static final int BURST_AMPLITUDE = 8000;
  private static final int NOISE_AMPLITUDE = 300;
  /** Each burst sweeps from the low to the high pitch, as a voice rises within a syllable. */
  private static final double LOW_HZ = 180;
  private static final double HIGH_HZ = 700;

  private TestSignal() {}

  /** Whether frame {@code frame} (from 0) lies inside a burst. */
  public static boolean isBurstFrame(int frame) {
    int period = 0;
    for (int length : PATTERN_FRAMES) {
      period += length;
    }
    int at = frame % period;
    for (int i = 0; i < PATTERN_FRAMES.length; i++) {
      if (at < PATTERN_FRAMES[i]) {
        return i % 2 == 1;
      }
      at -= PATTERN_FRAMES[i];
    }
    throw new AssertionError("unreachable");
  }

  /** The first {@code frames} frames of the signal, always the same. */
  public static byte[] generate(int frames) {
    byte[] pcm = new byte[frames * PcmFormat.FRAME_BYTES];
    Generator generator = new Generator();
    for (int at = 0; at < pcm.length; at += PcmFormat.FRAME_BYTES) {
      generator.nextFrame(pcm, at);
    }
    return pcm;
  }

  /**
   * The first {@code frames} frames of the signal, the same bytes as {@link #generate}, made one
   * frame at a time as they are read: a signal of any length in the memory of one frame.
   */
  public static InputStream stream(int frames) {
    return new InputStream() {
      private final Generator generator = new Generator();
      private final byte[] frame = new byte[PcmFormat.FRAME_BYTES];
      private int framesLeft = frames;
      private int position = frame.length;

      @Override
      public int read() {
        byte[] one = new byte[1];
        return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
      }

      @Override
      public int read(byte[] b, int off, int len) {
        if (len == 0) {
          return 0;
        }
        if (position == frame.length) {
          if (framesLeft == 0) {
            return -1;
          }
          generator.nextFrame(frame, 0);
          framesLeft--;
          position = 0;
        }
        int n = Math.min(len, frame.length - position);
        System.arraycopy(frame, position, b, off, n);
        position += n;
        return n;
      }
    };
  }

  /** Makes the signal frame after frame, from its first. */
  private static final class Generator {
    private long noise = 0x2545F4914F6CDD1DL;
    private double phase;
    private int frame;
    private int burstStart;
    private int burstLength = 1;

    /** Writes the next frame into {@code pcm} from {@code at}. */
    void nextFrame(byte[] pcm, int at) {
      boolean burst = isBurstFrame(frame);
      if (burst && (frame == 0 || !isBurstFrame(frame - 1))) {
        burstStart = frame;
        burstLength = burstFramesFrom(frame);
      }
      int i = at;
      for (int s = 0; s < PcmFormat.SAMPLES_PER_FRAME; s++) {
        int sample;
        if (burst) {
          double progress = ((frame - burstStart) * PcmFormat.SAMPLES_PER_FRAME + s)
              / (double) (burstLength * PcmFormat.SAMPLES_PER_FRAME);
          phase +=
              2 * Math.PI * (LOW_HZ + (HIGH_HZ - LOW_HZ) * progress) / PcmFormat.SAMPLE_RATE_HZ;
          sample = (int) Math.round(BURST_AMPLITUDE * Math.sin(phase));
        } else {
          // xorshift: cheap, deterministic noise.
          noise ^= noise << 13;
          noise ^= noise >>> 7;
          noise ^= noise << 17;
          sample = (int) Math.floorMod(noise, 2 * NOISE_AMPLITUDE + 1) - NOISE_AMPLITUDE;
        }
        pcm[i++] = (byte) sample;
        pcm[i++] = (byte) (sample >> 8);
      }
      frame++;
    }
  }

  private static int burstFramesFrom(int frame) {
    int length = 0;
    while (isBurstFrame(frame + length)) {
      length++;
    }
    return length;
  }
}
