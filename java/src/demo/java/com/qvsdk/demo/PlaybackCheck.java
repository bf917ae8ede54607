package com.qvsdk.demo;

import java.util.Arrays;

/**
 * Compares a call's played audio with its captured audio as both arrive, in memory bounded by
 * how far capture may run ahead of playback, however long the call: whether the played audio is
 * exactly the delay's silence and then the captured audio, and where the two line up ({@link
 * LoopbackDelay#find}, on the start of each).
 *
 * <p>It keeps only the captured bytes that have not been played yet, at most {@code
 * aheadBytes}, and the start of each stream that the delay search reads. Not thread-safe: the
 * caller feeds both streams under one lock.
 */
public final class PlaybackCheck {
  private final long delayBytes;
  /** Captured but not yet played: a ring of {@code pending.length} bytes. */
  private final byte[] pending;
  private int pendingStart;
  private int pendingLength;

  private final byte[] capturedStart;
  private int capturedStartLength;
  private final byte[] playedStart;
  private int playedStartLength;

  private long captured;
  private long played;
  private boolean mismatch;

  /**
   * @param delayBytes the silence expected before the captured audio plays
   * @param aheadBytes the most that is ever captured and not yet played; the delay search
   *     finds delays up to this long
   */
  public PlaybackCheck(int delayBytes, int aheadBytes) {
    if (delayBytes < 0 || aheadBytes <= 0) {
      throw new IllegalArgumentException("delay " + delayBytes + ", ahead " + aheadBytes);
    }
    this.delayBytes = delayBytes;
    this.pending = new byte[aheadBytes];
    this.capturedStart = new byte[LoopbackDelay.MATCH_BYTES];
    this.playedStart = new byte[aheadBytes + LoopbackDelay.MATCH_BYTES];
  }

  /**
   * Takes the next {@code length} captured bytes.
   *
   * @throws IllegalStateException when more than {@code aheadBytes} would wait to be played
   */
  public void captured(byte[] bytes, int offset, int length) {
    if (pendingLength + length > pending.length) {
      throw new IllegalStateException("capture ran more than " + pending.length
          + " bytes ahead of playback (" + pendingLength + " waiting, " + length + " more)");
    }
    capturedStartLength = keepStart(capturedStart, capturedStartLength, bytes, offset, length);
    int end = (pendingStart + pendingLength) % pending.length;
    int first = Math.min(length, pending.length - end);
    System.arraycopy(bytes, offset, pending, end, first);
    System.arraycopy(bytes, offset + first, pending, 0, length - first);
    pendingLength += length;
    captured += length;
  }

  /** Takes the next {@code length} played bytes and compares them with what they should be. */
  public void played(byte[] bytes, int offset, int length) {
    playedStartLength = keepStart(playedStart, playedStartLength, bytes, offset, length);
    int i = offset;
    int end = offset + length;
    // The delay's silence.
    for (; i < end && played < delayBytes; i++, played++) {
      mismatch |= bytes[i] != 0;
    }
    // Then the captured audio, which must have come first; what goes beyond it is too much.
    for (; i < end; i++, played++) {
      if (pendingLength == 0) {
        mismatch = true;
        played += end - i;
        break;
      }
      mismatch |= bytes[i] != pending[pendingStart];
      pendingStart = pendingStart + 1 == pending.length ? 0 : pendingStart + 1;
      pendingLength--;
    }
  }

  public long capturedBytes() {
    return captured;
  }

  public long playedBytes() {
    return played;
  }

  /** Whether all played so far is exactly the delay's silence and then what was captured. */
  public boolean isDelayedCopy() {
    return !mismatch && played == delayBytes + captured;
  }

  /** The measured delay in bytes, or {@link LoopbackDelay#NOT_FOUND}. */
  public int measuredDelayBytes() {
    byte[] capturedHead = Arrays.copyOf(capturedStart, capturedStartLength);
    return LoopbackDelay.find(capturedHead, Arrays.copyOf(playedStart, playedStartLength));
  }

  /** Copies what of {@code bytes} still fits into {@code start} after its first {@code kept}. */
  private static int keepStart(byte[] start, int kept, byte[] bytes, int offset, int length) {
    int n = Math.min(length, start.length - kept);
    System.arraycopy(bytes, offset, start, kept, n);
    return kept + n;
  }
}
