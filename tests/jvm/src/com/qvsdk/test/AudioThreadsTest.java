package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static com.qvsdk.test.EngineProbe.OK;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import com.qvsdk.test.EngineProbe.LogLine;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The engine driving the Java capture and playback threads, and PCM crossing between them. */
class AudioThreadsTest extends InstanceTest {
  private static final int FRAME = PcmFormat.FRAME_BYTES;

  /** What releases every source and sink this test made, whether or not it failed. */
  private final List<Runnable> gatesToOpen = new ArrayList<>();

  /**
   * A test that failed half-way leaves its threads parked in a source or sink, and held by the
   * bridge's units: they are let go, then stopped and joined as the engine would, so that the
   * release (and the next test) never waits for them. Without a thread held, a stop or join only
   * logs, and the next reset clears the log.
   */
  @AfterEach
  void letTheThreadsGo() {
    gatesToOpen.forEach(Runnable::run);
    EngineProbe.threadSequence("cjpk", NEW_THREAD);
    AudioRecordThread.setFrameSource(null);
    AudioPlayThread.setFrameSink(null);
  }

  private GatedSource newSource() {
    GatedSource source = new GatedSource();
    gatesToOpen.add(source::close);
    return source;
  }

  private GatedSink newSink(int limit) {
    GatedSink sink = new GatedSink(limit);
    gatesToOpen.add(sink::open);
    return sink;
  }

  /** Hands out one frame per permit, frame k filled with the byte k; closing ends the input. */
  private static final class GatedSource implements AudioRecordThread.FrameSource {
    private final Semaphore permits = new Semaphore(0);
    private final Semaphore readsAsked = new Semaphore(0);
    private volatile boolean closed;
    private int next;

    @Override
    public int read(byte[] frame) throws InterruptedException {
      readsAsked.release();
      permits.acquire();
      if (closed) {
        return -1;
      }
      Arrays.fill(frame, (byte) next++);
      return frame.length;
    }

    void allow(int frames) {
      permits.release(frames);
    }

    /** Waits until the thread has asked for {@code reads} frames, the last one still waiting. */
    void awaitReadsAsked(int reads) throws InterruptedException {
      assertTrue(readsAsked.tryAcquire(reads, EngineProbe.WAIT_MILLIS, TimeUnit.MILLISECONDS),
          "the capture thread asked for fewer than " + reads + " frames");
    }

    void close() {
      closed = true;
      permits.release();
    }
  }

  /** Keeps every frame played; blocks once it has {@code limit} of them, until opened. */
  private static final class GatedSink implements AudioPlayThread.FrameSink {
    private final int limit;
    private final List<byte[]> frames = new ArrayList<>();
    private final List<Integer> delivered = new ArrayList<>();
    private boolean open;

    GatedSink(int limit) {
      this.limit = limit;
    }

    @Override
    public synchronized void play(byte[] frame, int count) throws InterruptedException {
      frames.add(frame.clone());
      delivered.add(count);
      notifyAll();
      while (!open && frames.size() >= limit) {
        wait();
      }
    }

    synchronized void awaitFrames() throws InterruptedException {
      long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(EngineProbe.WAIT_MILLIS);
      while (frames.size() < limit) {
        long left = deadline - System.nanoTime();
        if (left <= 0) {
          throw new AssertionError("played " + frames.size() + " of " + limit + " frames");
        }
        TimeUnit.NANOSECONDS.timedWait(this, left);
      }
    }

    synchronized void open() {
      open = true;
      notifyAll();
    }
  }

  @Test
  void captureThreadRunsFromStartToJoinAndHandsEveryFrameToTheEngine() throws Exception {
    GatedSource source = newSource();
    AudioRecordThread.setFrameSource(source);
    EngineProbe.scriptResult("qvmediasdk_audio_write_capture_buffer", FRAME - 40);

    assertEquals(0, EngineProbe.startCaptureThread(NEW_THREAD));
    // The capture start leaves its engine thread attached (the substitute detaches it).
    assertEquals(1, EngineProbe.lastThreadWasAttachedAfter());
    AudioRecordThread thread = AudioThreads.newestAlive(AudioRecordThread.class);

    source.allow(3);
    assertEquals(3, EngineProbe.awaitJournal("qvmediasdk_audio_write_capture_buffer(", 3));
    // Past its third write, the thread waits in the source for a fourth frame; a stop
    // requested before it got there would end the loop at once.
    source.awaitReadsAsked(4);
    assertEquals(OK, EngineProbe.fireStopCaptureThread(NEW_THREAD));
    // Stopping only asks: the thread is still waiting for its next frame.
    assertTrue(thread.isAlive());
    source.close();
    assertEquals(OK, EngineProbe.fireJoinCaptureThread(NEW_THREAD));

    assertEquals(Thread.State.TERMINATED, thread.getState());
    assertEquals(3, thread.framesWritten());
    assertEquals(3 * 40, thread.bytesDropped());
    byte[] expected = new byte[3 * FRAME];
    for (int k = 0; k < 3; ++k) {
      Arrays.fill(expected, k * FRAME, (k + 1) * FRAME, (byte) k);
    }
    assertArrayEquals(expected, EngineProbe.capturedBytes(4 * FRAME));
    assertEquals(Collections.nCopies(3,
                     BridgeLog.errorLine(
                         "udioRecordThread.cpp", 15, "Buffer is full! dropping 40 byte data")),
        EngineProbe.logLines());
  }

