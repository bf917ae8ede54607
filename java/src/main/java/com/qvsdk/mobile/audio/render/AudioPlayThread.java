package com.qvsdk.mobile.audio.render;

import com.qvsdk.mobile.audio.FramePacer;
import com.qvsdk.mobile.audio.PcmFormat;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The playback thread. The engine creates, starts, stops and joins it through the native
 * library, which looks up the {@code (boolean)} constructor, {@code start}, {@link #stopPlay()}
 * and {@code join} by name.
 *
 * <p>Its loop reads 20 ms frames from the engine and hands each to the {@link FrameSink} until
 * asked to stop. A frame the engine filled only partly counts as an underrun. On a device the SDK
 * plugs the platform's audio player in here: {@link #setFrameSink} with a sink whose {@code play}
 * writes to the speaker (an {@code android.media.AudioTrack} in {@link PcmFormat}). Without a sink
 * set, the thread discards the audio at the pace a device would play it.
 */
public class AudioPlayThread extends Thread {
  /** Where played audio goes: the speaker on a device. */
  public interface FrameSink {
    /**
     * Plays {@code frame}, of which the engine delivered {@code delivered} bytes (possibly fewer
     * than the frame's length, or negative). May block, as a device write does.
     */
    void play(byte[] frame, int delivered) throws InterruptedException;
  }

  /** Discards every frame, at the pace a device would play it. */
  public static final class PacedDiscardSink implements FrameSink {
    private final FramePacer pacer = new FramePacer();

    @Override
    public void play(byte[] frame, int delivered) throws InterruptedException {
      pacer.awaitNextFrame();
    }
  }

  private static volatile FrameSink frameSink;

  private final boolean tailAlignedReads;
  private volatile boolean stopRequested;
  private final AtomicLong framesRead = new AtomicLong();
  private final AtomicLong underruns = new AtomicLong();

  /**
   * @param tailAlignedReads false: blocking reads ({@link #readNativeData}); true: reads that do
   *     not wait and align a short delivery to the end of the frame ({@link
   *     #readNativeDataInTailUnblocked})
   */
  public AudioPlayThread(boolean tailAlignedReads) {
    super("AudioPlayThread");
    this.tailAlignedReads = tailAlignedReads;
    // The engine owns this thread's lifetime; it must never keep the process alive.
    setDaemon(true);
  }

  /**
   * Sets the sink of every playback thread started from now on; null restores the default, a
   * fresh {@link PacedDiscardSink} per thread.
   */
  public static void setFrameSink(FrameSink sink) {
    frameSink = sink;
  }

  /** The flag the engine constructed this thread with. */
  public boolean usesTailAlignedReads() {
    return tailAlignedReads;
  }

  /** Asks the loop to finish after the current frame; does not wait for it. */
  public void stopPlay() {
    stopRequested = true;
  }

  /** Frames read from the engine so far. */
  public long framesRead() {
    return framesRead.get();
  }

  /** Frames the engine filled only partly, or not at all. */
  public long underruns() {
    return underruns.get();
  }

  @Override
  public void run() {
    FrameSink sink = frameSink != null ? frameSink : new PacedDiscardSink();
    byte[] frame = new byte[PcmFormat.FRAME_BYTES];
    try {
      while (!stopRequested) {
        int delivered = tailAlignedReads ? readNativeDataInTailUnblocked(frame, frame.length)
                                         : readNativeData(frame, frame.length);
        framesRead.incrementAndGet();
        if (delivered < frame.length) {
          underruns.incrementAndGet();
        }
        sink.play(frame, delivered);
      }
    } catch (InterruptedException e) {
      // Interrupted while playing: end the loop as on a stop request.
    }
  }

  /** Fills {@code buffer} from the engine, waiting for it; returns the bytes delivered. */
  public native int readNativeData(byte[] buffer, int length);

  public native void savePlayMinBufferSize(int size);

  public native int releaseNativeMixAecm();

  public native int createNativeMixAecm();

  /**
   * Reads what the engine has without waiting; a short delivery is moved to the end of the
   * {@code length} bytes and preceded by silence. Returns the bytes delivered.
   */
  public native int readNativeDataInTailUnblocked(byte[] buffer, int length);

  public native void clearNativeData();
}
