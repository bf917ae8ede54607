package com.qvsdk.test;

import static com.qvsdk.test.TimedDynamicTest.dynamicTest;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.audio.cap.AudioParams;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.codec.SilkFileDecoder;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.test.EngineProbe.LogLine;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.function.Consumer;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * Every native that takes an array or a String, called with input outside its contract: null,
 * arrays shorter than the call needs, lengths beyond the array, negative counts, out-of-range
 * indices, long paths. One table: each row says what the code does with that input — its result,
 * the engine calls it makes (the journal shows every length the engine was given, none beyond
 * its array), the error lines it writes, and no Java exception, since the library raises none
 * of its own. The VM runs with -Xcheck:jni, and the harness fails on any JNI warning.
 */
class BadInputSweepTest {
  private static final String PROXY = "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.cpp";
  private static final String PCM = "pcm_elements.h";
  private static final String SERVERS = "server_list.cpp";
  private static final String PARAMS = "com_qvsdk_mobile_audio_cap_AudioParams.cpp";
  private static final String SILK = "com_qvsdk_mobile_audio_codec_SilkFileDecoder.cpp";

  /** The fixed arguments of the prepare calls below, as the engine journals them. */
  private static final String PREPARE_HEAD = "qvmediasdk_prepare(H1,1,2,3,[9],1,4,5,0,";

  private static final String GET_VOLUME_COUNT = "AudioParams::getParamFromIndex(4)";
  private static final String SAVE_TABLE = "AudioParams::saveVol2Ratio(&null,&0)";

  private static final String LONG_DIR = "/sdcard/"
      + "d".repeat(5000);

  private static final QVMediaJniProxy proxy = new QVMediaJniProxy();
  private static final AudioRecordThread capture = new AudioRecordThread();
  private static final AudioPlayThread play = new AudioPlayThread(true);

  @BeforeAll
  static void loadLibraries() {
    BridgeLibraries.load();
  }

  @AfterAll
  static void releaseInstance() {
    proxy.qvmedia_releaseSdkIns();
  }

  /**
   * An error line the code writes: from its source file, naming the native; the line number and
   * the wording after the name are the code's own.
   */
  private record ErrorLine(String file, String nativeName) {
    boolean matches(LogLine line) {
      String tail = BridgeLog.shownPath(file);
      return line.priority == EngineProbe.LOG_ERROR && line.tag.equals(BridgeLog.TAG)
          && line.text.matches(Pattern.quote("[E][" + tail + "(")
              + "\\d{3}\\)\\]:" + Pattern.quote(nativeName + ": ") + "[^\n]*\n");
    }

    @Override
    public String toString() {
      return file + ": " + nativeName;
    }
  }

  /**
   * One bad input. {@code call} returns what the test compares with {@code result}: the native's
   * own result, or the state of the arrays it was given (null for nothing).
   */
  private record Case(String name, Callable<Object> call, Object result, List<String> engine,
      List<ErrorLine> errors) {}

  private static Case rowWithResult(
      String name, Callable<Object> call, Object result, List<String> engine, ErrorLine... errors) {
    return new Case(name, call, result, engine, List.of(errors));
  }

  private static Case row(String name, Runnable call, List<String> engine, ErrorLine... errors) {
    return rowWithResult(name, () -> {
      call.run();
      return null;
    }, null, engine, errors);
  }

  private static ErrorLine proxyError(String nativeName) {
    return new ErrorLine(PROXY, nativeName);
  }

  private static ErrorLine noElements(String nativeName) {
    return new ErrorLine(PCM, nativeName);
  }

  /** An error line of the server records, written where they are built from the port lists. */
  private static ErrorLine serverListError(String nativeName) {
    return new ErrorLine(SERVERS, nativeName);
  }

  /**
   * Scripts the engine's answers ({@code engine}, then file paths and build model as set), runs
   * the exchange and shows the two arrays it may have written.
   */
  private static Callable<Object> exchange(
      Runnable engine, AudioParams params, Consumer<AudioParams> exchangeNative) {
    return () -> {
      engine.run();
      EngineProbe.scriptFilePathsSet(1);
      EngineProbe.scriptBuildModelSet(1);
      exchangeNative.accept(params);
      return Arrays.toString(params.params) + " " + Arrays.toString(params.mVolumnInfoArray);
    };
  }

