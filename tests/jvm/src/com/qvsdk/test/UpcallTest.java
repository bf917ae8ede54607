package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.CALLER_THREAD;
import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static com.qvsdk.test.EngineProbe.OK;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.DynamicTest.dynamicTest;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.mobile.util.SdkEnvironment;
import java.util.List;
import java.util.function.IntUnaryOperator;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * Engine events and questions reaching Java from engine threads: unattached native threads are
 * attached for one upcall and detached again; Java threads that call into the engine stay
 * attached.
 */
class UpcallTest {
  private final QVMediaJniProxy proxy = new QVMediaJniProxy();
  private final EventRecorder recorder = new EventRecorder();

  @BeforeAll
  static void loadLibraries() {
    EngineProbe.load();
    QVMediaJniProxy.loadLibrary();
  }

  @BeforeEach
  void createInstance() {
    EngineProbe.reset();
    IntParamLog.clear();
    proxy.setListener(recorder);
    proxy.qvmedia_createSdkIns();
  }

  @AfterEach
  void releaseInstance() {
    proxy.qvmedia_releaseSdkIns();
    assertNull(proxy.takeListenerFailure());
  }

  /** One engine event: how to fire it (given where) and the upcall it must make. */
  private record Event(String expected, IntUnaryOperator fire) {}

  private static final List<Event> EVENTS =
      List.of(new Event("onMsgCallBack(5)", where -> EngineProbe.fireMsg(5, where)),
          new Event("onCallConfig([1, 2],[3, 4])",
              where -> EngineProbe.fireCallConfig(new int[] {1, 2}, new int[] {3, 4}, 2, where)),
          new Event("onMediaParams([],[])",
              where -> EngineProbe.fireMediaParams(new int[0], new int[0], 0, where)),
          new Event("onSpeakerChange([7, -8, 9],3)",
              where -> EngineProbe.fireSpeakerChange(new int[] {7, -8, 9}, 3, where)),
          new Event("onLocalSpeakChange(1)", where -> EngineProbe.fireLocalSpeakChange(1, where)),
          new Event("onLocalSpeakVol(-2)", where -> EngineProbe.fireLocalSpeakVol(-2, where)),
          new Event("onCallerFeeUseoutCallBack(3,4)",
              where -> EngineProbe.fireCallerFeeUseout(3, 4, where)),
          new Event("onStatEvent(7,0.5)", where -> EngineProbe.fireStatEvent(7, 0.5f, where)));

  @TestFactory
  Stream<DynamicTest> eventsFromUnattachedThreadsArriveAndLeaveTheThreadDetached() {
    return EVENTS.stream().map(event -> dynamicTest(event.expected(), () -> {
      recorder.clear();
      assertEquals(OK, event.fire().applyAsInt(NEW_THREAD));
      assertEquals(List.of(event.expected()), recorder.events());
      assertEquals(0, EngineProbe.lastThreadWasAttachedAfter(), "thread left attached");
    }));
  }

  @TestFactory
  Stream<DynamicTest> eventsOnAJavaThreadArriveOnThatThread() {
    return EVENTS.stream().map(event -> dynamicTest(event.expected(), () -> {
      String self = Thread.currentThread().getName();
      recorder.clear();
      assertEquals(OK, event.fire().applyAsInt(CALLER_THREAD));
      assertEquals(List.of(event.expected()), recorder.events());
      assertEquals(List.of(self), recorder.threads());
    }));
  }

  @Test
  void questionsAreAnsweredByJava() {
    IntParamLog.preset(5, -7);
    proxy.setThreadPriorityAnswer(false);
    proxy.setMemoryUsage(-5);
    proxy.setCpuUsage(77);
    SdkEnvironment.localNetType = 0;
    SdkEnvironment.remoteNetType = 3;

    assertEquals(-7, EngineProbe.getIntParam(5, 0, NEW_THREAD));
    assertEquals(42, EngineProbe.getIntParam(6, 42, NEW_THREAD));
    assertEquals(0, EngineProbe.setIntParam(8, 9, NEW_THREAD));
    assertFalse(EngineProbe.threadPriority(-19, NEW_THREAD));
    assertEquals(-5, EngineProbe.statProvider(EngineProbe.STAT_USED_MEMORY, NEW_THREAD));
    assertEquals(77, EngineProbe.statProvider(EngineProbe.STAT_CPU_USAGE, NEW_THREAD));
    // Read from the Java fields, 0 included (5 would be the bridge's fallback).
    assertEquals(0, EngineProbe.statProvider(EngineProbe.STAT_LOCAL_NETWORK_TYPE, NEW_THREAD));
    assertEquals(3, EngineProbe.statProvider(EngineProbe.STAT_REMOTE_NETWORK_TYPE, NEW_THREAD));

    assertEquals(Integer.valueOf(9), IntParamLog.stored(8));
    assertEquals(List.of("getIntParamFromJava(5,0)=-7", "getIntParamFromJava(6,42)=42",
                     "setIntParamToJava(8,9)=0"),
        IntParamLog.calls());
    assertEquals(List.of("setThreadPriority(-19)=false", "getMemoryUsage()=-5", "getCPUUsage()=77"),
        recorder.events());
    proxy.setThreadPriorityAnswer(true);
    assertTrue(EngineProbe.threadPriority(2, NEW_THREAD));
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter());
  }

  @Test
  void listenersReportRingtoneAndKaraokeEvents() {
    proxy.qvmedia_play_ringtone(new byte[] {1, 2, 3}, false);
    proxy.qvmedia_start_karaoke("/sdcard/song.mp3");

    assertEquals(OK, EngineProbe.fireRingtoneCompletion(NEW_THREAD));
    assertEquals(OK, EngineProbe.fireKaraokeStart(3, NEW_THREAD));
    assertEquals(OK, EngineProbe.fireKaraokeStop(2, NEW_THREAD));

    assertEquals(
        List.of("onRingtoneCompletion()", "onKaraokePlayerStart(3)", "onKaraokePlayerStop(2)"),
        recorder.events());
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter());
  }

  @Test
  void afterReleaseEventsReachNoJava() {
    proxy.qvmedia_releaseSdkIns();

    // The engine may still hold the functions registered with the released instance.
    for (Event event : EVENTS) {
      assertEquals(OK, event.fire().applyAsInt(NEW_THREAD));
      assertEquals(0, EngineProbe.lastThreadWasAttachedAfter());
    }
    assertFalse(EngineProbe.threadPriority(1, NEW_THREAD));
    assertEquals(List.of(), recorder.events());
    // The statistics provider and the listeners are gone with the instance: the engine must not
    // call them any more, so they are not fired here.
  }

  @Test
  void aBurstFromManyUnattachedThreadsDeliversEveryUpcallAndLeavesNoneAttached() {
    EngineProbe.Burst burst = EngineProbe.burst(8, 250, EngineProbe.KIND_ALL, 11);

    assertEquals(8 * 250, burst.fired);
    assertEquals(0, burst.attachedAfter, "threads left attached");
    // Every upcall went either to the proxy's listener or to the settings store.
    assertEquals(burst.fired, recorder.events().size() + IntParamLog.calls().size());
  }
}
