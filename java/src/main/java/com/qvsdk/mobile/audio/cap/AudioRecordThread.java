package com.qvsdk.mobile.audio.cap;

import com.qvsdk.mobile.audio.FramePacer;
import com.qvsdk.mobile.audio.PcmFormat;
import java.util.Arrays;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The capture thread. The engine creates, starts, stops and joins it through the native library,
 * which looks up the no-argument constructor, {@code start}, {@link #stopRecord()} and {@code
 * join} by name.
 *
 * <p>Its loop takes 20 ms frames from the {@link FrameSource} and hands each to the engine with
 * {@link #writeNativeData}, until asked to stop or until the source ends. The SDK holds no
 * platform audio code: on a device the app (or a layer above this SDK) supplies the microphone,
 * with {@link #setFrameSource} and a source whose {@code read} reads an {@code
 * android.media.AudioRecord} in {@link PcmFormat}. Without a source set, the thread captures
 * silence at the device's pace, as a muted microphone would.
 *
 * <p>Threads: the engine constructs, starts, stops and joins it from its own threads; the app
 * never needs to construct one. The static setter and the counters may be used on any thread.
 */
public class AudioRecordThread extends Thread {
  /**
   * Where captured audio comes from: the microphone on a device. Called on the capture thread, one
   * frame at a time; the engine runs one capture thread at a time.
   */
  public interface FrameSource {
    /**
     * Fills the start of {@code frame} with the next PCM bytes ({@link PcmFormat}). May block, as
     * a microphone read does, for up to a frame's time.
     *
     * @param frame receives the bytes; never null, {@link PcmFormat#FRAME_BYTES} long
     * @return how many bytes it filled, at most {@code frame.length}; negative when the input has
     *     ended, which ends the thread's loop
     * @throws InterruptedException when the thread is interrupted while waiting; ends the loop as
     *     a stop does
     */
    int read(byte[] frame) throws InterruptedException;
  }

  /** Silence, one frame per {@link PcmFormat#FRAME_MS}, as a muted microphone delivers it. */
  public static final class PacedSilenceSource implements FrameSource {
    private final FramePacer pacer = new FramePacer();

    /** Creates a source whose first frame comes at once. */
    public PacedSilenceSource() {}

    /**
     * Waits until the next frame is due, then fills it with silence.
     *
     * @param frame receives the silence; not null
     * @return the bytes filled, {@code min(frame.length, PcmFormat.FRAME_BYTES)}
     * @throws InterruptedException when interrupted while waiting
     */
    @Override
    public int read(byte[] frame) throws InterruptedException {
      pacer.awaitNextFrame();
      int length = Math.min(frame.length, PcmFormat.FRAME_BYTES);
      Arrays.fill(frame, 0, length, (byte) 0);
      return length;
    }
  }

  private static volatile FrameSource frameSource;

  private volatile boolean stopRequested;
  private final AtomicLong framesWritten = new AtomicLong();
  private final AtomicLong bytesDropped = new AtomicLong();

  /**
   * Creates the thread, not started, as the engine does through the library: a daemon named
   * {@code AudioRecordThread}.
   */
  public AudioRecordThread() {
    super("AudioRecordThread");
    // The engine owns this thread's lifetime; it must never keep the process alive.
    setDaemon(true);
  }

  /**
   * Sets the source of every capture thread started from now on; a running thread keeps its
   * source. Any thread.
   *
   * @param source the source; null restores the default, a fresh {@link PacedSilenceSource} per
   *     thread
   */
  public static void setFrameSource(FrameSource source) {
    frameSource = source;
  }

  /**
   * Asks the loop to finish after the current frame; does not wait for it. The engine calls it
   * through the library, on an engine thread; any thread may.
   */
  public void stopRecord() {
    stopRequested = true;
  }

  /**
   * Frames handed to the engine so far. Any thread.
   *
   * @return the count
   */
  public long framesWritten() {
    return framesWritten.get();
  }

  /**
   * Bytes the engine did not take, over all frames so far. Any thread.
   *
   * @return the count
   */
  public long bytesDropped() {
    return bytesDropped.get();
  }

  /** The capture loop; runs on this thread once {@link #start()} has been called. */
  @Override
  public void run() {
    FrameSource source = frameSource != null ? frameSource : new PacedSilenceSource();
    byte[] frame = new byte[PcmFormat.FRAME_BYTES];
    try {
      while (!stopRequested) {
        int length = source.read(frame);
        if (length < 0) {
          break;
        }
        int written = writeNativeData(frame, length);
        framesWritten.incrementAndGet();
        if (written < length) {
          // A negative result took nothing.
          bytesDropped.addAndGet(length - Math.max(written, 0));
        }
      }
    } catch (InterruptedException e) {
      // Interrupted while waiting for input: end the loop as on a stop request.
    }
  }

  /**
   * Hands captured PCM to the engine. Called by the loop; any thread may.
   *
   * @param data the PCM bytes ({@link PcmFormat}); null gives -1 and one error line in the log
   * @param length how many of them, from the start; cut to {@code data.length}, negative counts
   *     as 0
   * @return how many bytes the engine took; -1 when the bytes were unavailable
   */
  public native int writeNativeData(byte[] data, int length);

  /**
   * Tells the engine the recorder's all-zero state: whether it delivers only zeros. Any thread.
   *
   * @param state the engine's state value
   */
  public native void updateAudioRecordAllZeroState(int state);

  /**
   * Hands 8 kHz PCM (the whole array) to the engine, which resamples it to 16 kHz. Any thread.
   *
   * @param data the 8 kHz PCM bytes; null gives -1 and one error line in the log
   * @param value the engine's value, passed unchanged
   * @return the engine's result; -1 when the bytes were unavailable
   */
  public native int write8Kto16KNativeData(byte[] data, int value);

  /** Empties the engine's far queue. Any thread. */
  public native void clearFarQueue();
}
