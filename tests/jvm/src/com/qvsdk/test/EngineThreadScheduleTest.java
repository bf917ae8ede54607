package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.mediasdk.MediaEventListener;
import com.qvsdk.test.EngineProbe.LogLine;
import java.lang.management.LockInfo;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadInfo;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Engine threads that live across several steps, driven one step at a time from here
 * ({@link EngineProbe#runOn}), in the VM of the throwing_upcalls variant, under -Xcheck:jni and in
 * both thread modes: what the bridge does when the engine detaches or re-attaches its own
 * thread, when a capture start's thread ends after a stop on another thread and before the join,
 * when upcall-only threads end while other threads start, stop and join the capture, and when an
 * upcall on a capture start's thread leaves an exception behind.
 */
class EngineThreadScheduleTest extends InstanceTest {
  private static final String THROWING = "redavivu.throwing";

  private final List<String> uncaught = Collections.synchronizedList(new ArrayList<>());
  private final Set<Integer> engineThreads = new HashSet<>();
  private final HeldSource heldSource = new HeldSource();
  private long mark;

  @BeforeEach
  void watchThreads() {
    // A VM hands an exception still pending at a detach to this handler.
    Thread.setDefaultUncaughtExceptionHandler((thread, e) -> uncaught.add(e.toString()));
    mark = AudioThreads.mark();
  }

  @AfterEach
  void endWhatIsLeft() {
    heldSource.released.countDown();
    for (int thread : engineThreads) {
      EngineProbe.endEngineThread(thread);
    }
    AudioRecordThread.setFrameSource(null);
    System.clearProperty(THROWING);
    Thread.setDefaultUncaughtExceptionHandler(null);
  }

  private int newEngineThread() {
    int thread = EngineProbe.newEngineThread();
    engineThreads.add(thread);
    return thread;
  }

  /** Ends an engine thread; true when it was still attached once the bridge's end had run. */
  private boolean end(int thread) {
    engineThreads.remove(thread);
    return EngineProbe.endEngineThread(thread);
  }

  private static List<String> errorLines() {
    List<String> errors = new ArrayList<>();
    for (LogLine line : EngineProbe.logLines()) {
      if (line.priority == EngineProbe.LOG_ERROR) {
        errors.add(line.text);
      }
    }
    return errors;
  }

  /** Nothing of the test's engine threads is left: no Java thread, no audio thread, no throw. */
  private void assertNothingLeft() throws InterruptedException {
    AttachedThreads.assertNoneAliveSince(mark);
    AudioThreads.assertNoneAliveSince(mark);
    assertEquals(List.of(), uncaught, "exceptions handed to the uncaught-exception handler");
  }

  // ---------------------------------------------------------------------------------------------
  // The engine detaches its own thread, and may attach it again, through gJavaVM.

  @ParameterizedTest(name = "{0}")
  @CsvSource({
      // steps, attached at its end (attach-once build), attached at its end (default build)
      "mDm, false, false", // the kept env is stale: the next upcall attaches again
      "mDAm, true, true", // the upcall uses the engine's attachment, and the end leaves it
      "mDA, true, true", // the same without an upcall since the re-attach
      // The default build's stop and join detach whatever thread they run on.
      "CDAcj, true, false",
  })
  void anEngineThreadDetachedOrReattachedByTheEngineIsNeverUsedStaleNorDetachedAtItsEnd(
      String steps, boolean attachedOnce, boolean attachedDefault) throws InterruptedException {
    List<String> seenBy = Collections.synchronizedList(new ArrayList<>());
    proxy.setListener(new MediaEventListener() {
      @Override
      public void onMsgCallBack(int code) {
        seenBy.add(Thread.currentThread().getName());
      }
    });
    AudioRecordThread.setFrameSource(frame -> -1);
    int thread = newEngineThread();

    EngineProbe.runOn(thread, steps);

    long upcalls = steps.chars().filter(c -> c == 'm').count();
    assertEquals(upcalls, seenBy.size(), "upcalls that reached the listener: " + seenBy);
    if (steps.endsWith("Am")) {
      assertEquals("engine-own-" + thread, seenBy.get(seenBy.size() - 1),
          "the Java thread of the engine's attach");
    }
    assertEquals(EngineProbe.ATTACH_ONCE ? attachedOnce : attachedDefault, end(thread),
        "still attached, as the engine attached it, once the bridge's end had run");
    assertEquals(List.of(), errorLines());
    assertNothingLeft();
  }

  // ---------------------------------------------------------------------------------------------
  // A capture start's thread ends after a stop and before the join, which runs on another thread.

  /** A microphone that holds the capture thread in its first read until released. */
  private static final class HeldSource implements AudioRecordThread.FrameSource {
    final CountDownLatch reading = new CountDownLatch(1);
    final CountDownLatch released = new CountDownLatch(1);

    @Override
    public int read(byte[] frame) throws InterruptedException {
      reading.countDown();
      released.await(EngineProbe.WAIT_MILLIS, TimeUnit.MILLISECONDS);
      return -1; // the input ends: the thread ends whether or not it was asked to stop
    }
  }

  /** Whether some thread waits in join() for {@code thread}, that is on its monitor. */
  private static boolean someoneJoins(Thread thread) {
    int monitor = System.identityHashCode(thread);
    for (ThreadInfo info : ManagementFactory.getThreadMXBean().dumpAllThreads(false, false)) {
      LockInfo lock = info.getLockInfo();
      if (info.getThreadState() == Thread.State.WAITING && lock != null
          && lock.getIdentityHashCode() == monitor) {
        return true;
      }
    }
    return false;
  }

  @ParameterizedTest(name = "stop on the start''s own thread: {0}")
  @ValueSource(booleans = {false, true})
  void aJoinAfterTheStartsThreadEndedWaitsForTheCaptureThread(boolean stopOnStarter)
      throws Exception {
    AudioRecordThread.setFrameSource(heldSource);
    int starter = newEngineThread();
    assertEquals(0, EngineProbe.runOn(starter, "C"), "started");
    assertTrue(heldSource.reading.await(EngineProbe.WAIT_MILLIS, TimeUnit.MILLISECONDS));
    AudioRecordThread capture = AudioThreads.newestAlive(AudioRecordThread.class);
    if (stopOnStarter) {
      EngineProbe.runOn(starter, "c");
    } else {
      int stopper = newEngineThread();
      EngineProbe.runOn(stopper, "c");
      end(stopper);
    }
    end(starter);

    int joiner = newEngineThread();
    AtomicReference<Throwable> joinFailed = new AtomicReference<>();
    Thread join = new Thread(() -> {
      try {
        EngineProbe.runOn(joiner, "j");
      } catch (Throwable e) {
        joinFailed.set(e);
      }
    }, "join on engine thread " + joiner);
    join.start();
    long deadline = System.currentTimeMillis() + EngineProbe.WAIT_MILLIS;
    while (join.isAlive() && !someoneJoins(capture) && System.currentTimeMillis() < deadline) {
      join.join(1);
    }
    assertTrue(join.isAlive(), "the join returned with the AudioRecordThread alive");
    heldSource.released.countDown();
    Threads.join(join);
    assertEquals(null, joinFailed.get());
    assertFalse(capture.isAlive(), "the AudioRecordThread alive after the join");
    end(joiner);

    assertEquals(List.of(), errorLines(), "a join that found no Java thread held, or worse");
    assertFalse(EngineProbe.logLines().toString().contains("asked to stop"),
        "a thread's end after the stop made a Java call: " + EngineProbe.logLines());
    int later = newEngineThread();
    assertEquals(0, EngineProbe.runOn(later, "Ccj"), "a later start succeeds");
    end(later);
    assertNothingLeft();
  }

  // ---------------------------------------------------------------------------------------------
  // Upcall-only engine threads end while another engine thread starts, stops and joins the
  // capture, cycle after cycle.

  private static final int CYCLES = Integer.getInteger("redavivu.captureCycles", 1_000);
  private static final int ENDING_THREADS = 8;

  @Test
  void upcallOnlyThreadsThatEndAsCaptureCyclesStopAndJoinCostNoCycle() throws Exception {
    // Each capture thread ends at once: a stop that was lost cannot hold up its join.
    AudioRecordThread.setFrameSource(frame -> -1);
    int[] threads = new int[ENDING_THREADS + 1];
    String[] startAndUpcall = new String[threads.length];
    String[] stopJoinAndEnd = new String[threads.length];
    Arrays.fill(startAndUpcall, "m");
    Arrays.fill(stopJoinAndEnd, "E");
    startAndUpcall[0] = "C";
    stopJoinAndEnd[0] = "cj";
    threads[0] = newEngineThread();
    List<Integer> refused = new ArrayList<>();
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
      for (int k = 1; k < threads.length; ++k) {
        threads[k] = newEngineThread();
      }
      if (EngineProbe.runTogether(threads, startAndUpcall)[0] != 0) {
        refused.add(cycle);
      }
      // The upcall-only threads end as the cycle's stop and join begin.
      EngineProbe.runTogether(threads, stopJoinAndEnd);
      for (int k = 1; k < threads.length; ++k) {
        engineThreads.remove(threads[k]);
      }
    }

    assertEquals(List.of(), refused, "cycles whose capture start was refused");
    assertEquals(List.of(), errorLines(), "lost starts, stops and joins");
    end(threads[0]);
    assertNothingLeft();
  }

  // ---------------------------------------------------------------------------------------------
  // An upcall on a capture start's thread leaves an exception behind, then a stop runs on it.

  @ParameterizedTest(name = "{0}")
  @CsvSource({
      "g, AudioParams_getIntParamFromJava: upcall threw java.lang.IllegalStateException",
      "o, speakerChangeCallBack: upcall threw java.lang.OutOfMemoryError",
  })
  void anExceptionAnUpcallLeftOnACaptureStartsThreadIsReportedThereAndNotByTheStop(
      String upcall, String errorLine) throws InterruptedException {
    System.setProperty(THROWING, "getIntParamFromJava");
    AudioRecordThread.setFrameSource(frame -> -1);
    int thread = newEngineThread();

    assertEquals(0, EngineProbe.runOn(thread, "C" + upcall + "cj"));

    assertFalse(end(thread), "attached at its end");
    List<String> errors = errorLines();
    assertEquals(1, errors.size(), errors.toString());
    assertTrue(errors.get(0).contains(errorLine), errors.get(0));
    assertNothingLeft();
  }
}
