package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.CALLER_THREAD;
import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static com.qvsdk.test.EngineProbe.OK;
import static com.qvsdk.test.TimedDynamicTest.dynamicTest;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.mobile.util.SdkEnvironment;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.function.IntUnaryOperator;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * Every kind of upcall the engine makes, from a fresh unattached native thread and from the Java
 * thread that called into the engine: Java receives it with its arguments, the engine gets Java's
 * answer, the native thread ends detached and the Java thread keeps running attached. After the
 * release only the settings upcalls reach Java. (Many threads at once: UpcallConcurrencyTest.)
 */
class UpcallsTest extends BridgeTest {
  /** Result of an event fire that returns nothing to the engine. */
  private static final int NO_RESULT = Integer.MIN_VALUE;

  private final QVMediaJniProxy proxy = new QVMediaJniProxy();
  private final EventRecorder recorder = new EventRecorder();

  /**
   * One upcall: how the engine fires it (given where; returns its answer or NO_RESULT after
   * checking the status), what Java records, and what the engine must get back.
   */
  private record Upcall(String name, IntUnaryOperator fire, List<String> java, int result) {}

  private static IntUnaryOperator event(IntUnaryOperator fire) {
    return where -> {
      assertEquals(OK, fire.applyAsInt(where));
      return NO_RESULT;
    };
  }

  private static final List<Upcall> UPCALLS = List.of(
      new Upcall("msg", event(where -> EngineProbe.fireMsg(-5, where)),
          List.of("onMsgCallBack(-5)"), NO_RESULT),
      new Upcall("callConfig",
          event(where -> EngineProbe.fireCallConfig(new int[] {1, 2}, new int[] {-3, 4}, 2, where)),
          List.of("onCallConfig([1, 2],[-3, 4])"), NO_RESULT),
      new Upcall("callConfigEmpty",
          event(where -> EngineProbe.fireCallConfig(new int[0], new int[0], 0, where)),
          List.of("onCallConfig([],[])"), NO_RESULT),
      new Upcall("mediaParams",
          event(where -> EngineProbe.fireMediaParams(new int[] {10, 11, 12},
              new int[] {20, 21, 22}, 3, where)),
          List.of("onMediaParams([10, 11, 12],[20, 21, 22])"), NO_RESULT),
      new Upcall("speakerChange",
          event(where -> EngineProbe.fireSpeakerChange(new int[] {9, 8, 7}, 3, where)),
          List.of("onSpeakerChange([9, 8, 7],3)"), NO_RESULT),
      new Upcall("speakerChangeEmpty",
          event(where -> EngineProbe.fireSpeakerChange(new int[0], 0, where)),
          List.of("onSpeakerChange([],0)"), NO_RESULT),
      new Upcall("localSpeakChange", event(where -> EngineProbe.fireLocalSpeakChange(1, where)),
          List.of("onLocalSpeakChange(1)"), NO_RESULT),
      new Upcall("localSpeakVol", event(where -> EngineProbe.fireLocalSpeakVol(-3, where)),
          List.of("onLocalSpeakVol(-3)"), NO_RESULT),
      new Upcall("callerFeeUseout",
          event(where -> EngineProbe.fireCallerFeeUseout(11, -12, where)),
          List.of("onCallerFeeUseoutCallBack(11,-12)"), NO_RESULT),
      new Upcall("statEvent", event(where -> EngineProbe.fireStatEvent(42, 0.5f, where)),
          List.of("onStatEvent(42,0.5)"), NO_RESULT),
      new Upcall("getIntParam", where -> EngineProbe.getIntParam(5, 0, where),
          List.of("getIntParamFromJava(5,0)=-7"), -7),
      new Upcall("getIntParamNotStored", where -> EngineProbe.getIntParam(6, 42, where),
          List.of("getIntParamFromJava(6,42)=42"), 42),
      new Upcall("setIntParam", where -> EngineProbe.setIntParam(8, -9, where),
          List.of("setIntParamToJava(8,-9)=0"), 0),
      new Upcall("threadPriority", where -> EngineProbe.threadPriority(-8, where) ? 1 : 0,
          List.of("setThreadPriority(-8)=true"), 1),
      new Upcall("localNetworkType",
          where -> EngineProbe.statProvider(EngineProbe.STAT_LOCAL_NETWORK_TYPE, where),
          List.of(), 0),
      new Upcall("remoteNetworkType",
          where -> EngineProbe.statProvider(EngineProbe.STAT_REMOTE_NETWORK_TYPE, where),
          List.of(), 3),
      new Upcall("usedMemory",
          where -> EngineProbe.statProvider(EngineProbe.STAT_USED_MEMORY, where),
          List.of("getMemoryUsage()=-20"), -20),
      new Upcall("cpuUsage", where -> EngineProbe.statProvider(EngineProbe.STAT_CPU_USAGE, where),
          List.of("getCPUUsage()=-33"), -33),
      new Upcall("ringtoneCompletion", event(EngineProbe::fireRingtoneCompletion),
          List.of("onRingtoneCompletion()"), NO_RESULT),
      new Upcall("karaokeStart", event(where -> EngineProbe.fireKaraokeStart(4, where)),
          List.of("onKaraokePlayerStart(4)"), NO_RESULT),
      new Upcall("karaokeStop", event(where -> EngineProbe.fireKaraokeStop(2, where)),
          List.of("onKaraokePlayerStop(2)"), NO_RESULT));

