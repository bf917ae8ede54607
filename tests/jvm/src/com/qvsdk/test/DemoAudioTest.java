package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.demo.LoopbackDelay;
import com.qvsdk.demo.TestSignal;
import com.qvsdk.demo.WavFile;
import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The demo's audio helpers without a native library: WAV files and the loopback delay. */
class DemoAudioTest {
  private static final byte[] PCM = {1, 2, 3, 4, 5, 6, -7, -8};

  // --- WAV files ------------------------------------------------------------------------------

  /** A "fmt " chunk body: format, channels, rate, bits (16 bytes, or 40 for extensible). */
  private static byte[] fmt(int format, int channels, int rate, int bits, int subFormat) {
    boolean extensible = format == 0xFFFE;
    ByteBuffer b = ByteBuffer.allocate(extensible ? 40 : 16).order(ByteOrder.LITTLE_ENDIAN);
    b.putShort((short) format)
        .putShort((short) channels)
        .putInt(rate)
        .putInt(rate * channels * bits / 8)
        .putShort((short) (channels * bits / 8))
        .putShort((short) bits);
    if (extensible) {
      b.putShort((short) 22).putShort((short) bits).putInt(0).putShort((short) subFormat);
    }
    return b.array();
  }

  private static byte[] fmt(int format, int channels, int rate, int bits) {
    return fmt(format, channels, rate, bits, 0);
  }

  private static byte[] header(String id, int size) {
    ByteBuffer b = ByteBuffer.allocate(8).order(ByteOrder.LITTLE_ENDIAN);
    return b.put(id.getBytes(StandardCharsets.US_ASCII)).putInt(size).array();
  }

  /** A chunk, padded to an even size. */
  private static byte[] chunk(String id, byte[] body) {
    return concat(header(id, body.length), Arrays.copyOf(body, body.length + (body.length & 1)));
  }

  private static byte[] riff(byte[]... chunks) {
    ByteArrayOutputStream body = new ByteArrayOutputStream();
    for (byte[] c : chunks) {
      body.write(c, 0, c.length);
    }
    return chunk("RIFF", concat("WAVE".getBytes(StandardCharsets.US_ASCII), body.toByteArray()));
  }

  private static byte[] concat(byte[] a, byte[] b) {
    byte[] both = Arrays.copyOf(a, a.length + b.length);
    System.arraycopy(b, 0, both, a.length, b.length);
    return both;
  }

