package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.conn.NetworkStatusBoard;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.test.EngineProbe.LogLine;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Strings and arrays between Java and the engine through the real VM: paths and credentials as
 * characters or null, version strings as new byte[]s, statistics written into the Java array,
 * and the listeners the engine is handed calling back into Java.
 */
class StringBufferNativesTest extends InstanceTest {
  /** An object that never created an instance. */
  private final QVMediaJniProxy empty = new QVMediaJniProxy();

  private static void assertOneErrorLineNaming(String nativeName) {
    List<LogLine> lines = EngineProbe.logLines();
    assertEquals(1, lines.size(), lines.toString());
    assertEquals(EngineProbe.LOG_ERROR, lines.get(0).priority);
    assertEquals(BridgeLog.TAG, lines.get(0).tag);
    assertTrue(
        lines.get(0).text.matches("(?s)\\[E\\]\\[.{1,20}\\(\\d{3,}\\)\\]:" + nativeName + ":.*\n"),
        lines.get(0).text);
  }

  @Test
  void modelInfoLendsTheArrayForOneCall() {
    byte[] info = {77, -1, 0, 5};
    EngineProbe.scriptWriteBack("qvmediasdk_set_model_info", 0, new byte[] {42});
    proxy.qvmedia_set_model_info(info);
    empty.qvmedia_set_model_info(info);
    assertEquals(List.of("qvmediasdk_set_model_info(H1,[77,-1,0,5],4)"), EngineProbe.journal());
    assertArrayEquals(new byte[] {42, -1, 0, 5}, info);
  }

  @Test
  void karaokePathReachesTheEngineAsCharactersOrNull() {
    proxy.qvmedia_start_karaoke("/sdcard/song.mp3");
    proxy.qvmedia_start_karaoke("");
    proxy.qvmedia_start_karaoke(null);
    empty.qvmedia_start_karaoke("/sdcard/song.mp3");
    empty.qvmedia_start_karaoke(null);
    assertEquals(
        List.of("qvmediasdk_start_karaoke(H1,\"/sdcard/song.mp3\",obj)",
            "qvmediasdk_start_karaoke(H1,null,obj)", "qvmediasdk_start_karaoke(H1,null,obj)"),
        EngineProbe.journal());
  }

  @ParameterizedTest
  @ValueSource(booleans = {false, true})
  void versionIsANewArrayOfTheRawBytesOnEveryCall(boolean tag) {
    String function = tag ? "qvmediasdk_get_version_tag" : "qvmediasdk_get_version";
    Function<QVMediaJniProxy, byte[]> version =
        tag ? QVMediaJniProxy::qvmedia_get_version_tag : QVMediaJniProxy::qvmedia_get_version;
    String text = "v2.1-\u00e9";
    EngineProbe.scriptString(function, text);

    // Process-wide: an object without an instance will do.
    byte[] first = version.apply(empty);
    byte[] second = version.apply(empty);
    assertArrayEquals(text.getBytes(StandardCharsets.UTF_8), first);
    assertArrayEquals(text.getBytes(StandardCharsets.UTF_8), second);
    assertNotSame(first, second);

    EngineProbe.scriptString(function, "");
    assertArrayEquals(new byte[0], version.apply(empty));
    EngineProbe.scriptString(function, null);
    assertArrayEquals(new byte[0], version.apply(empty));
  }

  private static byte[] bytes(int... values) {
    byte[] b = new byte[values.length];
    for (int i = 0; i < values.length; ++i) b[i] = (byte) values[i];
    return b;
  }

  /**
   * The debug board's text in any bytes is the string it means, whole: under -Xcheck:jni, and
   * HotSpot would otherwise cut the text at the first byte it does not take.
   */
  @Test
  void debugMessageBytesBecomeTheStringTheyMean() {
    Object[][] cases = {
        {bytes('r', 't', 't', '=', '4', '2'), "rtt=42"},
        {bytes(0xC3, 0xA9, 0xE2, 0x82, 0xAC), "\u00e9\u20ac"},
        {bytes('a', 0xC0, 0x80, 'b'), "a\u0000b"},
        {bytes('s', 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 'e'), "s\ud83d\ude00e"},
        {bytes('s', 0xF0, 0x9F, 0x98, 0x80, 'e'), "s\ud83d\ude00e"},
        {bytes('a', 0x80, 'b'), "a\ufffdb"},
        {bytes('x', 0xC3, 0x41, 'y'), "x\ufffdAy"},
        {bytes('a', 0xFF, 'b', 0xF8, 'c'), "a\ufffdb\ufffdc"},
        {bytes('a', 0xC3), "a\ufffd"},
        {bytes('a', 0xE2, 0x82), "a\ufffd"},
        {bytes('a', 0xF0, 0x9F, 0x98), "a\ufffd"},
        {bytes(0xF5, 0x80, 0x80, 0x80, 'z'), "\ufffdz"},
    };
    for (Object[] c : cases) {
      EngineProbe.scriptStringBytes("qvmediasdk_NetworkStatusBoard_getdebugmsg", (byte[]) c[0]);
      assertEquals(c[1], NetworkStatusBoard.getDebugMessage(), Arrays.toString((byte[]) c[0]));
    }
    assertEquals(List.of(), EngineProbe.logLines());
  }

