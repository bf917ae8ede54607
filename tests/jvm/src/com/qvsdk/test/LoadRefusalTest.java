package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.conn.NetworkStatusBoard;
import com.qvsdk.test.EngineProbe.LogLine;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;

/**
 * The bridge refuses to load when the Java side lacks a class or member it binds. Runs once per
 * classpath variant (system property redavivu.variant), each in its own VM, since a VM tries a
 * library's load only once per run of this test.
 */
class LoadRefusalTest {
  /** What loading throws (the VM's pending lookup error), what it names, and the lines logged. */
  private record Refusal(Class<? extends Throwable> error, String missing, List<LogLine> log) {}

  private static final Map<String, Refusal> REFUSALS = Map.of("no_fee_useout",
      new Refusal(NoSuchMethodError.class, "onCallerFeeUseoutCallBack",
          List.of(proxyFileLine(89,
              "AudioClient::mCallerFeeUseoutCallBack: fail to get onCallerFeeUseoutCallBack ID"))),
      "no_stat_event", new Refusal(NoSuchMethodError.class, "onStatEvent", List.of()),
      "no_audio_params",
      new Refusal(NoClassDefFoundError.class, "com/qvsdk/mobile/audio/cap/AudioParams", List.of()),
      "no_get_int_param",
      new Refusal(NoSuchMethodError.class, "getIntParamFromJava",
          List.of(
              proxyFileLine(164, "AudioParams:mAudioParamsGetIntParamFromJava failed to get ID"))),
      "no_set_int_param",
      new Refusal(NoSuchMethodError.class, "setIntParamToJava",
          List.of(
              proxyFileLine(169, "AudioParams:mAudioParamsSetIntParamToJava failed to get ID"))),
      "no_sdk_environment",
      new Refusal(NoClassDefFoundError.class, "com/qvsdk/mobile/util/SdkEnvironment", List.of()));

  /** An error line of the proxy's source file, whose name's last 20 characters it shows. */
  private static LogLine proxyFileLine(int line, String message) {
    return BridgeLog.errorLine("_QVMediaJniProxy.cpp", line, message);
  }

  @Test
  void loadingThrowsTheLookupErrorAndLogsOnlyItsLine() {
    String variant = System.getProperty("redavivu.variant");
    Refusal expected = REFUSALS.get(variant);
    assertNotNull(expected, "no expectation for classpath variant " + variant);
    // The probe keeps the substitute log resident when the refused bridge is unloaded again.
    EngineProbe.load();
    EngineProbe.reset();

    Throwable thrown = assertThrows(LinkageError.class, () -> System.loadLibrary("vlix_redavivu"));

    assertEquals(expected.error(), thrown.getClass(), () -> "thrown: " + thrown);
    assertTrue(String.valueOf(thrown.getMessage()).contains(expected.missing()),
        () -> "message of " + thrown + " should name " + expected.missing());
    assertEquals(expected.log(), EngineProbe.logLines());
    assertEquals(List.of(), EngineProbe.journal(), "a refused load calls no engine function");
    // Nothing of the library was bound.
    assertThrows(UnsatisfiedLinkError.class, NetworkStatusBoard::getDebugMessage);
  }
}
