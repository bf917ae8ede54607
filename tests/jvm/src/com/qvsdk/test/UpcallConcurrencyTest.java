package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static com.qvsdk.test.EngineProbe.OK;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.mobile.util.SdkEnvironment;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Queue;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Many unattached engine threads making upcalls at once while Java threads call natives of the
 * same instance: every event reaches Java exactly once with its arguments, and every engine
 * thread ends detached.
 */
class UpcallConcurrencyTest extends BridgeTest {
  private static final int BURST_THREADS = 16;
  private static final int EVENTS_PER_BURST_THREAD = 700;
  private static final int BURST_SEED = 3;
  private static final int NATIVE_CALLERS = 3;
  private static final int PROVIDER_OPS = 280;

  private static final int RTT = 42;
  private static final int LOCAL_NET_TYPE = 2;
  private static final int REMOTE_NET_TYPE = 4;
  private static final int MEMORY = 1234;
  private static final int CPU = 56;

  private final QVMediaJniProxy proxy = new QVMediaJniProxy();
  private final EventRecorder recorder = new EventRecorder();

  @BeforeEach
  void createInstance() {
    EngineProbe.journalEnable(false); // thousands of events, no engine calls worth keeping
    EngineProbe.scriptResult("qvmediasdk_get_rtt", RTT);
    EngineProbe.scriptResult("qvmediasdk_is_in_p2p_mode", 1);
    IntParamLog.clear();
    SdkEnvironment.localNetType = LOCAL_NET_TYPE;
    SdkEnvironment.remoteNetType = REMOTE_NET_TYPE;
    proxy.setListener(recorder);
    proxy.setMemoryUsage(MEMORY);
    proxy.setCpuUsage(CPU);
    proxy.setThreadPriorityAnswer(true);
    proxy.qvmedia_createSdkIns();
    proxy.qvmedia_play_ringtone(new byte[] {1}, false);
    proxy.qvmedia_start_karaoke("/sdcard/k.mp3");
  }

  @AfterEach
  void releaseInstance() {
    proxy.qvmedia_releaseSdkIns();
    assertNull(proxy.takeListenerFailure());
  }

  private static String ints(int first, int count, int sign) {
    int[] values = new int[count];
    for (int j = 0; j < count; ++j) {
      values[j] = sign * (first + j);
    }
    return Arrays.toString(values);
  }

  /** What Java records for event i of burst thread t (all kinds, as the probe's header derives). */
  private static String burstEvent(int t, int i) {
    int id = t * 65536 + i;
    int count = 1 + id % 3;
    switch ((t + i + BURST_SEED) % 11) {
      case 0:
        return "onMsgCallBack(" + id + ")";
      case 1:
        return "onCallConfig(" + ints(id, count, 1) + "," + ints(id, count, -1) + ")";
      case 2:
        return "onMediaParams(" + ints(id, count, 1) + "," + ints(id, count, -1) + ")";
      case 3:
        return "onSpeakerChange(" + ints(id, count, 1) + "," + count + ")";
      case 4:
        return "onLocalSpeakChange(" + id + ")";
      case 5:
        return "onLocalSpeakVol(" + id + ")";
      case 6:
        return "onCallerFeeUseoutCallBack(" + id + "," + t + ")";
      case 7:
        return "onStatEvent(" + id + "," + (float) i + ")";
      case 8:
        // No key is ever set before it is read: Java answers the fallback t.
        return "getIntParamFromJava(" + id + "," + t + ")=" + t;
      case 9:
        return "setIntParamToJava(" + id + "," + t + ")=0";
      default:
        return "setThreadPriority(" + id + ")=true";
    }
  }

  /**
   * Operation k of the statistics provider or a listener on a fresh native thread; returns what
   * Java records ("" for nothing) and notes a wrong answer or a thread left attached.
   */
  private static String providerOperation(int k, Queue<String> wrong) {
    int value = 700_000 + k;
    String recorded;
    switch (k % 7) {
      case 0:
        expect(wrong, "local network type",
            EngineProbe.statProvider(EngineProbe.STAT_LOCAL_NETWORK_TYPE, NEW_THREAD),
            LOCAL_NET_TYPE);
        recorded = "";
        break;
      case 1:
        expect(wrong, "remote network type",
            EngineProbe.statProvider(EngineProbe.STAT_REMOTE_NETWORK_TYPE, NEW_THREAD),
            REMOTE_NET_TYPE);
        recorded = "";
        break;
      case 2:
        expect(wrong, "memory", EngineProbe.statProvider(EngineProbe.STAT_USED_MEMORY, NEW_THREAD),
            MEMORY);
        recorded = "getMemoryUsage()=" + MEMORY;
        break;
      case 3:
        expect(wrong, "cpu", EngineProbe.statProvider(EngineProbe.STAT_CPU_USAGE, NEW_THREAD), CPU);
        recorded = "getCPUUsage()=" + CPU;
        break;
      case 4:
        expect(wrong, "ringtone", EngineProbe.fireRingtoneCompletion(NEW_THREAD), OK);
        recorded = "onRingtoneCompletion()";
        break;
      case 5:
        expect(wrong, "karaoke start", EngineProbe.fireKaraokeStart(value, NEW_THREAD), OK);
        recorded = "onKaraokePlayerStart(" + value + ")";
        break;
      default:
        expect(wrong, "karaoke stop", EngineProbe.fireKaraokeStop(value, NEW_THREAD), OK);
        recorded = "onKaraokePlayerStop(" + value + ")";
        break;
    }
    // Only this thread fires on new threads, so the last fire is its own.
    expect(wrong, "attached after op " + k, EngineProbe.lastThreadWasAttachedAfter(),
        EngineProbe.ATTACHED_AFTER_AN_UPCALL);
    return recorded;
  }

