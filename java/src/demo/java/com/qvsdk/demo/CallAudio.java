package com.qvsdk.demo;

import com.qvsdk.mobile.audio.FramePacer;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import java.io.ByteArrayOutputStream;
import java.util.concurrent.TimeUnit;

/**
 * The audio of one call, both ways: the capture thread's source, which hands out the input PCM
 * one frame at a time and then ends, and the playback thread's sink, which keeps everything the
 * engine delivers. Paced, both sides run at the rate a device would; unpaced, as fast as the
 * engine lets them. The caller waits on this object's state ({@link #awaitChange}).
 */
final class CallAudio implements AudioRecordThread.FrameSource, AudioPlayThread.FrameSink {
  /** What the two threads have done so far, as one consistent picture. */
  static final class Snapshot {
    final int framesCaptured;
    final boolean captureEnded;
    /** Bytes the engine took from the capture thread; final once the capture ended. */
    final long bytesTaken;
    final long bytesDropped;
    final int framesPlayed;
    final long bytesPlayed;
    final int underruns;

    Snapshot(CallAudio a) {
      framesCaptured = a.framesCaptured;
      captureEnded = a.captureEnded;
      bytesTaken = a.bytesHandedOut - a.bytesDropped;
      bytesDropped = a.bytesDropped;
      framesPlayed = a.framesPlayed;
      bytesPlayed = a.played.size();
      underruns = a.underruns;
    }

    boolean sameProgressAs(Snapshot other) {
      return other != null && framesCaptured == other.framesCaptured
          && captureEnded == other.captureEnded && bytesPlayed == other.bytesPlayed;
    }
  }

  private final byte[] input;
  private final FramePacer capturePacer;
  private final FramePacer playPacer;

  // Guarded by this.
  private int inputPosition;
  private int framesCaptured;
  private long bytesHandedOut;
  private long bytesDropped;
  private boolean captureEnded;
  private final ByteArrayOutputStream played = new ByteArrayOutputStream();
  private int framesPlayed;
  private int underruns;
  private boolean hangingUp;

  CallAudio(byte[] input, boolean paced) {
    this.input = input;
    this.capturePacer = paced ? new FramePacer() : null;
    this.playPacer = paced ? new FramePacer() : null;
  }

  /** The input, all of which the capture thread hands to the engine. */
  byte[] input() {
    return input;
  }

  @Override
  public int read(byte[] frame) throws InterruptedException {
    if (capturePacer != null) {
      capturePacer.awaitNextFrame();
    }
    synchronized (this) {
      // The capture thread asks for the next frame only after writing the last one, so its
      // count of dropped bytes is final here.
      Thread self = Thread.currentThread();
      if (self instanceof AudioRecordThread) {
        bytesDropped = ((AudioRecordThread) self).bytesDropped();
      }
      int n = Math.min(frame.length, input.length - inputPosition);
      if (n <= 0) {
        captureEnded = true;
        notifyAll();
        return -1;
      }
      System.arraycopy(input, inputPosition, frame, 0, n);
      inputPosition += n;
      bytesHandedOut += n;
      framesCaptured++;
      notifyAll();
      return n;
    }
  }

  @Override
  public void play(byte[] frame, int delivered) throws InterruptedException {
    synchronized (this) {
      // Reads that the hang-up cut short are not part of the call.
      if (hangingUp) {
        return;
      }
      Thread self = Thread.currentThread();
      if (self instanceof AudioPlayThread && ((AudioPlayThread) self).usesTailAlignedReads()) {
        // The whole frame plays: the delivered bytes at its end, silence before them.
        played.write(frame, 0, frame.length);
      } else if (delivered > 0) {
        played.write(frame, 0, Math.min(delivered, frame.length));
      }
      if (delivered > 0) {
        framesPlayed++;
      }
      if (delivered < frame.length) {
        underruns++;
      }
      notifyAll();
    }
    if (playPacer != null) {
      playPacer.awaitNextFrame();
    }
  }

  /** From now on, what the playback thread reads is no longer kept or counted. */
  synchronized void hangUp() {
    hangingUp = true;
  }

  synchronized Snapshot snapshot() {
    return new Snapshot(this);
  }

  /** Every byte played so far. */
  synchronized byte[] playedBytes() {
    return played.toByteArray();
  }

  /**
   * Waits until the state differs from {@code last} or {@code timeoutMillis} pass; returns the
   * state then.
   */
  synchronized Snapshot awaitChange(Snapshot last, long timeoutMillis) throws InterruptedException {
    long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMillis);
    Snapshot now = new Snapshot(this);
    while (now.sameProgressAs(last)) {
      long left = deadline - System.nanoTime();
      if (left <= 0) {
        break;
      }
      TimeUnit.NANOSECONDS.timedWait(this, left);
      now = new Snapshot(this);
    }
    return now;
  }
}
