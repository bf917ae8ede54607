package com.qvsdk.demo;

import com.qvsdk.mobile.audio.FramePacer;
import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.Condition;
import java.util.concurrent.locks.ReentrantLock;
import java.util.function.Supplier;

/**
 * The audio of one call, both ways: the capture thread's source, which hands out the input PCM
 * one frame at a time, then the silence that completes the last frame, and then ends; and the
 * playback thread's sink, which compares what the engine delivers with what was captured
 * ({@link PlaybackCheck}) and streams it to the WAV file. Paced, both sides run at the rate a
 * device would; unpaced, as fast as the engine lets them.
 *
 * <p>Its memory does not grow with the call: the input is read as it is sent, and capture waits
 * while the engine's loopback queue has no room for another frame, so that no more than the
 * queue ever waits to be played and nothing is dropped for lack of room. It also waits while the
 * engine is more than {@link #MAX_EVENT_LAG_FRAMES} behind with the volume updates it reports
 * for every whole frame captured, so that the events it has yet to deliver do not pile up
 * either: unpaced, the listener is slower than the audio. The caller waits for the end of the
 * call ({@link #awaitAllPlayedBack}).
 *
 * <p>Unpaced, the threads would otherwise hand over at every frame: capture, once it had to wait,
 * goes on only when there is room for {@link #RESUME_BYTES}, and the caller is woken only when the
 * call is complete, not at each frame.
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
    /** The capture has ended and all of it has been played after the delay. */
    final boolean allPlayedBack;

    Snapshot(CallAudio a) {
      framesCaptured = a.framesCaptured;
      captureEnded = a.captureEnded;
      bytesTaken = a.check.capturedBytes() - a.bytesDropped;
      bytesDropped = a.bytesDropped;
      framesPlayed = a.framesPlayed;
      bytesPlayed = a.check.playedBytes();
      underruns = a.underruns;
      allPlayedBack = captureEnded && bytesPlayed >= a.delayBytes + bytesTaken;
    }

    boolean sameProgressAs(Snapshot other) {
      return other != null && framesCaptured == other.framesCaptured
          && captureEnded == other.captureEnded && bytesPlayed == other.bytesPlayed;
    }
  }

  private final InputStream input;
  private final long inputBytes;
  /** The input and the silence after it. */
  private final long captureBytes;
  private final int delayBytes;
  private final int queueBytes;
  /** Half the room capture may run ahead by (in {@code SimulatedCall}): few hand-overs, no lag. */
  static final int RESUME_BYTES = 32 * PcmFormat.FRAME_BYTES;
  /** Captured frames whose volume updates may be on their way to the listener: a second's. */
  static final int MAX_EVENT_LAG_FRAMES = 1000 / PcmFormat.FRAME_MS;

  private final FramePacer capturePacer;
  private final FramePacer playPacer;
  /** Room in the queue that lets a waiting capture go on. */
  private final int resumeBytes;

  private final ReentrantLock lock = new ReentrantLock();
  /** Signalled when a waiting capture may go on ({@link #mayResume}), and at the hang-up. */
  private final Condition roomInQueue = lock.newCondition();
  /** Signalled when all has been played back, and at the hang-up. */
  private final Condition playedBack = lock.newCondition();

  private final CallEvents events;

  // Guarded by lock.
  private final PlaybackCheck check;
  private final WavFile.Writer output;
  private int framesCaptured;
  private long bytesDropped;
  private boolean captureEnded;
  private int framesPlayed;
  private int underruns;
  private boolean hangingUp;
  private boolean captureWaits;
  private IOException inputFailure;
  private IOException outputFailure;

  /**
   * @param input {@code inputBytes} bytes to send, read as they are sent
   * @param paddingBytes silence to send after them
   * @param delayBytes the loopback's silence before the first captured byte
   * @param queueBytes the capacity of the engine's loopback queue, the delay's silence included
   * @param events the call's listener, which calls {@link #volumeReported} after each volume
   *     update
   * @param output where the played audio is written, or null
   */
  CallAudio(InputStream input, long inputBytes, int paddingBytes, int delayBytes, int queueBytes,
      boolean paced, CallEvents events, WavFile.Writer output) {
    this.input = input;
    this.inputBytes = inputBytes;
    this.captureBytes = inputBytes + paddingBytes;
    this.delayBytes = delayBytes;
    this.queueBytes = queueBytes;
    this.capturePacer = paced ? new FramePacer() : null;
    this.playPacer = paced ? new FramePacer() : null;
    this.check = new PlaybackCheck(delayBytes, queueBytes);
    this.events = events;
    this.output = output;
    this.resumeBytes = Math.min(RESUME_BYTES, queueBytes - delayBytes);
  }

  @Override
  public int read(byte[] frame) throws InterruptedException {
    if (capturePacer != null) {
      capturePacer.awaitNextFrame();
    }
    lock.lock();
    try {
      // The capture thread asks for the next frame only after writing the last one, so its
      // count of dropped bytes is final here.
      Thread self = Thread.currentThread();
      if (self instanceof AudioRecordThread) {
        bytesDropped = ((AudioRecordThread) self).bytesDropped();
      }
      int n = (int) Math.min(frame.length, captureBytes - check.capturedBytes());
      if (n > 0 && (room() < n || eventLagFrames() > MAX_EVENT_LAG_FRAMES)) {
        captureWaits = true;
        while (!hangingUp && !mayResume(n)) {
          roomInQueue.await();
        }
        captureWaits = false;
      }
      if (hangingUp || n <= 0 || !fill(frame, n)) {
        captureEnded = true;
        signalIfAllPlayedBack();
        return -1;
      }
      check.captured(frame, 0, n);
      framesCaptured++;
      return n;
    } finally {
      lock.unlock();
    }
  }

  /**
   * The room in the engine's queue. It holds the delay's silence and what was captured, less
   * what was played; a frame the playback thread has read and not yet handed here counts as
   * still in it, which only errs on the safe side.
   */
  private long room() {
    return queueBytes - (delayBytes + check.capturedBytes() - check.playedBytes());
  }

  /** Frames the engine has analysed and not yet reported the volume of. */
  private long eventLagFrames() {
    return check.capturedBytes() / PcmFormat.FRAME_BYTES - events.volumeUpdates();
  }

  /** Whether a capture that waits for room may go on, with {@code n} bytes to send. */
  private boolean mayResume(int n) {
    return room() >= Math.max(n, resumeBytes) && eventLagFrames() <= MAX_EVENT_LAG_FRAMES / 2;
  }

  /** Called by the listener after each volume update: the engine has caught up a frame. */
  void volumeReported() {
    lock.lock();
    try {
      if (captureWaits && mayResume(0)) {
        roomInQueue.signal();
      }
    } finally {
      lock.unlock();
    }
  }

  /** Fills the first {@code n} bytes of {@code frame}: input, then silence; false on failure. */
  private boolean fill(byte[] frame, int n) {
    int fromInput = (int) Math.max(0, Math.min(n, inputBytes - check.capturedBytes()));
    try {
      for (int at = 0; at < fromInput;) {
        int got = input.read(frame, at, fromInput - at);
        if (got < 0) {
          throw new EOFException("the input ended after " + (check.capturedBytes() + at)
              + " of its " + inputBytes + " bytes");
        }
        at += got;
      }
    } catch (IOException e) {
      inputFailure = e;
      return false;
    }
    for (int i = fromInput; i < n; i++) {
      frame[i] = 0;
    }
    return true;
  }

  @Override
  public void play(byte[] frame, int delivered) throws InterruptedException {
    lock.lock();
    try {
      // Reads that the hang-up cut short are not part of the call.
      if (hangingUp) {
        return;
      }
      Thread self = Thread.currentThread();
      int bytes;
      if (self instanceof AudioPlayThread && ((AudioPlayThread) self).usesTailAlignedReads()) {
        // The whole frame plays: the delivered bytes at its end, silence before them.
        bytes = frame.length;
      } else {
        bytes = Math.max(0, Math.min(delivered, frame.length));
      }
      check.played(frame, 0, bytes);
      writeOutput(frame, bytes);
      if (delivered > 0) {
        framesPlayed++;
      }
      if (delivered < frame.length) {
        underruns++;
      }
      if (captureWaits && mayResume(0)) {
        roomInQueue.signal();
      }
      signalIfAllPlayedBack();
    } finally {
      lock.unlock();
    }
    if (playPacer != null) {
      playPacer.awaitNextFrame();
    }
  }

  private void signalIfAllPlayedBack() {
    if (new Snapshot(this).allPlayedBack) {
      playedBack.signalAll();
    }
  }

  /** Appends to the WAV file; after a failure, which the call reports at its end, no more. */
  private void writeOutput(byte[] frame, int bytes) {
    if (output == null || outputFailure != null || bytes == 0) {
      return;
    }
    try {
      output.write(frame, 0, bytes);
    } catch (IOException e) {
      outputFailure = e;
    }
  }

  /** From now on, what the playback thread reads is no longer kept or counted; capture ends. */
  void hangUp() {
    lock.lock();
    try {
      hangingUp = true;
      roomInQueue.signalAll();
      playedBack.signalAll();
    } finally {
      lock.unlock();
    }
  }

  Snapshot snapshot() {
    lock.lock();
    try {
      return new Snapshot(this);
    } finally {
      lock.unlock();
    }
  }

  /** Bytes the capture thread sent: the input and the silence after it. */
  long bytesCaptured() {
    return locked(check::capturedBytes);
  }

  /** Whether all played is exactly the delay's silence and then all that was captured. */
  boolean playedIsDelayedCapture() {
    return locked(check::isDelayedCopy);
  }

  /** The delay measured from the audio, or {@link LoopbackDelay#NOT_FOUND}. */
  int measuredDelayBytes() {
    return locked(check::measuredDelayBytes);
  }

  /** Why the input could not be read to its end, or null. */
  IOException inputFailure() {
    return locked(() -> inputFailure);
  }

  /** Why the WAV file could not be written, or null. */
  IOException outputFailure() {
    return locked(() -> outputFailure);
  }

  private <T> T locked(Supplier<T> read) {
    lock.lock();
    try {
      return read.get();
    } finally {
      lock.unlock();
    }
  }

  /**
   * Waits until all has been played back, the hang-up, or {@code timeoutMillis} pass; returns the
   * state then.
   */
  Snapshot awaitAllPlayedBack(long timeoutMillis) throws InterruptedException {
    long left = TimeUnit.MILLISECONDS.toNanos(timeoutMillis);
    lock.lock();
    try {
      Snapshot now = new Snapshot(this);
      while (!now.allPlayedBack && !hangingUp && left > 0) {
        left = playedBack.awaitNanos(left);
        now = new Snapshot(this);
      }
      return now;
    } finally {
      lock.unlock();
    }
  }
}