  private static void expect(Queue<String> wrong, String what, int got, int want) {
    if (got != want) {
      wrong.add(what + ": got " + got + ", want " + want);
    }
  }

  /** A Java thread calling scalar natives of the instance until told to stop. */
  private Thread nativeCaller(
      AtomicBoolean stop, CountDownLatch running, AtomicInteger rounds, Queue<String> wrong) {
    return new Thread(() -> {
      running.countDown();
      do {
        expect(wrong, "rtt", proxy.qvmedia_get_rtt(), RTT);
        expect(wrong, "p2p", proxy.qvmedia_is_in_p2p_mode() ? 1 : 0, 1);
        expect(wrong, "version code", proxy.qvmedia_get_version_code(), 1);
        rounds.incrementAndGet();
      } while (!stop.get());
    }, "native-caller");
  }

  private static void assertSameMultiset(List<String> want, List<String> got) {
    List<String> sortedWant = new ArrayList<>(want);
    List<String> sortedGot = new ArrayList<>(got);
    Collections.sort(sortedWant);
    Collections.sort(sortedGot);
    assertEquals(sortedWant.size(), sortedGot.size(), "number of upcalls that reached Java");
    for (int i = 0; i < sortedWant.size(); ++i) {
      if (!sortedWant.get(i).equals(sortedGot.get(i))) {
        fail("first difference: want " + sortedWant.get(i) + ", got " + sortedGot.get(i));
      }
    }
  }

  @Test
  void everyEventArrivesExactlyOnceAndNoEngineThreadStaysAttached() throws Exception {
    AtomicBoolean stop = new AtomicBoolean();
    CountDownLatch running = new CountDownLatch(NATIVE_CALLERS);
    AtomicInteger rounds = new AtomicInteger();
    Queue<String> wrong = new ConcurrentLinkedQueue<>();
    List<Thread> callers = new ArrayList<>();
    for (int c = 0; c < NATIVE_CALLERS; ++c) {
      callers.add(nativeCaller(stop, running, rounds, wrong));
    }
    callers.forEach(Thread::start);
    assertTrue(running.await(EngineProbe.WAIT_MILLIS, TimeUnit.MILLISECONDS));

    List<String> providerRecorded = Collections.synchronizedList(new ArrayList<>());
    Thread provider = new Thread(() -> {
      for (int k = 0; k < PROVIDER_OPS; ++k) {
        String recorded = providerOperation(k, wrong);
        if (!recorded.isEmpty()) {
          providerRecorded.add(recorded);
        }
      }
    }, "provider-ops");
    provider.start();

    EngineProbe.Burst burst =
        EngineProbe.burst(BURST_THREADS, EVENTS_PER_BURST_THREAD, EngineProbe.KIND_ALL, BURST_SEED);
    Threads.join(provider);
    stop.set(true);
    for (Thread caller : callers) {
      Threads.join(caller);
    }

    assertEquals(BURST_THREADS * EVENTS_PER_BURST_THREAD, burst.fired);
    assertEquals(EngineProbe.ATTACHED_AFTER_AN_UPCALL * BURST_THREADS, burst.attachedAfter,
        "burst threads left attached");
    assertEquals(List.of(), new ArrayList<>(wrong));
    assertTrue(rounds.get() > 0);

    List<String> want = new ArrayList<>(providerRecorded);
    for (int t = 0; t < BURST_THREADS; ++t) {
      for (int i = 0; i < EVENTS_PER_BURST_THREAD; ++i) {
        want.add(burstEvent(t, i));
      }
    }
    List<String> got = new ArrayList<>(recorder.events());
    got.addAll(IntParamLog.calls());
    assertSameMultiset(want, got);
  }
}