  private static Callable<Object> exchange(
      AudioParams params, Consumer<AudioParams> exchangeNative) {
    return exchange(() -> {}, params, exchangeNative);
  }

  /** As {@link #exchange}, for an exchange that must end in ArrayIndexOutOfBoundsException. */
  private static Callable<Object> outOfBounds(
      Runnable engine, AudioParams params, Consumer<AudioParams> exchangeNative) {
    Callable<Object> exchange = exchange(engine, params, exchangeNative);
    return () -> {
      try {
        return "no exception " + exchange.call();
      } catch (ArrayIndexOutOfBoundsException expected) {
        return "ArrayIndexOutOfBoundsException " + Arrays.toString(params.params) + " "
            + Arrays.toString(params.mVolumnInfoArray);
      }
    };
  }

  private static Runnable engineTable(int... entries) {
    return () -> EngineProbe.scriptVol2Ratio(EngineProbe.TABLE_VALUES, entries);
  }

  private static AudioParams params(int[] values, int[] indices, int count, int[] volumeTable) {
    AudioParams params = new AudioParams();
    params.params = values;
    params.changedParamIndices = indices;
    params.changedParamNum = count;
    params.mVolumnInfoArray = volumeTable;
    return params;
  }

  private static List<String> setEntries(String... between) {
    List<String> entries = new ArrayList<>();
    entries.add("getAudioParams()");
    entries.addAll(List.of(between));
    entries.add("AudioParams::isFilePathsSet()");
    entries.add("AudioParams::isBuildModelSet()");
    return entries;
  }

  private static List<String> getEntries(String... between) {
    List<String> entries = new ArrayList<>();
    entries.add("getAudioParams()");
    entries.addAll(List.of(between));
    entries.addAll(List.of("AudioParams::fetchAecInfo()", "AudioParams::getAecTrackedDelayInMs()",
        "AudioParams::getParamFromIndex(3)"));
    return entries;
  }

  private static List<Case> serverListCases() {
    short[][] one = {{1}};
    return List.of(
        row("prepare: null byte block",
            ()
                -> proxy.qvmedia_prepare(1, 2, 3, null, 4, 5, (byte) 0, new int[] {7}, one, one),
            List.of(), proxyError("qvmedia_prepare")),
        row("prepare: null ips",
            ()
                -> proxy.qvmedia_prepare(1, 2, 3, new byte[] {9}, 4, 5, (byte) 0, null, one, one),
            List.of(), proxyError("qvmedia_prepare")),
        row("prepare: null port lists",
            ()
                -> proxy.qvmedia_prepare(
                    1, 2, 3, new byte[] {9}, 4, 5, (byte) 0, new int[] {7}, null, one),
            List.of(), serverListError("qvmedia_prepare")),
        row("prepare: fewer port lists than servers",
            ()
                -> proxy.qvmedia_prepare(1, 2, 3, new byte[] {9}, 4, 5, (byte) 0, new int[] {7, 8},
                    one, new short[][] {{1}, {2}}),
            List.of(), serverListError("qvmedia_prepare")),
        row("prepare: null short[] element",
            ()
                -> proxy.qvmedia_prepare(1, 2, 3, new byte[] {9}, 4, 5, (byte) 0, new int[] {7},
                    one, new short[][] {null}),
            List.of(), serverListError("qvmedia_prepare")),
        row("prepare: more port lists than servers",
            ()
                -> proxy.qvmedia_prepare(1, 2, 3, new byte[] {9}, 4, 5, (byte) 0, new int[] {7},
                    new short[][] {{1}, {2}}, new short[][] {{3}, {4}}),
            List.of(PREPARE_HEAD + "[{ip=7,B=[3],A=[1]}],1)")),
        row("prepare: no servers, null port lists",
            ()
                -> proxy.qvmedia_prepare(
                    1, 2, 3, new byte[] {9}, 4, 5, (byte) 0, new int[0], null, null),
            List.of(PREPARE_HEAD + "[],0)")),
        row("update: null ips",
            ()
                -> proxy.qvmedia_update_ms(null, one, one),
            List.of(), proxyError("qvmedia_update_ms")),
        row("update: null port lists",
            ()
                -> proxy.qvmedia_update_ms(new int[] {7}, one, null),
            List.of(), serverListError("qvmedia_update_ms")),
        row("update: empty port lists for two servers",
            ()
                -> proxy.qvmedia_update_ms(new int[] {7, 8}, new short[0][], new short[0][]),
            List.of(), serverListError("qvmedia_update_ms")),
        row("update: null short[] element",
            ()
                -> proxy.qvmedia_update_ms(
                    new int[] {7, 8}, new short[][] {{1}, null}, new short[][] {{2}, {3}}),
            List.of(), serverListError("qvmedia_update_ms")),
        row("pause: null first array",
            ()
                -> proxy.qvmedia_pause_media_from_server(1, 2, null, new int[] {1}),
            List.of(), proxyError("qvmedia_pause_media_from_server")),
        row("resume: null second array",
            ()
                -> proxy.qvmedia_resume_media_from_server(1, 2, new int[] {1}, null),
            List.of(), proxyError("qvmedia_resume_media_from_server")),
        row("pause: second array shorter than the first",
            ()
                -> proxy.qvmedia_pause_media_from_server(1, 2, new int[] {1, 2, 3}, new int[] {1}),
            List.of(), proxyError("qvmedia_pause_media_from_server")),
        row("resume: empty arrays",
            ()
                -> proxy.qvmedia_resume_media_from_server(1, 2, new int[0], new int[0]),
            List.of("qvmediasdk_resume_media_from_server(H1,1,2,[],[],0)")));
  }

