package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.DynamicTest.dynamicTest;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.lang.reflect.Method;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * The scalar controls and queries of the proxy, called through their Java declarations: each
 * makes its one engine call only while the object has an instance and returns the engine's
 * answer, else its fixed default; the three process-wide ones work without an instance.
 */
class ScalarNativesTest {
  /** How a native's result relates to its engine function. */
  private enum Shape {
    RESULT, // the engine function's int result
    BOOLEAN, // the engine function's bool result
    LOW_BOUND, // the first output of the range function
    HIGH_BOUND, // the second output of the range function
    PROCESS_WIDE // no handle, called with or without an instance
  }

  private record Row(
      String method, String engineEntry, Object fallback, Shape shape, Object[] args) {
    String engineFunction() {
      return engineEntry.substring(0, engineEntry.indexOf('('));
    }
  }

  private static Row row(
      String method, String entry, Object fallback, Shape shape, Object... args) {
    return new Row(method, entry, fallback, shape, args);
  }

  private static final Shape RESULT = Shape.RESULT;
  private static final Shape BOOLEAN = Shape.BOOLEAN;

  // clang-format off
  private static final List<Row> NATIVES = List.of(
      row("qvmedia_connect", "qvmediasdk_connect(H1)", 0, RESULT),
      row("qvmedia_disconnect", "qvmediasdk_disconnect(H1)", 0, RESULT),
      row("qvmedia_set_conn_number", "qvmediasdk_set_conn_number(H1,7)", 0, RESULT, 7),
      row("qvmedia_start_capture", "qvmediasdk_start_capture(H1)", 0, RESULT),
      row("qvmedia_stop_capture", "qvmediasdk_stop_capture(H1)", 0, RESULT),
      row("qvmedia_stop_karaoke", "qvmediasdk_stop_karaoke(H1)", 0, RESULT),
      row("qvmedia_pause_karaoke", "qvmediasdk_pause_karaoke(H1)", 0, RESULT),
      row("qvmedia_resume_karaoke", "qvmediasdk_resume_karaoke(H1)", 0, RESULT),
      row("qvmedia_get_karaoke_file_duration", "qvmediasdk_get_karaoke_file_duration(H1)", 0, RESULT),
      row("qvmedia_get_karaoke_current_play_position", "qvmediasdk_get_karaoke_current_play_position(H1)", 0, RESULT),
      row("qvmedia_set_karaoke_volume", "qvmediasdk_set_karaoke_volume(H1,61)", 0, RESULT, 61),
      row("qvmedia_get_karaoke_volume", "qvmediasdk_get_karaoke_volume(H1)", 0, RESULT),
      row("qvmedia_set_mic_volume", "qvmediasdk_set_mic_volume(H1,62)", 0, RESULT, 62),
      row("qvmedia_get_mic_volume", "qvmediasdk_get_mic_volume(H1)", 0, RESULT),
      row("qvmedia_get_mic_min_volume", "qvmediasdk_get_mic_volume_range(H1,&0,&0)", 0, Shape.LOW_BOUND),
      row("qvmedia_get_mic_max_volume", "qvmediasdk_get_mic_volume_range(H1,&0,&0)", 0, Shape.HIGH_BOUND),
      row("qvmedia_get_karaoke_min_volume", "qvmediasdk_get_karaoke_volume_range(H1,&0,&0)", 0, Shape.LOW_BOUND),
      row("qvmedia_get_karaoke_max_volume", "qvmediasdk_get_karaoke_volume_range(H1,&0,&0)", 0, Shape.HIGH_BOUND),
      row("qvmedia_set_new_encoder_type", "qvmediasdk_set_new_encoder_type(H1,9)", 0, RESULT, 9),
      row("qvmedia_send_callee_answered", "qvmediasdk_send_callee_answered(H1)", 0, RESULT),
      row("qvmedia_setFixCompactHeader", "qvmediasdk_setFixCompactHeader(1)", 0, Shape.PROCESS_WIDE, true),
      row("qvmedia_get_version_code", "qvmediasdk_get_version_code()", 0, Shape.PROCESS_WIDE),
      row("qvmedia_set_jitter_config", "qvmediasdk_set_jitter_config(H1,1,2,3,4)", 0, RESULT, 1, 2, 3, 4),
      row("qvmedia_switch_to_speaker", "qvmediasdk_switch_to_speaker(H1,1)", 0, RESULT, true),
      row("qvmedia_mute_me", "qvmediasdk_mute_me(H1,1)", 0, RESULT, true),
      row("qvmedia_mute_player", "qvmediasdk_mute_player(H1,0)", 0, RESULT, false),
      row("qvmedia_set_call_accepted", "qvmediasdk_set_call_accepted(H1,1)", 0, RESULT, true),
      row("qvmedia_pause_media", "qvmediasdk_pause_media(H1)", 0, RESULT),
      row("qvmedia_resume_media", "qvmediasdk_resume_media(H1)", 0, RESULT),
      row("qvmedia_enable_peer_alive_check", "qvmediasdk_enable_peer_alive_check(H1,1,15)", 0, RESULT, true, 15),
      row("qvmedia_enable_agc", "qvmediasdk_enable_agc(H1,1)", 0, RESULT, true),
      row("qvmedia_enable_audio_loop", "qvmediasdk_enable_audio_loop(H1,1)", 0, RESULT, true),
      row("qvmedia_enable_mic_test", "qvmediasdk_enable_mic_test(H1,1)", 0, RESULT, true),
      row("qvmedia_set_volume_level", "qvmediasdk_set_volume_level(H1,5)", 0, RESULT, 5),
      row("qvmedia_set_is_caller", "qvmediasdk_set_is_caller(H1,1)", 0, RESULT, true),
      row("qvmedia_set_max_player_count", "qvmediasdk_set_max_player_count(H1,8)", 0, RESULT, 8),
      row("qvmedia_enable_send_double_voice", "qvmediasdk_enable_send_double_voice(H1,1)", 0, RESULT, true),
      row("qvmedia_enable_compact_voice_header", "qvmediasdk_enable_compact_voice_header(H1,1)", 0, RESULT, true),
      row("qvmedia_enable_p2p", "qvmediasdk_enable_p2p(H1,1,0)", 0, RESULT, true, false),
      row("qvmedia_enable_app_rs", "qvmediasdk_enable_app_rs(H1,1)", 0, RESULT, true),
      row("qvmedia_is_rs_enable", "qvmediasdk_is_rs_enable(H1)", false, BOOLEAN),
      row("qvmedia_enable_support_fast_mode", "qvmediasdk_enable_support_fast_mode(H1,1)", 0, RESULT, true),
      row("qvmedia_is_fast_mode_enable", "qvmediasdk_is_fast_mode_enable(H1)", false, BOOLEAN),
      row("qvmedia_get_fast_stat", "qvmediasdk_get_fast_stat(H1,78187493530,-5)", 0, RESULT, 0x123456789AL, -5L),
      row("qvmedia_enable_voip_call", "qvmediasdk_enable_voip_call(H1,1)", 0, RESULT, true),
      row("qvmedia_enable_multiframe_switch", "qvmediasdk_enable_multiframe_switch(H1,1)", 0, RESULT, true),
      row("qvmedia_enable_app_cong_avoid", "qvmediasdk_enable_app_cong_avoid(H1,1)", 0, RESULT, true),
      row("qvmedia_start_audio_status_check", "qvmediasdk_start_audio_status_check(H1)", 0, RESULT),
      row("qvmedia_stop_audio_status_check", "qvmediasdk_stop_audio_status_check(H1)", 0, RESULT),
      row("qvmedia_is_in_p2p_mode", "qvmediasdk_is_in_p2p_mode(H1)", false, BOOLEAN),
      row("qvmedia_get_rtt", "qvmediasdk_get_rtt(H1)", -1, RESULT),
      row("qvmedia_get_rttMs", "qvmediasdk_get_rttMs(H1)", -1, RESULT),
      row("qvmedia_get_rttRs", "qvmediasdk_get_rttRs(H1)", -1, RESULT),
      row("qvmedia_get_bytes_read", "qvmediasdk_get_bytes_read(H1)", -1, RESULT),
      row("qvmedia_get_bytes_write", "qvmediasdk_get_bytes_write(H1)", -1, RESULT),
      row("qvmedia_get_bytes_read_per_second", "qvmediasdk_get_bytes_read_per_second(H1)", -1, RESULT),
      row("qvmedia_get_bytes_write_per_second", "qvmediasdk_get_bytes_write_per_second(H1)", -1, RESULT),
      row("qvmedia_get_total_bytes_read", "qvmediasdk_get_total_bytes_read(H1)", -1, RESULT),
      row("qvmedia_get_total_bytes_write", "qvmediasdk_get_total_bytes_write(H1)", -1, RESULT),
      row("qvmedia_get_play_loss_rate", "qvmediasdk_get_play_loss_rate(H1)", -1, RESULT),
      row("qvmedia_stop_statistics", "qvmediasdk_stop_statistics(H1)", 0, RESULT),
      row("qvmedia_get_voice_broken_time", "qvmediasdk_get_voice_broken_time(H1)", -1, RESULT),
      row("qvmedia_get_voice_broken_count", "qvmediasdk_get_voice_broken_count(H1)", -1, RESULT),
      row("qvmedia_update_peers_network_type", "qvmediasdk_update_peers_network_type(H1,3,4)", 0, RESULT, 3, 4),
      row("qvmedia_update_localIp", "qvmediasdk_update_localIp(H1,-1062731775)", 0, RESULT, 0xC0A80001),
      row("qvmedia_set_is_group_call", "qvmediasdk_set_is_group_call(H1,1)", 0, RESULT, true),
      row("qvmedia_set_use_stereo_player", "qvmediasdk_set_use_stereo_player(H1,1)", 0, RESULT, true),
      row("qvmedia_set_vad_config", "qvmediasdk_set_vad_config(H1,300,12)", 0, RESULT, 300, 12),
      row("qvmedia_set_local_vad_config", "qvmediasdk_set_local_vad_config(H1,250,10)", 0, RESULT, 250, 10),
      row("qvmedia_add_dtmf_event", "qvmediasdk_add_dtmf_event(H1,-1)", 0, RESULT, (byte) -1),
      row("qvmedia_set_proxy_info", "qvmediasdk_set_proxy_info(1,8080,3)", 0, Shape.PROCESS_WIDE, true, 8080, 3),
      row("qvmedia_set_debug_mode", "qvmediasdk_set_debug_mode(H1,1)", 0, RESULT, true),
      // The instance only gates this one: the engine never sees the handle.
      row("qvmedia_get_statistics_data_by_type", "qvmediasdk_get_statistics_by_type(37)", -1, RESULT, 37));
  // clang-format on

