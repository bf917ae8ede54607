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
 * {@link #writeNativeData}, until asked to stop or until the source ends. On a device the SDK
 * plugs the platform's audio recorder in here: {@link #setFrameSource} with a source whose {@code
 * read} reads the microphone (an {@code android.media.AudioRecord} in {@link PcmFormat}). Without
 * a source set, the thread captures silence at the device's pace, as a muted microphone would.
 */
public class AudioRecordThread extends Thread {
  /** Where captured audio comes from: the microphone on a device. */
  public interface FrameSource {
    /**
     * Fills the start of {@code frame} with the next PCM bytes and returns their count, or a
     * negative value when there is no more input. May block, as a microphone read does.
     */
    int read(byte[] frame) throws InterruptedException;
  }

  /** Silence, one frame per {@link PcmFormat#FRAME_MS}, as a muted microphone delivers it. */
  public static final class PacedSilenceSource implements FrameSource {
    private final FramePacer pacer = new FramePacer();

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

  public AudioRecordThread() {
    super("AudioRecordThread");
    // The engine owns this thread's lifetime; it must never keep the process alive.
    setDaemon(true);
  }

  /**
   * Sets the source of every capture thread started from now on; null restores the default, a
   * fresh {@link PacedSilenceSource} per thread.
   */
  public static void setFrameSource(FrameSource source) {
    frameSource = source;
  }

  /** Asks the loop to finish after the current frame; does not wait for it. */
  public void stopRecord() {
    stopRequested = true;
  }

  /** Frames handed to the engine so far. */
  public long framesWritten() {
    return framesWritten.get();
  }

  /** Bytes the engine did not take, over all frames so far. */
  public long bytesDropped() {
    return bytesDropped.get();
  }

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

  /** Hands {@code length} bytes to the engine; returns how many it took. */
  public native int writeNativeData(byte[] data, int length);

  public native void updateAudioRecordAllZeroState(int state);

  /** Hands 8 kHz PCM (the whole array) to the engine, which resamples it to 16 kHz. */
  public native int write8Kto16KNativeData(byte[] data, int value);

  public native void clearFarQueue();
}
