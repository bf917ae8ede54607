package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.CALLER_THREAD;
import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static com.qvsdk.test.EngineProbe.OK;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.mediasdk.MediaEventListener;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.mobile.util.SdkEnvironment;
import java.util.ArrayList;
import java.util.List;
import java.util.Queue;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Engine threads against create and release: no upcall, provider query or listener call reaches
 * a deleted reference or a freed object (the VM runs with -Xcheck:jni, which ends it on a bad
 * reference, and the harness fails on any JNI warning), no engine thread stays attached and no
 * java.lang.Thread of an ended engine thread stays alive, and a release never waits for an
 * upcall, not even one that waits for the releasing thread.
 *
 * <p>Every loop is bounded by a count, so the test stops by itself on any machine.
 */
class UpcallLifetimeTest {
  /** Create ... release cycles: at least this many, on while engine threads fire, at most MAX. */
  private static final int CYCLES = 2_000;
  private static final int MAX_CYCLES = 6_000;
  private static final int BURST_THREADS = 6;
  private static final int EVENTS_PER_BURST_THREAD = 300;
  private static final int UNOBSERVED_EVENTS_PER_THREAD = 30;
  private static final int ATTACHED_THREADS = 2;
  private static final int ATTACHED_ROUNDS = 100;

  private static final int LOCAL_NET_TYPE = 2;
  private static final int REMOTE_NET_TYPE = 4;
  private static final int MEMORY = 1234;

  private final QVMediaJniProxy[] proxies = {new QVMediaJniProxy(), new QVMediaJniProxy()};
  private final AtomicInteger delivered = new AtomicInteger();
  private long threadMark;

  @BeforeAll
  static void loadLibraries() {
    BridgeLibraries.load();
  }

  @BeforeEach
  void prepare() {
    threadMark = AudioThreads.mark();
    EngineProbe.reset();
    EngineProbe.journalEnable(false);
    SdkEnvironment.localNetType = LOCAL_NET_TYPE;
    SdkEnvironment.remoteNetType = REMOTE_NET_TYPE;
    MediaEventListener counting = new MediaEventListener() {
      @Override
      public void onMsgCallBack(int code) {
        delivered.incrementAndGet();
      }

      @Override
      public void onKaraokePlayerStop(int reason) {
        delivered.incrementAndGet();
      }
    };
    for (QVMediaJniProxy proxy : proxies) {
      proxy.setListener(counting);
      proxy.setMemoryUsage(MEMORY);
    }
  }

  /** Every engine thread of the test has ended by now: so has its java.lang.Thread. */
  @AfterEach
  void releaseAll() throws InterruptedException {
    for (QVMediaJniProxy proxy : proxies) {
      proxy.qvmedia_releaseSdkIns();
      assertNull(proxy.takeListenerFailure());
    }
    AttachedThreads.assertNoneAliveSince(threadMark);
  }

  /** Every upcall, provider query and listener call once, on the calling (attached) thread. */
  private static void fireEveryKind(int round, Queue<String> wrong) {
    int[] a = {round, round + 1};
    int[] b = {-round, -round - 1};
    EngineProbe.fireMsg(round, CALLER_THREAD);
    EngineProbe.fireCallConfig(a, b, 2, CALLER_THREAD);
    EngineProbe.fireMediaParams(a, b, 2, CALLER_THREAD);
    EngineProbe.fireSpeakerChange(a, 2, CALLER_THREAD);
    EngineProbe.fireLocalSpeakChange(round, CALLER_THREAD);
    EngineProbe.fireLocalSpeakVol(round, CALLER_THREAD);
    EngineProbe.fireCallerFeeUseout(round, 1, CALLER_THREAD);
    EngineProbe.fireStatEvent(round, 0.5f, CALLER_THREAD);
    EngineProbe.getIntParam(round, 1, CALLER_THREAD);
    EngineProbe.setIntParam(round, 1, CALLER_THREAD);
    EngineProbe.threadPriority(round, CALLER_THREAD);
    expect(wrong, "local network type",
        EngineProbe.statProvider(EngineProbe.STAT_LOCAL_NETWORK_TYPE, CALLER_THREAD),
        LOCAL_NET_TYPE, LOCAL_NET_TYPE);
    expect(wrong, "remote network type",
        EngineProbe.statProvider(EngineProbe.STAT_REMOTE_NETWORK_TYPE, CALLER_THREAD),
        REMOTE_NET_TYPE, REMOTE_NET_TYPE);
    // With a receiver Java answers, without one the default 0.
    expect(wrong, "memory", EngineProbe.statProvider(EngineProbe.STAT_USED_MEMORY, CALLER_THREAD),
        MEMORY, 0);
    EngineProbe.fireRingtoneCompletion(CALLER_THREAD);
    EngineProbe.fireKaraokeStart(round, CALLER_THREAD);
    EngineProbe.fireKaraokeStop(round, CALLER_THREAD);
  }

  private static void expect(Queue<String> wrong, String what, int got, int live, int released) {
    if (got != live && got != released) {
      wrong.add(what + ": got " + got);
    }
  }

