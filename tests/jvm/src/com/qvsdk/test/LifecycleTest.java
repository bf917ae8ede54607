package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.mobile.util.SdkEnvironment;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Creating, starting, stopping and releasing an engine instance from a proxy object. */
class LifecycleTest extends BridgeTest {
  /** The sixteen per-instance registrations, in the order the engine must receive them. */
  private static final List<String> REGISTRATIONS =
      List.of("qvmediasdk_set_msg_callback", "qvmediasdk_set_call_config_callback",
          "qvmediasdk_set_media_params_callback", "qvmediasdk_set_speaker_change_callback",
          "qvmediasdk_set_local_speak_change_callback", "qvmediasdk_set_stat_event_listener",
          "qvmediasdk_set_local_speak_vol_callback", "qvmediasdk_set_caller_fee_useout_callback",
          "qvmediasdk_setCallback_AudioParams_getIntParamFromJava",
          "qvmediasdk_setCallback_AudioParams_setIntParamToJava",
          "qvmediasdk_set_start_audio_cap_thread_cb", "qvmediasdk_set_stop_audio_cap_thread_cb",
          "qvmediasdk_set_join_audio_cap_thread_cb", "qvmediasdk_set_start_audio_play_thread_cb",
          "qvmediasdk_set_stop_audio_play_thread_cb", "qvmediasdk_set_join_audio_play_thread_cb");

  private final List<QVMediaJniProxy> created = new ArrayList<>();

  @BeforeEach
  void noDebugOutputDir() {
    SdkEnvironment.debugOutputDir = null;
  }

  @AfterEach
  void releaseInstances() {
    // The bridge serves one instance at a time; leave none behind for the next test.
    for (QVMediaJniProxy proxy : created) {
      proxy.qvmedia_releaseSdkIns();
    }
  }

  private QVMediaJniProxy newProxy() {
    QVMediaJniProxy proxy = new QVMediaJniProxy();
    created.add(proxy);
    return proxy;
  }

  /** The expected journal of a create whose engine handle prints as {@code handle}. */
  private static List<String> createJournal(String debugDir, String handle) {
    List<String> entries =
        new ArrayList<>(List.of("qvmediasdk_set_debug_output_dir(" + debugDir + ")",
            "qvmediasdk_set_set_thread_priority_cb(fn)", "qvmediasdk_set_misc_stat_provider(obj)",
            "qvmediasdk_createSdkIns(&0)"));
    for (String registration : REGISTRATIONS) {
      entries.add(registration + "(" + handle + ",fn)");
    }
    return entries;
  }

  @Test
  void createRegistersEverythingThenStartStopAndReleaseUseTheInstance() {
    SdkEnvironment.debugOutputDir = "/sdcard/qv/debug";
    EngineProbe.scriptResult("qvmediasdk_start", 17);
    EngineProbe.scriptResult("qvmediasdk_stop", -3);
    QVMediaJniProxy proxy = newProxy();
    assertEquals(0, proxy.getNativeMediaHandler());
    assertEquals(0, proxy.getNativeMediaSdkHelper());

    proxy.qvmedia_createSdkIns();

    assertEquals(createJournal("\"/sdcard/qv/debug\"", "H1"), EngineProbe.journal());
    assertEquals(EngineProbe.instanceHandle(1), proxy.getNativeMediaHandler());
    assertNotEquals(0, proxy.getNativeMediaHandler());
    assertNotEquals(0, proxy.getNativeMediaSdkHelper());
    assertEquals(1, EngineProbe.liveInstances());

    EngineProbe.clearJournal();
    assertEquals(17, proxy.qvmedia_start());
    assertEquals(-3, proxy.qvmedia_stop());
    proxy.qvmedia_releaseSdkIns();

    assertEquals(
        List.of("qvmediasdk_start(H1)", "qvmediasdk_stop(H1)", "qvmediasdk_releaseSdkIns(&H1)"),
        EngineProbe.journal());
    assertEquals(0, proxy.getNativeMediaHandler());
    assertEquals(0, proxy.getNativeMediaSdkHelper());
    assertEquals(0, EngineProbe.liveInstances());
  }

  @Test
  void withoutAnInstanceStartAndStopReturnZeroAndCallNothing() {
    EngineProbe.scriptResult("qvmediasdk_start", 17);
    EngineProbe.scriptResult("qvmediasdk_stop", 17);
    QVMediaJniProxy neverCreated = newProxy();
    QVMediaJniProxy released = newProxy();
    released.qvmedia_createSdkIns();
    released.qvmedia_releaseSdkIns();
    EngineProbe.clearJournal();

    for (QVMediaJniProxy proxy : List.of(neverCreated, released)) {
      assertEquals(0, proxy.qvmedia_start());
      assertEquals(0, proxy.qvmedia_stop());
    }
    assertEquals(List.of(), EngineProbe.journal());
  }

  @Test
  void releasingTwiceOrWithoutCreateChangesNothing() {
    QVMediaJniProxy neverCreated = newProxy();
    neverCreated.qvmedia_releaseSdkIns();
    QVMediaJniProxy proxy = newProxy();
    proxy.qvmedia_createSdkIns();
    proxy.qvmedia_releaseSdkIns();
    EngineProbe.clearJournal();

    proxy.qvmedia_releaseSdkIns();
    neverCreated.qvmedia_releaseSdkIns();

    assertEquals(List.of(), EngineProbe.journal());
    assertEquals(0, proxy.getNativeMediaHandler());
    assertEquals(0, proxy.getNativeMediaSdkHelper());
  }

  @Test
  void aNullEngineHandleGivesAnInstanceWithoutEngine() {
    EngineProbe.scriptCreateNull(true);
    EngineProbe.scriptResult("qvmediasdk_start", 17);
    QVMediaJniProxy proxy = newProxy();

    proxy.qvmedia_createSdkIns();

    // The registrations are still made, with the null handle.
    assertEquals(createJournal("null", "0"), EngineProbe.journal());
    assertEquals(0, proxy.getNativeMediaHandler());
    assertNotEquals(0, proxy.getNativeMediaSdkHelper());

    EngineProbe.clearJournal();
    assertEquals(0, proxy.qvmedia_start());
    proxy.qvmedia_releaseSdkIns();
    assertEquals(List.of(), EngineProbe.journal(), "no engine call, release included");
    assertEquals(0, proxy.getNativeMediaSdkHelper());
  }

  @ParameterizedTest(name = "debugOutputDir {0} reaches the engine as {1}")
  @CsvSource(value = {"NULL, null", "'', \"\"", "/data/x, \"/data/x\"", "débogage, \"débogage\""},
      nullValues = "NULL")
  void
  theDebugOutputDirectoryIsReadOnEveryCreate(String dir, String journaled) {
    SdkEnvironment.debugOutputDir = dir;
    QVMediaJniProxy proxy = newProxy();

    proxy.qvmedia_createSdkIns();

    assertEquals(
        "qvmediasdk_set_debug_output_dir(" + journaled + ")", EngineProbe.journal().get(0));
  }
}
