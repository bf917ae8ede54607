package com.qvsdk.mobile.audio;

import java.util.concurrent.TimeUnit;

/**
 * Paces a loop at one frame per {@link PcmFormat#FRAME_MS}, the way an audio device consumes or
 * produces frames in real time. Not thread-safe: one pacer per loop.
 */
public final class FramePacer {
  /** Falling further behind than this many frames restarts the schedule instead of bursting. */
  private static final int MAX_LAG_FRAMES = 5;

  private final long frameNanos;
  private long nextDue;
  private boolean started;

  /** Creates a pacer of one frame per {@link PcmFormat#FRAME_MS}. */
  public FramePacer() {
    this(TimeUnit.MILLISECONDS.toNanos(PcmFormat.FRAME_MS));
  }

  /**
   * Creates a pacer of one frame per {@code frameNanos}.
   *
   * @param frameNanos the time between frames, in nanoseconds
   */
  public FramePacer(long frameNanos) {
    this.frameNanos = frameNanos;
  }

  /**
   * Blocks until the next frame is due; the first call returns at once.
   *
   * @throws InterruptedException when the thread is interrupted while waiting
   */
  public void awaitNextFrame() throws InterruptedException {
    long now = System.nanoTime();
    if (!started) {
      started = true;
      nextDue = now + frameNanos;
      return;
    }
    long wait = nextDue - now;
    if (wait > 0) {
      TimeUnit.NANOSECONDS.sleep(wait);
    } else if (-wait > MAX_LAG_FRAMES * frameNanos) {
      nextDue = now;
    }
    nextDue += frameNanos;
  }
}
