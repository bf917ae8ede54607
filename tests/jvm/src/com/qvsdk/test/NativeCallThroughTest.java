package com.qvsdk.test;

import static com.qvsdk.test.TimedDynamicTest.dynamicTest;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.qvsdk.mobile.audio.cap.AudioParams;
import com.qvsdk.mobile.audio.cap.AudioProcessConfig;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.codec.SilkFileDecoder;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import com.qvsdk.mobile.conn.NetworkStatusBoard;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.Callable;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * Every native of the SDK classes, called from Java with distinctive arguments, reaches its engine
 * function with them and returns the engine's answer. JNI binds natives by name only, so this is
 * what shows that each Java declaration's parameter and result types are the ones the library
 * reads and writes. A scalar proxy native called on an object without an instance returns its
 * default instead, and calls nothing.
 */
class NativeCallThroughTest extends InstanceTest {
  // --- The proxy's scalar natives, from their declarations ------------------------------------

  /** Natives whose engine call is not "qvmediasdk_" + the part after "qvmedia_", handle first. */
  private static final Map<String, String> ENGINE_CALL_EXCEPTIONS =
      Map.of("qvmedia_get_mic_min_volume", "qvmediasdk_get_mic_volume_range(H1,&0,&0)",
          "qvmedia_get_mic_max_volume", "qvmediasdk_get_mic_volume_range(H1,&0,&0)",
          "qvmedia_get_karaoke_min_volume", "qvmediasdk_get_karaoke_volume_range(H1,&0,&0)",
          "qvmedia_get_karaoke_max_volume", "qvmediasdk_get_karaoke_volume_range(H1,&0,&0)",
          "qvmedia_get_statistics_data_by_type", "qvmediasdk_get_statistics_by_type(11)",
          "qvmedia_setFixCompactHeader", "qvmediasdk_setFixCompactHeader(1)",
          "qvmedia_get_version_code", "qvmediasdk_get_version_code()", "qvmedia_set_proxy_info",
          "qvmediasdk_set_proxy_info(1,22,33)");

  /** Argument p (from 0) of a scalar native: distinct per position and type. */
  private static Object argument(Class<?> type, int p) {
    if (type == int.class) {
      return 11 * (p + 1);
    }
    if (type == boolean.class) {
      return p % 2 == 0;
    }
    if (type == byte.class) {
      return (byte) -1; // must arrive sign-extended
    }
    if (type == long.class) {
      return 5_000_000_000L * (p + 1);
    }
    throw new IllegalArgumentException("not scalar: " + type);
  }

  /** The argument as the journal prints it. */
  private static String printed(Object argument) {
    return argument instanceof Boolean ? ((Boolean) argument ? "1" : "0") : argument.toString();
  }

  /** Natives without a handle: they reach the engine with or without an instance. */
  private static final Set<String> PROCESS_WIDE =
      Set.of("qvmedia_setFixCompactHeader", "qvmedia_get_version_code", "qvmedia_set_proxy_info");

  /** Queries whose default without an instance is -1; every other native's is 0 or false. */
  private static final Set<String> MINUS_ONE_WITHOUT_INSTANCE = Set.of("qvmedia_get_rtt",
      "qvmedia_get_rttMs", "qvmedia_get_rttRs", "qvmedia_get_bytes_read", "qvmedia_get_bytes_write",
      "qvmedia_get_bytes_read_per_second", "qvmedia_get_bytes_write_per_second",
      "qvmedia_get_total_bytes_read", "qvmedia_get_total_bytes_write",
      "qvmedia_get_play_loss_rate", "qvmedia_get_voice_broken_time",
      "qvmedia_get_voice_broken_count", "qvmedia_get_statistics_data_by_type");

  private static Object defaultWithoutInstance(Method m) {
    if (m.getReturnType() == boolean.class) {
      return false;
    }
    return MINUS_ONE_WITHOUT_INSTANCE.contains(m.getName()) ? -1 : 0;
  }