  /** An engine answer no default equals. */
  private static final int ENGINE_RESULT = 4242;
  private static final int RANGE_LOW = -37;
  private static final int RANGE_HIGH = 91;

  @BeforeAll
  static void loadLibraries() {
    EngineProbe.load();
    QVMediaJniProxy.loadLibrary();
  }

  /** Scripts the engine; returns what the native must then return. */
  private static Object scriptEngine(Row row) {
    String function = row.engineFunction();
    switch (row.shape()) {
      case BOOLEAN:
        EngineProbe.scriptResult(function, 9);
        return true;
      case LOW_BOUND:
      case HIGH_BOUND:
        EngineProbe.scriptOutputs(function, RANGE_LOW, RANGE_HIGH);
        EngineProbe.scriptResult(function, ENGINE_RESULT); // not what the native returns
        return row.shape() == Shape.LOW_BOUND ? RANGE_LOW : RANGE_HIGH;
      default:
        EngineProbe.scriptResult(function, ENGINE_RESULT);
        return ENGINE_RESULT;
    }
  }

  private static Method nativeNamed(String name) {
    for (Method m : QVMediaJniProxy.class.getMethods()) {
      if (m.getName().equals(name)) {
        return m;
      }
    }
    throw new AssertionError("no native " + name);
  }

