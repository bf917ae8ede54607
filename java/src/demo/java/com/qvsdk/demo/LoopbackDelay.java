package com.qvsdk.demo;

import com.qvsdk.mobile.audio.PcmFormat;

/** Where the audio a call played lines up with the audio it captured. */
public final class LoopbackDelay {
  /** No offset lines the two up (or the captured audio is silent, so any would). */
  public static final int NOT_FOUND = -1;

  private static final int SAMPLE_BYTES = PcmFormat.CHANNELS * PcmFormat.BYTES_PER_SAMPLE;
  /** How much captured audio must match: a second is unmistakable and quick to compare. */
  static final int MATCH_BYTES = PcmFormat.SAMPLE_RATE_HZ * SAMPLE_BYTES;

  private LoopbackDelay() {}

  /**
   * The smallest offset in bytes, a whole number of samples, from which {@code played} continues
   * as {@code captured} begins (its first second, or all of it when shorter); {@link #NOT_FOUND}
   * when there is none or when {@code captured} is all zero.
   */
  public static int find(byte[] captured, byte[] played) {
    int window = Math.min(captured.length, MATCH_BYTES);
    int firstSound = firstNonZero(captured, window);
    if (firstSound < 0) {
      return NOT_FOUND;
    }
    for (int offset = 0; offset + window <= played.length; offset += SAMPLE_BYTES) {
      // The first audible byte rules out almost every offset at once.
      if (played[offset + firstSound] == captured[firstSound]
          && regionsEqual(played, offset, captured, 0, window)) {
        return offset;
      }
    }
    return NOT_FOUND;
  }

  /** The length of {@code bytes} bytes of the call's audio in milliseconds. */
  public static double millis(long bytes) {
    return bytes * 1000.0 / (PcmFormat.SAMPLE_RATE_HZ * SAMPLE_BYTES);
  }

  private static int firstNonZero(byte[] bytes, int length) {
    for (int i = 0; i < length; i++) {
      if (bytes[i] != 0) {
        return i;
      }
    }
    return -1;
  }

  private static boolean regionsEqual(byte[] a, int aFrom, byte[] b, int bFrom, int length) {
    for (int i = 0; i < length; i++) {
      if (a[aFrom + i] != b[bFrom + i]) {
        return false;
      }
    }
    return true;
  }
}