  private static boolean isScalarControlOrQuery(Method m) {
    return Modifier.isNative(m.getModifiers()) && !m.getName().endsWith("SdkIns")
        && Arrays.stream(m.getParameterTypes()).allMatch(Class::isPrimitive)
        && (m.getReturnType() == int.class || m.getReturnType() == boolean.class);
  }

  @TestFactory
  Stream<DynamicTest> everyScalarProxyNativePassesItsArgumentsAndReturnsTheEngineResult() {
    List<Method> natives = new ArrayList<>();
    for (Method m : QVMediaJniProxy.class.getDeclaredMethods()) {
      if (isScalarControlOrQuery(m)) {
        natives.add(m);
      }
    }
    natives.sort(Comparator.comparing(Method::getName));
    assertEquals(75, natives.size(), "the scalar natives, start and stop included");
    return natives.stream().map(m -> dynamicTest(m.getName(), () -> checkScalarNative(m)));
  }

  private void checkScalarNative(Method m) throws Exception {
    Object[] args = new Object[m.getParameterCount()];
    StringBuilder expected = new StringBuilder("qvmediasdk_")
                                 .append(m.getName().substring("qvmedia_".length()))
                                 .append("(H1");
    for (int p = 0; p < args.length; ++p) {
      args[p] = argument(m.getParameterTypes()[p], p);
      expected.append(',').append(printed(args[p]));
    }
    expected.append(')');
    String entry = ENGINE_CALL_EXCEPTIONS.getOrDefault(m.getName(), expected.toString());
    String function = entry.substring(0, entry.indexOf('('));
    EngineProbe.scriptResult(function, m.getReturnType() == boolean.class ? 2 : 1234);
    EngineProbe.scriptOutputs(function, -5, 9);
    // Dynamic tests share the instance of their factory: start each from an empty journal.
    EngineProbe.clearJournal();

    Object result = m.invoke(proxy, args);

    assertEquals(List.of(entry), EngineProbe.journal());
    Object engineAnswer = m.getReturnType() == boolean.class ? (Object) true : (Object) 1234;
    if (m.getName().endsWith("_min_volume")) {
      engineAnswer = -5;
    } else if (m.getName().endsWith("_max_volume")) {
      engineAnswer = 9;
    }
    assertEquals(engineAnswer, result);

    // An object without an instance gets the native's default and no engine call; the
    // process-wide natives need no instance.
    boolean processWide = PROCESS_WIDE.contains(m.getName());
    EngineProbe.clearJournal();
    assertEquals(processWide ? engineAnswer : defaultWithoutInstance(m),
        m.invoke(new QVMediaJniProxy(), args), "without an instance");
    assertEquals(processWide ? List.of(entry) : List.of(), EngineProbe.journal(),
        "without an instance");
    assertEquals(List.of(), EngineProbe.logLines());
  }

  // --- Every other native -----------------------------------------------------------------------

  /** A call, what it must return (null: nothing checked) and the journal it must leave. */
  private record Case(String name, Callable<Object> call, Object result, List<String> journal) {
    Case(String name, Callable<Object> call, Object result, String... journal) {
      this(name, call, result, List.of(journal));
    }
  }

  private static Object bytesAsText(byte[] bytes) {
    return new String(bytes, StandardCharsets.UTF_8);
  }