  @BeforeEach
  void createInstanceWithListeners() {
    IntParamLog.clear();
    IntParamLog.preset(5, -7);
    SdkEnvironment.localNetType = 0; // a real value, not the bridge's fallback 5
    SdkEnvironment.remoteNetType = 3;
    proxy.setListener(recorder);
    proxy.setMemoryUsage(-20);
    proxy.setCpuUsage(-33);
    proxy.setThreadPriorityAnswer(true);
    proxy.qvmedia_createSdkIns();
    proxy.qvmedia_play_ringtone(new byte[] {1, 2, 3}, false);
    proxy.qvmedia_start_karaoke("/sdcard/song.mp3");
  }

  @AfterEach
  void releaseInstance() {
    proxy.qvmedia_releaseSdkIns();
    assertNull(proxy.takeListenerFailure());
  }

  /** What Java saw of the upcalls since the last clear: proxy events, then AudioParams calls. */
  private List<String> javaSide() {
    List<String> seen = new ArrayList<>(recorder.events());
    seen.addAll(IntParamLog.calls());
    return seen;
  }

  /** The threads of what {@link #javaSide()} lists, in its order; {@code calls} of them. */
  private List<String> javaThreads(int calls) {
    List<String> threads = new ArrayList<>(recorder.threads());
    threads.addAll(IntParamLog.threads());
    assertEquals(calls, threads.size(), "a thread for every Java call");
    return threads;
  }

  private void clearJavaSide() {
    recorder.clear();
    IntParamLog.clear();
    IntParamLog.preset(5, -7);
  }

  @TestFactory
  Stream<DynamicTest> fromAFreshNativeThreadEachUpcallArrivesAndTheThreadEndsDetached() {
    return UPCALLS.stream().map(upcall -> dynamicTest(upcall.name(), () -> {
      String self = Thread.currentThread().getName();
      clearJavaSide();
      assertEquals(upcall.result(), upcall.fire().applyAsInt(NEW_THREAD));
      assertEquals(upcall.java(), javaSide());
      assertEquals(0, EngineProbe.lastThreadWasAttachedAfter(), "thread left attached");
      for (String thread : javaThreads(upcall.java().size())) {
        assertNotEquals(self, thread, "ran on the Java thread");
      }
    }));
  }

  @TestFactory
  Stream<DynamicTest> onTheJavaThreadEachUpcallArrivesOnThatThreadWhichStaysAttached() {
    return UPCALLS.stream().map(upcall -> dynamicTest(upcall.name(), () -> {
      String self = Thread.currentThread().getName();
      clearJavaSide();
      assertEquals(upcall.result(), upcall.fire().applyAsInt(CALLER_THREAD));
      // A second upcall on the same thread still finds it attached and usable.
      assertEquals(upcall.result(), upcall.fire().applyAsInt(CALLER_THREAD));
      List<String> twice = new ArrayList<>(upcall.java());
      twice.addAll(upcall.java());
      assertEquals(twice, javaSide());
      for (String thread : javaThreads(twice.size())) {
        assertEquals(self, thread);
      }
    }));
  }

  /** The engine's own events: it may still fire them after the instance is released. */
  private static boolean isEngineEvent(Upcall upcall) {
    return upcall.result() == NO_RESULT && !LISTENER_UPCALLS.contains(upcall.name());
  }

  /** Upcalls of the listeners that an instance hands the engine. */
  private static final Set<String> LISTENER_UPCALLS =
      Set.of("ringtoneCompletion", "karaokeStart", "karaokeStop");

  @Test
  void javaAnswersReachTheEngineAsGiven() {
    proxy.setThreadPriorityAnswer(false);
    assertFalse(EngineProbe.threadPriority(-19, NEW_THREAD));
    assertEquals(0, EngineProbe.setIntParam(8, 9, NEW_THREAD));
    assertEquals(Integer.valueOf(9), IntParamLog.stored(8));
    assertEquals(9, EngineProbe.getIntParam(8, 0, NEW_THREAD));
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter());
  }

  @Test
  void withoutAnInstanceTheAudioParamsUpcallsStillReachJava() {
    proxy.qvmedia_releaseSdkIns();
    clearJavaSide();

    assertEquals(-7, EngineProbe.getIntParam(5, 0, NEW_THREAD));
    assertEquals(0, EngineProbe.setIntParam(6, -1, NEW_THREAD));
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter());
    assertEquals(List.of("getIntParamFromJava(5,0)=-7", "setIntParamToJava(6,-1)=0"), javaSide());
    // The proxy's own upcalls find no receiver: no Java call, the defaults. The statistics
    // provider and the listeners, which the engine may still hold after a release, are fired
    // then by UpcallLifetimeTest.
    for (Upcall upcall : UPCALLS) {
      if (isEngineEvent(upcall)) {
        upcall.fire().applyAsInt(NEW_THREAD);
        assertEquals(0, EngineProbe.lastThreadWasAttachedAfter(), upcall.name());
      }
    }
    assertFalse(EngineProbe.threadPriority(1, NEW_THREAD));
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter());
    assertEquals(List.of(), recorder.events());
  }
}
