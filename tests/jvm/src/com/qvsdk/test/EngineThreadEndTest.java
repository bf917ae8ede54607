package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.mediasdk.MediaEventListener;
import com.qvsdk.test.EngineProbe.LogLine;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * How engine threads end, in the VM of the throwing_upcalls variant, under -Xcheck:jni and in
 * both thread modes of the library (-Dredavivu.attachOnce=true for the attach-once build): an
 * upcall that throws on a thread the bridge attached leaves nothing for the uncaught-exception
 * handler; a capture start's thread that ends without stop and join ends detached, its capture
 * thread stopped; and no java.lang.Thread of an ended engine thread stays alive.
 */
class EngineThreadEndTest extends InstanceTest {
  private static final boolean ATTACH_ONCE = Boolean.getBoolean("redavivu.attachOnce");
  private static final String THROWING = "redavivu.throwing";
  private static final long PATIENCE_MS = 10_000;

  private final List<String> uncaught = Collections.synchronizedList(new ArrayList<>());
  private Set<Thread> threadsBefore;

  @BeforeEach
  void watchThreads() {
    // A VM hands an exception still pending at a detach to this handler.
    Thread.setDefaultUncaughtExceptionHandler((thread, e) -> uncaught.add(e.toString()));
    threadsBefore = liveThreads();
  }

  @AfterEach
  void restoreDefaults() {
    System.clearProperty(THROWING);
    Thread.setDefaultUncaughtExceptionHandler(null);
  }

  private static Set<Thread> liveThreads() {
    Set<Thread> live = new HashSet<>();
    for (Thread t : Thread.getAllStackTraces().keySet()) {
      if (t.isAlive()) live.add(t);
    }
    return live;
  }

  /** Waits until every thread that was not alive before this test has ended. */
  private void assertNoNewThreadStaysAlive() throws InterruptedException {
    long deadline = System.currentTimeMillis() + PATIENCE_MS;
    List<String> alive;
    do {
      alive = new ArrayList<>();
      for (Thread t : liveThreads()) {
        // JUnit runs each test in a thread of its own.
        if (!threadsBefore.contains(t) && t != Thread.currentThread()) {
          alive.add(t.getName() + " (" + t.getState() + ")");
        }
      }
      if (alive.isEmpty()) return;
      Thread.sleep(10);
    } while (System.currentTimeMillis() < deadline);
    assertEquals(List.of(), alive, "threads of ended engine threads still alive");
  }

  @Test
  void anUpcallThatThrowsOnABridgeAttachedThreadLeavesNothingForTheUncaughtHandler()
      throws InterruptedException {
    System.setProperty(THROWING, "getIntParamFromJava");
    assertEquals(0, EngineProbe.getIntParam(3, 4, NEW_THREAD), "the fallback");
    assertEquals(List.of(), uncaught);
    List<LogLine> lines = EngineProbe.logLines();
    assertEquals(1, lines.size(), lines.toString());
    assertTrue(lines.get(0).text.contains(
                   "AudioParams_getIntParamFromJava: upcall threw java.lang.IllegalStateException"),
        lines.get(0).text);
    assertNoNewThreadStaysAlive();
  }

  @Test
  void aCaptureStartsThreadThatEndsWithoutStopAndJoinEndsDetachedAndItsCaptureStops()
      throws InterruptedException {
    // Without the VM the substitute leaves its threads as they end: attached.
    EngineProbe.setJavaVm(false);
    assertEquals(0, EngineProbe.threadSequence("C", NEW_THREAD));
    EngineProbe.setJavaVm(true);
    // The capture thread was asked to stop: it ends, and so does the engine thread's Thread.
    assertNoNewThreadStaysAlive();
    List<LogLine> lines = EngineProbe.logLines();
    assertEquals(1, lines.size(), lines.toString());
    assertEquals(5, lines.get(0).priority, "a warning");
    assertTrue(lines.get(0).text.contains("AudioCaptureUnitJni::StartCaptureThread"),
        lines.get(0).text);
    assertEquals(0, EngineProbe.threadSequence("Ccj", NEW_THREAD), "a later start succeeds");
    assertNoNewThreadStaysAlive();
  }

  @Test
  void engineThreadsThatComeAndGoLeaveNoThreadAliveAndAreNamedInTheAttachOnceBuild()
      throws InterruptedException {
    AtomicReference<String> seenBy = new AtomicReference<>();
    proxy.setListener(new MediaEventListener() {
      @Override
      public void onMsgCallBack(int code) {
        seenBy.set(Thread.currentThread().getName());
      }
    });
    // Without the VM the substitute leaves its threads as they end: what the bridge attached
    // and left attached is the bridge's to detach.
    EngineProbe.setJavaVm(false);
    for (int round = 0; round < 20; ++round) {
      EngineProbe.burst(4, 25, EngineProbe.KIND_ALL, round);
      EngineProbe.threadSequence("CcjPpk", NEW_THREAD);
    }
    assertEquals(EngineProbe.OK, EngineProbe.fireMsg(1, NEW_THREAD));
    EngineProbe.setJavaVm(true);
    assertEquals(ATTACH_ONCE, seenBy.get().startsWith("qvsdk-engine-"), seenBy.get());
    assertNoNewThreadStaysAlive();
    assertEquals(List.of(), uncaught);
  }
}
