package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.demo.LoopbackDelay;
import com.qvsdk.demo.PlaybackCheck;
import com.qvsdk.demo.TestSignal;
import com.qvsdk.demo.WavFile;
import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The demo's audio helpers without a native library: WAV files, the test signal, and the check of
 * played against captured audio with the loopback delay.
 */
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

  @ParameterizedTest(name = "in pieces of {0} bytes")
  @ValueSource(ints = {1, 7, 640, 1 << 20})
  void aFileWrittenAsItComesIsTheCanonicalFileOfAllItsSamples(int piece, @TempDir Path dir)
      throws Exception {
    byte[] pcm = TestSignal.generate(7);
    Path file = dir.resolve("streamed.wav");
    try (WavFile.Writer writer = WavFile.Writer.create(file)) {
      for (int at = 0; at < pcm.length; at += piece) {
        writer.write(pcm, at, Math.min(piece, pcm.length - at));
      }
    }
    assertArrayEquals(WavFile.encode(pcm), Files.readAllBytes(file));
    assertArrayEquals(pcm, WavFile.readPcm(file));
  }

  @Test
  void aFileReadAsItIsNeededHoldsItsSamplesFromItsFirstOn(@TempDir Path dir) throws Exception {
    byte[] fmt = chunk("fmt ", fmt(1, 1, 16000, 16));
    byte[] pcm = TestSignal.generate(3);
    Path file = dir.resolve("in.wav");
    Files.write(file, riff(chunk("LIST", new byte[5000]), fmt, chunk("data", pcm)));
    try (WavFile.Pcm opened = WavFile.openPcm(file, new ArrayList<>())) {
      assertEquals(pcm.length, opened.length);
      assertArrayEquals(pcm, opened.stream.readAllBytes());
    }
  }

  // --- Test signal ----------------------------------------------------------------------------

  @Test
  void theStreamedSignalIsTheGeneratedOneReadInAnyPieces() throws Exception {
    byte[] whole = TestSignal.generate(80);
    for (int piece : new int[] {1, 333, 640, 100_000}) {
      ByteArrayOutputStream read = new ByteArrayOutputStream();
      try (InputStream in = TestSignal.stream(80)) {
        byte[] buffer = new byte[piece];
        for (int n; (n = in.read(buffer, 0, piece)) >= 0;) {
          read.write(buffer, 0, n);
        }
      }
      assertArrayEquals(whole, read.toByteArray(), "pieces of " + piece);
    }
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

  // --- Played against captured, as a call feeds them ------------------------------------------

  /**
   * Feeds {@code captured} and {@code played} to a check the way a call does: capture runs ahead
   * by up to {@code ahead} bytes beyond the delay, in pieces of {@code piece} bytes, playback
   * follows.
   */
  private static PlaybackCheck feed(
      byte[] captured, byte[] played, int delayBytes, int ahead, int piece) {
    PlaybackCheck check = new PlaybackCheck(delayBytes, ahead);
    int c = 0;
    int p = 0;
    while (c < captured.length || p < played.length) {
      int n = Math.min(piece, captured.length - c);
      // With nothing left to play, capture goes on regardless, and the check must refuse it.
      if (n > 0 && (delayBytes + c + n - p <= ahead || p == played.length)) {
        check.captured(captured, c, n);
        c += n;
      } else {
        int m = Math.min(piece, played.length - p);
        check.played(played, p, m);
        p += m;
      }
    }
    return check;
  }

  static Stream<Arguments> playedVariants() {
    byte[] exact = delayed(CAPTURED, 640);
    byte[] lateDifference = exact.clone();
    lateDifference[lateDifference.length - 1]++;
    byte[] earlyDifference = exact.clone();
    earlyDifference[640 + 3]++;
    byte[] noiseInTheDelay = exact.clone();
    noiseInTheDelay[10] = 1;
    int notFound = LoopbackDelay.NOT_FOUND;
    return Stream.of(Arguments.of("exact", exact, true, 640),
        Arguments.of("late difference", lateDifference, false, 640),
        Arguments.of("difference in the first second", earlyDifference, false, notFound),
        Arguments.of("noise in the delay", noiseInTheDelay, false, 640),
        Arguments.of("two bytes short", Arrays.copyOf(exact, exact.length - 2), false, 640),
        Arguments.of("two bytes extra", Arrays.copyOf(exact, exact.length + 2), false, 640));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("playedVariants")
  void aDelayedCopyMustMatchToTheEndAndBeSilentBefore(
      String name, byte[] played, boolean isCopy, int delay) {
    for (int piece : new int[] {2, 640, 4000}) {
      PlaybackCheck check = feed(CAPTURED, played, 640, 640 + 4000, piece);
      assertEquals(isCopy, check.isDelayedCopy(), "pieces of " + piece);
      assertEquals(delay, check.measuredDelayBytes(), "pieces of " + piece);
      assertEquals(played.length, check.playedBytes());
    }
  }

  @ParameterizedTest(name = "{0} bytes")
  @ValueSource(ints = {0, 2, 3200, 64000})
  void findsDelaysUpToHowFarCaptureMayRunAheadInBoundedMemory(int delayBytes) {
    // Ten seconds through a check that keeps less than a tenth of it.
    byte[] captured = TestSignal.generate(500);
    int ahead = delayBytes + 20 * 640;
    PlaybackCheck check = feed(captured, delayed(captured, delayBytes), delayBytes, ahead, 640);
    assertTrue(check.isDelayedCopy());
    assertEquals(delayBytes, check.measuredDelayBytes());
    assertEquals(captured.length, check.capturedBytes());
  }

  @Test
  void captureMayNotRunFurtherAheadThanTheCheckHolds() {
    PlaybackCheck check = new PlaybackCheck(640, 1640);
    check.captured(CAPTURED, 0, 1640);
    assertThrows(IllegalStateException.class, () -> check.captured(CAPTURED, 1640, 1));
    // The delay's silence frees nothing; the first captured byte played frees one.
    check.played(new byte[640], 0, 640);
    assertThrows(IllegalStateException.class, () -> check.captured(CAPTURED, 1640, 1));
    check.played(CAPTURED, 0, 1);
    check.captured(CAPTURED, 1640, 1);
    assertEquals(1641, check.capturedBytes());
  }
}