  @TestFactory
  Stream<DynamicTest> eachNativeCallsItsEngineFunctionOnlyWithAnInstance() {
    return NATIVES.stream().map(row -> dynamicTest(row.method(), () -> check(row)));
  }

  private static void check(Row row) throws Exception {
    EngineProbe.reset();
    Method method = nativeNamed(row.method());
    Object engineAnswer = scriptEngine(row);
    boolean processWide = row.shape() == Shape.PROCESS_WIDE;
    List<String> withoutInstance = processWide ? List.of(row.engineEntry()) : List.of();
    Object resultWithout = processWide ? engineAnswer : row.fallback();
    QVMediaJniProxy proxy = new QVMediaJniProxy();

    EngineProbe.clearJournal();
    assertEquals(resultWithout, method.invoke(proxy, row.args()), "before any instance");
    assertEquals(withoutInstance, EngineProbe.journal(), "before any instance");

    proxy.qvmedia_createSdkIns();
    try {
      EngineProbe.clearJournal();
      assertEquals(engineAnswer, method.invoke(proxy, row.args()), "with an instance");
      assertEquals(List.of(row.engineEntry()), EngineProbe.journal(), "with an instance");
    } finally {
      proxy.qvmedia_releaseSdkIns();
    }

    EngineProbe.clearJournal();
    assertEquals(resultWithout, method.invoke(proxy, row.args()), "after release");
    assertEquals(withoutInstance, EngineProbe.journal(), "after release");
    assertEquals(List.of(), EngineProbe.logLines());
  }
}
