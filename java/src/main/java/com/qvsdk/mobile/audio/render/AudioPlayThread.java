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
 * asked to stop. A frame the engine filled only partly counts as an underrun. The SDK holds no
 * platform audio code: on a device the app (or a layer above this SDK) supplies the speaker, with
 * {@link #setFrameSink} and a sink whose {@code play} writes to an {@code
 * android.media.AudioTrack} in {@link PcmFormat}. Without a sink set, the thread discards the
 * audio at the pace a device would play it.
 *
 * <p>Threads: the engine constructs, starts, stops and joins it from its own threads; the app
 * never needs to construct one. The static setter and the counters may be used on any thread.
 */
public class AudioPlayThread extends Thread {
  /**
   * Where played audio goes: the speaker on a device. Called on the playback thread, one frame at
   * a time; the engine runs one playback thread at a time.
   */
  public interface FrameSink {
    /**
     * Plays one frame. May block, as a device write does, for up to a frame's time.
     *
     * @param frame the whole frame ({@link PcmFormat}, {@link PcmFormat#FRAME_BYTES} long); never
     *     null. Its bytes are valid only during the call: the thread reuses the array
     * @param delivered how many bytes of it the engine filled: possibly fewer than its length, or
     *     negative when the engine had nothing
     * @throws InterruptedException when the thread is interrupted while waiting; ends the loop as
     *     a stop does
     */
    void play(byte[] frame, int delivered) throws InterruptedException;
  }

  /** Discards every frame, at the pace a device would play it. */
  public static final class PacedDiscardSink implements FrameSink {
    private final FramePacer pacer = new FramePacer();

    /** Creates a sink whose first frame is taken at once. */
    public PacedDiscardSink() {}

    /**
     * Waits until the next frame is due and drops this one.
     *
     * @param frame ignored
     * @param delivered ignored
     * @throws InterruptedException when interrupted while waiting
     */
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
   * Creates the thread, not started, as the engine does through the library: a daemon named
   * {@code AudioPlayThread}.
   *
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
   * Sets the sink of every playback thread started from now on; a running thread keeps its sink.
   * Any thread.
   *
   * @param sink the sink; null restores the default, a fresh {@link PacedDiscardSink} per thread
   */
  public static void setFrameSink(FrameSink sink) {
    frameSink = sink;
  }

  /**
   * The flag the engine constructed this thread with. Any thread.
   *
   * @return true for reads that do not wait
   */
  public boolean usesTailAlignedReads() {
    return tailAlignedReads;
  }

  /**
   * Asks the loop to finish after the current frame; does not wait for it. The engine calls it
   * through the library, on an engine thread; any thread may.
   */
  public void stopPlay() {
    stopRequested = true;
  }

  /**
   * Frames read from the engine so far. Any thread.
   *
   * @return the count
   */
  public long framesRead() {
    return framesRead.get();
  }

  /**
   * Frames the engine filled only partly, or not at all, so far. Any thread.
   *
   * @return the count
   */
  public long underruns() {
    return underruns.get();
  }

  /** The playback loop; runs on this thread once {@link #start()} has been called. */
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

  /**
   * Fills {@code buffer} from the engine, waiting for it. Called by the loop; any thread may.
   *
   * @param buffer receives the PCM bytes; null gives -1 and one error line in the log
   * @param length how many to read; cut to {@code buffer.length}, negative counts as 0
   * @return the bytes delivered; -1 when the buffer was unavailable
   */
  public native int readNativeData(byte[] buffer, int length);

  /**
   * Tells the engine the platform player's minimum buffer size. Any thread.
   *
   * @param size the size in bytes, as {@code AudioTrack.getMinBufferSize} gives it
   */
  public native void savePlayMinBufferSize(int size);

  /**
   * Releases the engine's mixing echo control. Any thread.
   *
   * @return the engine's result
   */
  public native int releaseNativeMixAecm();

  /**
   * Creates the engine's mixing echo control. Any thread.
   *
   * @return the engine's result
   */
  public native int createNativeMixAecm();

  /**
   * Reads what the engine has without waiting; a short delivery is moved to the end of the
   * {@code length} bytes and preceded by silence. Called by the loop; any thread may.
   *
   * @param buffer receives the PCM bytes; null gives -1 and one error line in the log
   * @param length how many to fill; cut to {@code buffer.length}, negative counts as 0 (the
   *     buffer is then left as it was)
   * @return the bytes the engine delivered; -1 when the buffer was unavailable
   */
  public native int readNativeDataInTailUnblocked(byte[] buffer, int length);

  /** Empties the engine's playback data. Any thread. */
  public native void clearNativeData();
}