  private List<Case> arrayAndStringCases() {
    int[] stats = {9, 9, 9, 9};
    AudioRecordThread capture = new AudioRecordThread();
    AudioPlayThread play = new AudioPlayThread(false);
    return List.of(new Case("qvmedia_prepare",
                       ()
                           -> {
                         proxy.qvmedia_prepare(1, 2, 3, new byte[] {4, -5}, 6, 7, (byte) -2,
                             new int[] {10, 20}, new short[][] {{1, 2}, {3}},
                             new short[][] {{}, {4, 5, (short) 0xffff}});
                         return null;
                       },
                       null,
                       "qvmediasdk_prepare(H1,1,2,3,[4,-5],2,6,7,-2,"
                           + "[{ip=10,B=[],A=[1,2]},{ip=20,B=[4,5,65535],A=[3]}],2)"),
        new Case("qvmedia_update_ms",
            ()
                -> {
              proxy.qvmedia_update_ms(new int[] {10}, new short[][] {{1}}, new short[][] {{2, 3}});
              return null;
            },
            null, "qvmediasdk_update_ms(H1,[{ip=10,B=[2,3],A=[1]}],1)"),
        new Case("qvmedia_pause_media_from_server",
            ()
                -> {
              proxy.qvmedia_pause_media_from_server(
                  1, 2, new int[] {3, 4, 5}, new int[] {6, 7, 8, 9, 10});
              return null;
            },
            null, "qvmediasdk_pause_media_from_server(H1,1,2,[3,4,5],[6,7,8],3)"),
        new Case("qvmedia_resume_media_from_server",
            ()
                -> {
              proxy.qvmedia_resume_media_from_server(-1, 0, new int[] {3}, new int[] {6, 7});
              return null;
            },
            null, "qvmediasdk_resume_media_from_server(H1,-1,0,[3],[6],1)"),
        new Case("qvmedia_set_model_info",
            ()
                -> {
              proxy.qvmedia_set_model_info(new byte[] {1, -2});
              return null;
            },
            null, "qvmediasdk_set_model_info(H1,[1,-2],2)"),
        new Case("qvmedia_start_karaoke",
            ()
                -> {
              proxy.qvmedia_start_karaoke("/sdcard/k.mp3");
              proxy.qvmedia_start_karaoke("");
              return null;
            },
            null, "qvmediasdk_start_karaoke(H1,\"/sdcard/k.mp3\",obj)",
            "qvmediasdk_start_karaoke(H1,null,obj)"),
        new Case("qvmedia_get_version",
            () -> bytesAsText(proxy.qvmedia_get_version()), "sub-1.0", "qvmediasdk_get_version()"),
        new Case("qvmedia_get_version_tag",
            ()
                -> bytesAsText(proxy.qvmedia_get_version_tag()),
            "sub", "qvmediasdk_get_version_tag()"),
        new Case("qvmedia_get_audio_play_stat",
            ()
                -> {
              EngineProbe.scriptOutputs("qvmediasdk_get_audio_play_stat", 3, 5);
              proxy.qvmedia_get_audio_play_stat(stats);
              return Arrays.toString(stats);
            },
            "[3, 5, 9, 9]", "qvmediasdk_get_audio_play_stat(H1,&9,&9)"),
        new Case("qvmedia_get_audio_send_stat",
            ()
                -> {
              int[] send = {1, 1, 1};
              EngineProbe.scriptOutputs("qvmediasdk_get_audio_send_stat", -4, 6);
              proxy.qvmedia_get_audio_send_stat(send);
              return Arrays.toString(send);
            },
            "[-4, 6, 1]", "qvmediasdk_get_audio_send_stat(H1,&1,&1)"),
        new Case("qvmedia_play_ringtone",
            ()
                -> {
              proxy.qvmedia_play_ringtone(new byte[] {1, 2, 3}, true);
              return null;
            },
            null, "qvmediasdk_play_ringtone(H1,[1,2,3],3,obj,1)"),
        new Case("qvmedia_stop_play_ringtone",
            ()
                -> {
              proxy.qvmedia_stop_play_ringtone();
              return null;
            },
            null, "qvmediasdk_stop_play_ringtone(H1)"),
        new Case("qvmedia_set_build_info",
            ()
                -> {
              proxy.qvmedia_set_build_info(7, "first", null, true, "unused");
              return null;
            },
            null, "qvmediasdk_set_mediasdk_buildinfo(7,\"first\",null,1,1)"),
        new Case("qvmedia_set_proxy_auth_name",
            ()
                -> {
              proxy.qvmedia_set_proxy_auth_name(false, "user", "pass");
              return null;
            },
            null, "qvmediasdk_enable_proxy_name_auth(0,\"user\",\"pass\")"),
        new Case("AudioRecordThread.writeNativeData",
            ()
                -> capture.writeNativeData(new byte[640], 320),
            320, "qvmediasdk_audio_write_capture_buffer(320,0)"),
        new Case("AudioRecordThread.write8Kto16KNativeData",
            ()
                -> capture.write8Kto16KNativeData(new byte[160], 9),
            160, "qvmediasdk_audio_write_capture_buffer_8K_to_16K(160,9,0)"),
        new Case("AudioRecordThread.updateAudioRecordAllZeroState",
            ()
                -> {
              capture.updateAudioRecordAllZeroState(-3);
              return null;
            },
            null, "qvmediasdk_update_audio_record_all_zero_state(-3)"),
        new Case("AudioRecordThread.clearFarQueue",
            ()
                -> {
              capture.clearFarQueue();
              return null;
            },
            null, "qvmediasdk_audio_record_clear_far_queue()"),
        new Case("AudioPlayThread.readNativeData",
            ()
                -> {
              EngineProbe.scriptPlayDelivery(new byte[] {5}, 1, 1);
              byte[] buffer = new byte[4];
              int count = play.readNativeData(buffer, 4);
              return count + Arrays.toString(buffer);
            },
            "1[5, 0, 0, 0]", "qvmediasdk_audio_read_play_buffer(4,1)"),
        new Case("AudioPlayThread.readNativeDataInTailUnblocked",
            ()
                -> {
              EngineProbe.scriptPlayDelivery(new byte[] {5}, 1, 1);
              byte[] buffer = {1, 1, 1, 1};
              int count = play.readNativeDataInTailUnblocked(buffer, 4);
              return count + Arrays.toString(buffer);
            },
            "1[0, 0, 0, 5]", "qvmediasdk_audio_read_play_buffer(4,0)"),
        new Case("AudioPlayThread.savePlayMinBufferSize",
            ()
                -> {
              play.savePlayMinBufferSize(1280);
              return null;
            },
            null, "qvmediasdk_audio_play_save_minbuffersize(1280)"),
        new Case("AudioPlayThread.createNativeMixAecm",
            ()
                -> {
              EngineProbe.scriptResult("qvmobile::CreateMixAecmAecChannel", -6);
              return play.createNativeMixAecm();
            },
            -6, "qvmobile::CreateMixAecmAecChannel()"),
        new Case("AudioPlayThread.releaseNativeMixAecm",
            ()
                -> {
              EngineProbe.scriptResult("qvmobile::ReleaseMixAecmAecChannel", 8);
              return play.releaseNativeMixAecm();
            },
            8, "qvmobile::ReleaseMixAecmAecChannel()"),
        new Case("AudioPlayThread.clearNativeData",
            ()
                -> {
              play.clearNativeData();
              return null;
            },
            null, "qvmediasdk_audio_clear_play_buffer()"),
        new Case("AudioProcessConfig",
            ()
                -> {
              AudioProcessConfig.enableAecm(true);
              AudioProcessConfig.setAecmRoutingMode(4);
              AudioProcessConfig.setSoundTouchEffect(false, 0.5f);
              AudioProcessConfig.enableAGC(true);
              AudioProcessConfig.enableRecFile(true);
              AudioProcessConfig.enableNearendAudioProcessing(false);
              return null;
            },
            null, "EnableAecm(1)", "qvmobile::SetAecmRoutingMode(4)",
            "qvmobile::SetSoundTouchEffect(0,0.5)", "qvmobile::SetAgcMode(2,0,255)",
            "qvmobile::EnableDumpEncode(1)", "qvmobile::EnableNearendAudioProcessing(0)"),
        new Case("SilkFileDecoder.nativeDecodeFile",
            ()
                -> {
              SilkFileDecoder.nativeDecodeFile("/sdcard/rec", "a.silk", "a.pcm");
              return null;
            },
            null, "qvmobile::decodeSilkFile(\"/sdcard/rec/a.silk\",\"/sdcard/rec/a.pcm\")"),
        new Case("NetworkStatusBoard.getDebugMessage",
            ()
                -> {
              EngineProbe.scriptString("qvmediasdk_NetworkStatusBoard_getdebugmsg", "net ok");
              return NetworkStatusBoard.getDebugMessage();
            },
            "net ok", "qvmediasdk_NetworkStatusBoard_getdebugmsg()"),
        new Case("NetworkStatusBoard.toggleTestButton",
            ()
                -> {
              NetworkStatusBoard.toggleTestButton();
              return null;
            },
            null, "qvmediasdk_networkstatusboard_toggletestbutton()"),
        new Case("AudioParams static natives",
            ()
                -> {
              EngineProbe.scriptAecDelays(40, 9);
              AudioParams.enableLowVoiceSuppression();
              AudioParams.disableLowVoiceSuppression();
              return AudioParams.fetchAecInitDelay();
            },
            9, "getAudioParams()", "AudioParams::setBGVoiceSuppressionEnable(1)",
            "getAudioParams()", "AudioParams::setBGVoiceSuppressionEnable(0)", "getAudioParams()",
            "AudioParams::getAecInitDelayInMs()"));
  }