  private static List<Case> stringAndBufferCases() {
    return List.of(row("model info: null",
                       ()
                           -> proxy.qvmedia_set_model_info(null),
                       List.of(), proxyError("qvmedia_set_model_info")),
        row("model info: empty",
            ()
                -> proxy.qvmedia_set_model_info(new byte[0]),
            List.of("qvmediasdk_set_model_info(H1,[],0)")),
        row("karaoke: null path",
            ()
                -> proxy.qvmedia_start_karaoke(null),
            List.of("qvmediasdk_start_karaoke(H1,null,obj)")),
        row("karaoke: empty path",
            ()
                -> proxy.qvmedia_start_karaoke(""),
            List.of("qvmediasdk_start_karaoke(H1,null,obj)")),
        row("play stat: null",
            ()
                -> proxy.qvmedia_get_audio_play_stat(null),
            List.of(), proxyError("qvmedia_get_audio_play_stat")),
        rowWithResult("send stat: one element",
            ()
                -> {
              int[] stat = {5};
              proxy.qvmedia_get_audio_send_stat(stat);
              return Arrays.toString(stat);
            },
            "[5]", List.of(), proxyError("qvmedia_get_audio_send_stat")),
        row("ringtone: null",
            ()
                -> proxy.qvmedia_play_ringtone(null, true),
            List.of(), proxyError("qvmedia_play_ringtone")),
        row("ringtone: empty",
            ()
                -> proxy.qvmedia_play_ringtone(new byte[0], false),
            List.of("qvmediasdk_play_ringtone(H1,[],0,obj,0)")),
        row("build info: null Strings",
            ()
                -> proxy.qvmedia_set_build_info(5, null, null, true, null),
            List.of("qvmediasdk_set_mediasdk_buildinfo(5,null,null,1,1)")),
        row("proxy auth: null name",
            () -> proxy.qvmedia_set_proxy_auth_name(true, null, "pw"), List.of()),
        row("proxy auth: null password",
            () -> proxy.qvmedia_set_proxy_auth_name(false, "user", null), List.of()));
  }