  @Test
  void engineThreadsAgainstCreateAndReleaseUseNothingThatIsGone() throws Exception {
    Object oneLiveInstance = new Object(); // the Java side keeps one live instance at a time
    AtomicInteger cycles = new AtomicInteger();
    AtomicInteger enginesFiring = new AtomicInteger(ATTACHED_THREADS + 1);
    Queue<String> wrong = new ConcurrentLinkedQueue<>();
    List<Thread> threads = new ArrayList<>();
    for (int side = 0; side < 2; ++side) {
      int first = side;
      threads.add(new Thread(() -> {
        while (true) {
          synchronized (oneLiveInstance) {
            int cycle = cycles.get();
            if (cycle >= MAX_CYCLES || (cycle >= CYCLES && enginesFiring.get() == 0)) {
              return;
            }
            cycles.set(cycle + 1);
            QVMediaJniProxy proxy = proxies[(cycle + first) % 2];
            proxy.qvmedia_createSdkIns();
            proxy.qvmedia_play_ringtone(new byte[] {1}, false);
            proxy.qvmedia_start_karaoke("/sdcard/k.mp3");
            proxy.qvmedia_get_rtt();
            proxy.qvmedia_releaseSdkIns();
          }
        }
      }, "create-release-" + side));
    }
    for (int t = 0; t < ATTACHED_THREADS; ++t) {
      threads.add(new Thread(() -> {
        for (int round = 0; round < ATTACHED_ROUNDS; ++round) {
          fireEveryKind(round, wrong);
        }
        enginesFiring.decrementAndGet();
      }, "attached-engine-" + t));
    }
    threads.forEach(Thread::start);
    EngineProbe.Burst burst = EngineProbe.burst(
        BURST_THREADS, EVENTS_PER_BURST_THREAD, EngineProbe.KIND_EVERYTHING, 1);
    enginesFiring.decrementAndGet();
    for (Thread thread : threads) {
      Threads.join(thread);
    }

    assertEquals(BURST_THREADS * EVENTS_PER_BURST_THREAD, burst.fired);
    assertEquals(EngineProbe.ATTACHED_AFTER_AN_UPCALL * BURST_THREADS, burst.attachedAfter,
        "burst threads left attached");
    assertEquals(List.of(), new ArrayList<>(wrong));
    assertTrue(cycles.get() >= CYCLES && cycles.get() <= MAX_CYCLES, "cycles: " + cycles.get());
    assertTrue(delivered.get() > 0, "no upcall reached Java");
  }

  /**
   * Engine threads that come and go with nobody but the bridge to detach them: the substitute,
   * which otherwise detaches each of its threads at its end, forgets the VM. The check after
   * each test then finds any of them left attached, in the build that detaches after each upcall
   * as in the one that attaches each engine thread once.
   */
  @Test
  void engineThreadsThatEndLeaveNoJavaThreadBehind() {
    QVMediaJniProxy proxy = proxies[0];
    proxy.qvmedia_createSdkIns();
    proxy.qvmedia_play_ringtone(new byte[] {1}, false);
    proxy.qvmedia_start_karaoke("/sdcard/k.mp3");
    EngineProbe.setJavaVm(false);
    EngineProbe.Burst burst;
    try {
      burst = EngineProbe.burst(BURST_THREADS, UNOBSERVED_EVENTS_PER_THREAD,
          EngineProbe.KIND_EVERYTHING, 2);
    } finally {
      EngineProbe.setJavaVm(true);
    }
    assertEquals(BURST_THREADS * UNOBSERVED_EVENTS_PER_THREAD, burst.fired);
    assertTrue(delivered.get() > 0, "no upcall reached Java");
  }

  @Test
  void aListenerMayReleaseFromInsideTheUpcall() {
    QVMediaJniProxy proxy = proxies[0];
    proxy.setListener(new MediaEventListener() {
      @Override
      public void onMsgCallBack(int code) {
        proxy.qvmedia_releaseSdkIns();
        delivered.incrementAndGet();
      }
    });
    proxy.qvmedia_createSdkIns();
    assertEquals(OK, EngineProbe.fireMsg(7, NEW_THREAD));
    assertEquals(1, delivered.get());
    assertEquals(0, proxy.getNativeMediaSdkHelper());
    assertEquals(EngineProbe.ATTACHED_AFTER_AN_UPCALL, EngineProbe.lastThreadWasAttachedAfter());
    // Nothing is left to reach: a later event is dropped.
    assertEquals(OK, EngineProbe.fireMsg(8, NEW_THREAD));
    assertEquals(1, delivered.get());
  }

  @Test
  void releaseHoldingAMonitorTheUpcallWaitsForReturns() throws Exception {
    Object monitor = new Object();
    CountDownLatch entered = new CountDownLatch(1);
    QVMediaJniProxy proxy = proxies[0];
    proxy.setListener(new MediaEventListener() {
      @Override
      public void onMsgCallBack(int code) {
        entered.countDown();
        synchronized (monitor) {
          delivered.incrementAndGet();
        }
      }
    });
    proxy.qvmedia_createSdkIns();
    Thread engine = new Thread(() -> EngineProbe.fireMsg(7, NEW_THREAD), "engine-event");
    synchronized (monitor) {
      engine.start();
      assertTrue(entered.await(EngineProbe.WAIT_MILLIS, TimeUnit.MILLISECONDS));
      // The upcall waits for this monitor inside its Java method.
      proxy.qvmedia_releaseSdkIns();
    }
    Threads.join(engine);
    assertEquals(1, delivered.get());
    assertEquals(EngineProbe.ATTACHED_AFTER_AN_UPCALL, EngineProbe.lastThreadWasAttachedAfter());
  }
}