  static Stream<Arguments> readableFiles() {
    byte[] fmt = chunk("fmt ", fmt(1, 1, 16000, 16));
    return Stream.of(Arguments.of("as written", WavFile.encode(PCM), PCM, List.of()),
        Arguments.of("extensible PCM",
            riff(chunk("fmt ", fmt(0xFFFE, 1, 16000, 16, 1)), chunk("data", PCM)), PCM,
            List.of()),
        Arguments.of("odd-sized chunk skipped with its pad byte",
            riff(fmt, chunk("LIST", new byte[] {9, 9, 9}), chunk("data", PCM)), PCM, List.of()),
        Arguments.of("data chunk longer than the file, ending in half a sample",
            concat(riff(fmt), concat(header("data", 1000), Arrays.copyOf(PCM, 7))),
            Arrays.copyOf(PCM, 6),
            List.of("f.wav: the data chunk says 1000 bytes, but the file ends after 7: the file"
                + " was cut short; sending the 6 bytes there are (0.00 s)")));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("readableFiles")
  void readsThePcmOfFilesInTheCallsFormatWarningOfACutFile(
      String name, byte[] file, byte[] pcm, List<String> warnings) throws Exception {
    List<String> warned = new ArrayList<>();
    assertArrayEquals(pcm, WavFile.parsePcm(file, "f.wav", warned));
    assertEquals(warnings, warned);
  }

  static Stream<Arguments> refusedFiles() {
    byte[] data = chunk("data", PCM);
    return Stream.of(
        Arguments.of("not a WAV file", "RIFF????AVI LIST".getBytes(StandardCharsets.US_ASCII)),
        Arguments.of("8-bit", riff(chunk("fmt ", fmt(1, 1, 16000, 8)), data)),
        Arguments.of("2 channel", riff(chunk("fmt ", fmt(1, 2, 16000, 16)), data)),
        Arguments.of("44100 Hz", riff(chunk("fmt ", fmt(1, 1, 44100, 16)), data)),
        Arguments.of("format 3", riff(chunk("fmt ", fmt(3, 1, 16000, 32)), data)),
        Arguments.of("format 3", riff(chunk("fmt ", fmt(0xFFFE, 1, 16000, 16, 3)), data)),
        Arguments.of("no data chunk", riff(chunk("fmt ", fmt(1, 1, 16000, 16)))),
        Arguments.of(
            "data chunk before the format chunk", riff(data, chunk("fmt ", fmt(1, 1, 16000, 16)))),
        Arguments.of("truncated format chunk", riff(chunk("fmt ", new byte[8]), data)));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("refusedFiles")
  void refusesOtherFormatsNamingWhatIsWrong(String problem, byte[] file) {
    WavFile.UnsupportedFormatException e = assertThrows(
        WavFile.UnsupportedFormatException.class,
        () -> WavFile.parsePcm(file, "f.wav", new ArrayList<>()));
    assertTrue(e.getMessage().startsWith("f.wav: "), e.getMessage());
    assertTrue(e.getMessage().contains(problem), e.getMessage());
  }

  // --- Loopback delay -------------------------------------------------------------------------

  /** A second and a fifth of the test signal: longer than the stretch the search compares. */
  private static final byte[] CAPTURED = TestSignal.generate(60);

  private static byte[] delayed(byte[] captured, int delayBytes) {
    return concat(new byte[delayBytes], captured);
  }

  @ParameterizedTest(name = "{0} bytes")
  @ValueSource(ints = {0, 2, 3200, 32000})
  void findsTheDelayOfAnExactDelayedCopy(int delayBytes) {
    byte[] played = delayed(CAPTURED, delayBytes);
    assertEquals(delayBytes, LoopbackDelay.find(CAPTURED, played));
    assertTrue(LoopbackDelay.isDelayedCopy(CAPTURED, played, delayBytes));
  }

  @Test
  void findsTheDelayOfAudioThatStartsWithSilence() {
    byte[] captured = concat(new byte[5000], CAPTURED);
    assertEquals(640, LoopbackDelay.find(captured, delayed(captured, 640)));
  }

  @Test
  void silenceHasNoDelay() {
    byte[] silence = new byte[6400];
    assertEquals(LoopbackDelay.NOT_FOUND, LoopbackDelay.find(silence, delayed(silence, 640)));
  }

  @Test
  void audioThatNeverLinesUpHasNoDelay() {
    byte[] played = delayed(CAPTURED, 640);
    played[640 + 1000]++;
    assertEquals(LoopbackDelay.NOT_FOUND, LoopbackDelay.find(CAPTURED, played));
  }

  @Test
  void aDelayedCopyMustMatchToTheEndAndBeSilentBefore() {
    byte[] lateDifference = delayed(CAPTURED, 640);
    lateDifference[lateDifference.length - 1]++;
    byte[] noiseInTheDelay = delayed(CAPTURED, 640);
    noiseInTheDelay[10] = 1;
    byte[] shortened = Arrays.copyOf(delayed(CAPTURED, 640), 640 + CAPTURED.length - 2);
    byte[] extra = Arrays.copyOf(delayed(CAPTURED, 640), 640 + CAPTURED.length + 2);
    for (byte[] played : new byte[][] {lateDifference, noiseInTheDelay, shortened, extra}) {
      assertEquals(640, LoopbackDelay.find(CAPTURED, played));
      assertTrue(!LoopbackDelay.isDelayedCopy(CAPTURED, played, 640));
    }
  }
}