  private static List<Case> pcmCases() {
    return List.of(
        rowWithResult("write: null",
            () -> capture.writeNativeData(null, 320), -1, List.of(), noElements("writeNativeData")),
        rowWithResult("write: length beyond the array",
            ()
                -> capture.writeNativeData(new byte[4], 320),
            4, List.of("qvmediasdk_audio_write_capture_buffer(4,0)")),
        rowWithResult("write: negative length",
            ()
                -> capture.writeNativeData(new byte[4], -1),
            0, List.of("qvmediasdk_audio_write_capture_buffer(0,0)")),
        rowWithResult("write 8K: null",
            ()
                -> capture.write8Kto16KNativeData(null, 9),
            -1, List.of(), noElements("write8Kto16KNativeData")),
        rowWithResult("write 8K: empty array, negative value",
            ()
                -> capture.write8Kto16KNativeData(new byte[0], -1),
            0, List.of("qvmediasdk_audio_write_capture_buffer_8K_to_16K(0,-1,0)")),
        rowWithResult("read: null",
            () -> play.readNativeData(null, 640), -1, List.of(), noElements("readNativeData")),
        rowWithResult("read: length beyond the array",
            ()
                -> play.readNativeData(new byte[4], 640),
            0, List.of("qvmediasdk_audio_read_play_buffer(4,1)")),
        rowWithResult("read: negative length",
            ()
                -> play.readNativeData(new byte[4], -640),
            0, List.of("qvmediasdk_audio_read_play_buffer(0,1)")),
        rowWithResult("tail read: null",
            ()
                -> play.readNativeDataInTailUnblocked(null, 640),
            -1, List.of(), noElements("readNativeDataInTailUnblocked")),
        rowWithResult("tail read: length beyond the array",
            ()
                -> {
              EngineProbe.scriptPlayDelivery(new byte[] {9, 8}, 2, 2);
              byte[] buffer = {1, 2, 3, 4};
              int count = play.readNativeDataInTailUnblocked(buffer, 640);
              return count + " " + Arrays.toString(buffer);
            },
            "2 [0, 0, 9, 8]", List.of("qvmediasdk_audio_read_play_buffer(4,0)")),
        rowWithResult("tail read: negative length", () -> {
          byte[] buffer = {1, 2, 3};
          int count = play.readNativeDataInTailUnblocked(buffer, -1);
          return count + " " + Arrays.toString(buffer);
        }, "0 [1, 2, 3]", List.of("qvmediasdk_audio_read_play_buffer(0,0)")));
  }

  private static List<Case> parameterCases() {
    return List.of(
        rowWithResult("set params: null params",
            exchange(params(null, new int[] {2}, 1, new int[2]), AudioParams::setAudioParams),
            "null [0, 0]", List.of("getAudioParams()"), new ErrorLine(PARAMS, "setAudioParams")),
        rowWithResult("set params: null indices",
            exchange(params(new int[4], null, 1, new int[2]), AudioParams::setAudioParams),
            "[0, 0, 0, 0] [0, 0]", List.of("getAudioParams()"),
            new ErrorLine(PARAMS, "setAudioParams")),
        rowWithResult("set params: count beyond the indices",
            exchange(params(new int[] {0, 0, 7}, new int[] {2}, 5, new int[2]),
                AudioParams::setAudioParams),
            "[0, 0, 7] [0, 0]", setEntries("AudioParams::setParamFromIndex(2,7)")),
        rowWithResult("set params: negative count",
            exchange(params(new int[] {0, 0, 7}, new int[] {2}, -3, new int[2]),
                AudioParams::setAudioParams),
            "[0, 0, 7] [0, 0]", setEntries()),
        rowWithResult("set params: indices outside params",
            exchange(params(new int[] {0, 0, 0, 6}, new int[] {-1, 4, 1000, 3}, 4, new int[2]),
                AudioParams::setAudioParams),
            "[0, 0, 0, 6] [0, 0]", setEntries("AudioParams::setParamFromIndex(3,6)")),
        rowWithResult("set params: volume count beyond the table",
            exchange(params(new int[] {0, 0, 0, 0, 20}, new int[] {4}, 1, new int[] {5, 6}),
                AudioParams::setAudioParams),
            "[0, 0, 0, 0, 20] [5, 6]",
            setEntries(
                "AudioParams::setParamFromIndex(4,20)", "AudioParams::loadVol2Ratio([5,6],2)")),
        rowWithResult("set params: null volume table",
            exchange(params(new int[] {0, 0, 0, 0, 3}, new int[] {4}, 1, null),
                AudioParams::setAudioParams),
            "[0, 0, 0, 0, 3] null", setEntries("AudioParams::setParamFromIndex(4,3)"),
            new ErrorLine(PARAMS, "setAudioParams")),
        rowWithResult("set params: null build model",
            ()
                -> {
              String model = AudioParams.mBuildModel;
              AudioParams.mBuildModel = null;
              try {
                EngineProbe.scriptFilePathsSet(1);
                params(new int[1], new int[1], 0, new int[1]).setAudioParams();
              } finally {
                AudioParams.mBuildModel = model;
              }
              return EngineProbe.buildModelWasSet() ? EngineProbe.buildModel() : "never set";
            },
            null,
            List.of("getAudioParams()", "AudioParams::isFilePathsSet()",
                "AudioParams::isBuildModelSet()", "AudioParams::setBuildModel(null)")),
        rowWithResult("get params: null params",
            exchange(params(null, new int[] {2}, 1, new int[2]), AudioParams::getAudioParams),
            "null [0, 0]", List.of("getAudioParams()"), new ErrorLine(PARAMS, "getAudioParams")),
        rowWithResult("get params: params shorter than the refreshed entries",
            exchange(
                ()
                    -> {
                  EngineProbe.scriptAecDelays(40, 0);
                  EngineProbe.scriptParam(0, 11);
                },
                params(new int[2], new int[] {0}, 1, new int[2]), AudioParams::getAudioParams),
            "[11, 40] [0, 0]", getEntries("AudioParams::getParamFromIndex(0)")),
        rowWithResult("get params: indices outside params, count beyond the indices",
            exchange(
                params(new int[4], new int[] {-5, 4}, 9, new int[2]), AudioParams::getAudioParams),
            "[0, 0, 0, 0] [0, 0]", getEntries()),
        // The VM's own refusal of the region reaches Java; nothing is copied.
        rowWithResult("get params: engine table longer than the Java one",
            outOfBounds(engineTable(1, 2, 3, 4, 5),
                params(new int[5], new int[] {4}, 1, new int[2]), AudioParams::getAudioParams),
            "ArrayIndexOutOfBoundsException [0, 0, 0, 0, 5] [0, 0]",
            getEntries(GET_VOLUME_COUNT, SAVE_TABLE)),
        rowWithResult("get params: null volume table",
            exchange(engineTable(1, 2), params(new int[5], new int[] {4}, 1, null),
                AudioParams::getAudioParams),
            "[0, 0, 0, 0, 2] null", getEntries(GET_VOLUME_COUNT, SAVE_TABLE),
            new ErrorLine(PARAMS, "getAudioParams")));
  }