  @Test
  void withoutASourceTheCaptureThreadSendsSilenceInWholeFrames() {
    assertEquals(0, EngineProbe.startCaptureThread(NEW_THREAD));
    assertEquals(3, EngineProbe.awaitJournal("qvmediasdk_audio_write_capture_buffer(", 3));
    assertEquals(OK, EngineProbe.fireStopCaptureThread(NEW_THREAD));
    assertEquals(OK, EngineProbe.fireJoinCaptureThread(NEW_THREAD));

    long captured = EngineProbe.capturedByteCount();
    assertTrue(captured >= 3 * FRAME && captured % FRAME == 0, captured + " bytes");
    assertArrayEquals(new byte[(int) captured], EngineProbe.capturedBytes((int) captured));
  }

  @ParameterizedTest(name = "tail-aligned reads: {0}")
  @ValueSource(booleans = {false, true})
  void playThreadPlaysWhatTheEngineDeliversAndCountsUnderruns(boolean tailAligned)
      throws Exception {
    GatedSink sink = newSink(2);
    AudioPlayThread.setFrameSink(sink);
    byte[] full = new byte[FRAME];
    for (int i = 0; i < FRAME; ++i) {
      full[i] = (byte) (i % 100 + 1);
    }
    EngineProbe.scriptPlayDelivery(full, FRAME, FRAME);
    EngineProbe.scriptPlayDelivery(new byte[] {7, 8, 9}, 3, 3);

    assertEquals(OK, EngineProbe.fireStartPlayThread(tailAligned ? 1 : 0, NEW_THREAD));
    AudioPlayThread thread = AudioThreads.newestAlive(AudioPlayThread.class);
    sink.awaitFrames();
    assertEquals(OK, EngineProbe.fireStopPlayThread(NEW_THREAD));
    sink.open();
    assertEquals(OK, EngineProbe.fireJoinPlayThread(NEW_THREAD));

    assertEquals(Thread.State.TERMINATED, thread.getState());
    assertEquals(tailAligned, thread.usesTailAlignedReads());
    assertArrayEquals(full, sink.frames.get(0));
    byte[] partial = new byte[FRAME];
    if (tailAligned) {
      // Aligned to the end, silence before.
      partial[FRAME - 3] = 7;
      partial[FRAME - 2] = 8;
      partial[FRAME - 1] = 9;
    } else {
      // As delivered, after what the buffer held.
      System.arraycopy(full, 0, partial, 0, FRAME);
      partial[0] = 7;
      partial[1] = 8;
      partial[2] = 9;
    }
    assertArrayEquals(partial, sink.frames.get(1));
    assertEquals(List.of(FRAME, 3), sink.delivered);
    assertEquals(2, thread.framesRead());
    assertEquals(1, thread.underruns());
    String read = "qvmediasdk_audio_read_play_buffer(" + FRAME + "," + (tailAligned ? 0 : 1) + ")";
    assertEquals(List.of(read, read), EngineProbe.journal("qvmediasdk_audio_read_play_buffer("));
  }

  @Test
  void aJoinedUnitStartsAFreshThreadNextTime() {
    GatedSource first = newSource();
    AudioRecordThread.setFrameSource(first);
    assertEquals(0, EngineProbe.threadSequence("C", NEW_THREAD));
    AudioRecordThread firstThread = AudioThreads.newestAlive(AudioRecordThread.class);
    first.close();
    EngineProbe.threadSequence("cj", NEW_THREAD);
    assertFalse(firstThread.isAlive());

    GatedSource second = newSource();
    AudioRecordThread.setFrameSource(second);
    assertEquals(0, EngineProbe.threadSequence("C", NEW_THREAD));
    AudioRecordThread secondThread = AudioThreads.newestAlive(AudioRecordThread.class);
    second.close();
    EngineProbe.threadSequence("cj", NEW_THREAD);

    assertNotSame(firstThread, secondThread);
    assertEquals(Thread.State.TERMINATED, secondThread.getState());
  }
}