  @Test
  void statisticsLandInTheFirstTwoElementsOnlyWithAnInstance() {
    EngineProbe.scriptOutputs("qvmediasdk_get_audio_play_stat", 3, 5);
    EngineProbe.scriptOutputs("qvmediasdk_get_audio_send_stat", -4, 6);
    int[] play = {9, 9, 9, 9};
    int[] send = {9, 9, 9, 9};
    int[] untouched = {9, 9, 9, 9};

    proxy.qvmedia_get_audio_play_stat(play);
    proxy.qvmedia_get_audio_send_stat(send);
    empty.qvmedia_get_audio_play_stat(untouched);
    empty.qvmedia_get_audio_send_stat(untouched);

    assertArrayEquals(new int[] {3, 5, 9, 9}, play);
    assertArrayEquals(new int[] {-4, 6, 9, 9}, send);
    assertArrayEquals(new int[] {9, 9, 9, 9}, untouched);
    assertEquals(2, EngineProbe.journal().size());
  }

  @Test
  void statisticsArrayTooShortIsRefusedWithOneErrorLine() {
    int[] one = {9};
    proxy.qvmedia_get_audio_play_stat(one);
    assertArrayEquals(new int[] {9}, one);
    assertOneErrorLineNaming("qvmedia_get_audio_play_stat");

    EngineProbe.logClear();
    proxy.qvmedia_get_audio_send_stat(null);
    assertOneErrorLineNaming("qvmedia_get_audio_send_stat");
    assertEquals(List.of(), EngineProbe.journal());
  }

  @Test
  void ringtoneNativesNeedAnInstance() {
    proxy.qvmedia_play_ringtone(new byte[] {1, 2, 3}, true);
    proxy.qvmedia_stop_play_ringtone();
    empty.qvmedia_play_ringtone(new byte[] {1, 2, 3}, true);
    empty.qvmedia_stop_play_ringtone();
    assertEquals(List.of("qvmediasdk_play_ringtone(H1,[1,2,3],3,obj,1)",
                     "qvmediasdk_stop_play_ringtone(H1)"),
        EngineProbe.journal());
  }

  @Test
  void buildInfoPassesNullStringsAsNullAndCredentialsNeedBoth() {
    empty.qvmedia_set_build_info(7, null, null, false, null);
    empty.qvmedia_set_build_info(8, "1.2.3", "abc", true, "unused");
    empty.qvmedia_set_proxy_auth_name(true, "user", null);
    empty.qvmedia_set_proxy_auth_name(true, null, "pw");
    empty.qvmedia_set_proxy_auth_name(true, "user", "pw");
    assertEquals(List.of("qvmediasdk_set_mediasdk_buildinfo(7,null,null,0,1)",
                     "qvmediasdk_set_mediasdk_buildinfo(8,\"1.2.3\",\"abc\",1,1)",
                     "qvmediasdk_enable_proxy_name_auth(1,\"user\",\"pw\")"),
        EngineProbe.journal());
  }

  @Test
  void handedListenersCallBackIntoJava() throws InterruptedException {
    EventRecorder recorder = new EventRecorder();
    proxy.setListener(recorder);
    proxy.qvmedia_play_ringtone(new byte[] {1}, false);
    proxy.qvmedia_start_karaoke("/sdcard/song.mp3");

    assertEquals(EngineProbe.OK, EngineProbe.fireRingtoneCompletion(EngineProbe.NEW_THREAD));
    assertEquals(EngineProbe.OK, EngineProbe.fireKaraokeStart(5, EngineProbe.NEW_THREAD));
    assertEquals(EngineProbe.OK, EngineProbe.fireKaraokeStop(2, EngineProbe.CALLER_THREAD));

    assertEquals(
        List.of("onRingtoneCompletion()", "onKaraokePlayerStart(5)", "onKaraokePlayerStop(2)"),
        recorder.awaitEvents(3));
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter(), "engine thread left detached");
  }
}