  private static List<Case> silkCases() {
    ErrorLine missing = new ErrorLine(SILK, "nativeDecodeFile");
    return List.of(
        row("decode: null directory",
            () -> SilkFileDecoder.nativeDecodeFile(null, "a.silk", "a.pcm"), List.of(), missing),
        row("decode: null input name",
            () -> SilkFileDecoder.nativeDecodeFile("/sdcard", null, "a.pcm"), List.of(), missing),
        row("decode: null output name",
            () -> SilkFileDecoder.nativeDecodeFile("/sdcard", "a.silk", null), List.of(), missing),
        row("decode: a directory of 5,000 characters",
            ()
                -> SilkFileDecoder.nativeDecodeFile(LONG_DIR, "a.silk", "a.pcm"),
            List.of("qvmobile::decodeSilkFile(\"" + LONG_DIR + "/a.silk\",\"" + LONG_DIR
                + "/a.pcm\")")));
  }

  /** A fresh substitute and instance (H1) for each row. */
  private static void startRow() {
    proxy.qvmedia_releaseSdkIns();
    EngineProbe.reset();
    proxy.qvmedia_createSdkIns();
    EngineProbe.clearJournal();
  }

  @TestFactory
  Stream<DynamicTest> badInputGetsTheOutcomeTheCodeDefines() {
    List<Case> cases = new ArrayList<>();
    cases.addAll(serverListCases());
    cases.addAll(stringAndBufferCases());
    cases.addAll(pcmCases());
    cases.addAll(parameterCases());
    cases.addAll(silkCases());
    return cases.stream().map(c -> dynamicTest(c.name(), () -> {
      startRow();

      Object result = c.call().call(); // any exception fails the row

      assertEquals(c.result(), result, "result");
      assertEquals(c.engine(), EngineProbe.journal(), "engine calls");
      List<LogLine> lines = EngineProbe.logLines();
      assertEquals(c.errors().size(), lines.size(), "error lines: " + lines);
      for (int i = 0; i < lines.size(); ++i) {
        assertTrue(c.errors().get(i).matches(lines.get(i)),
            "expected " + c.errors().get(i) + ", got " + lines.get(i));
      }
    }));
  }
}