  @TestFactory
  Stream<DynamicTest> everyArrayStringAndThreadNativeReachesTheEngine() {
    return arrayAndStringCases().stream().map(c -> dynamicTest(c.name(), () -> {
      EngineProbe.clearJournal();
      Object result = c.call().call();
      if (c.result() != null) {
        assertEquals(c.result(), result);
      }
      assertEquals(c.journal(), EngineProbe.journal());
    }));
  }

  @TestFactory
  Stream<DynamicTest> parameterExchangeMovesTheChangedParametersBothWays() {
    return Stream.of(dynamicTest("setAudioParams", () -> {
      AudioParams params = new AudioParams();
      params.setParam(2, 7);
      params.setParam(0, 3);
      params.setParam(AudioParams.VOLUME_TABLE_COUNT_PARAM, 2);
      params.mVolumnInfoArray[0] = 100;
      params.mVolumnInfoArray[1] = -200;
      AudioParams.mBuildModel = "Pixel 9";

      params.setAudioParams();

      assertArrayEquals(new int[] {2, 7, 0, 3, 4, 2}, EngineProbe.paramsSet());
      assertArrayEquals(new int[] {100, -200}, EngineProbe.loadedVol2Ratio());
      assertEquals(1, EngineProbe.journal("SwitchMixAecType(3)").size());
      assertEquals("Pixel 9", EngineProbe.buildModel());
    }), dynamicTest("getAudioParams", () -> {
      AudioParams params = new AudioParams();
      params.setChanged(2, AudioParams.VOLUME_TABLE_COUNT_PARAM);
      EngineProbe.scriptParam(2, 11);
      EngineProbe.scriptParam(3, 33);
      EngineProbe.scriptAecDelays(40, 9);
      EngineProbe.scriptVol2Ratio(EngineProbe.TABLE_VALUES, new int[] {5, 6, 7});

      params.getAudioParams();

      assertEquals(11, params.params[2]);
      assertEquals(3, params.params[AudioParams.VOLUME_TABLE_COUNT_PARAM], "table entries");
      assertArrayEquals(new int[] {5, 6, 7, 0}, Arrays.copyOf(params.mVolumnInfoArray, 4));
      assertEquals(40, params.params[1], "tracked echo delay");
      assertEquals(33, params.params[3]);
    }));
  }
}
