package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.demo.SimulatedCallMain;
import com.qvsdk.demo.WavFile;
import com.qvsdk.mobile.audio.PcmFormat;
import java.io.IOException;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The demo's command line without a native library: what it accepts and what it makes of it,
 * what it refuses and with which message, all before the call (which here could not even load
 * the bridge).
 */
class DemoCommandLineTest {
  @TempDir static Path tmp;

  /** What one run printed and returned. */
  private static final class Run {
    final int status;
    final String out;
    final String err;

    Run(String... args) {
      ByteArrayOutputStream outBytes = new ByteArrayOutputStream();
      ByteArrayOutputStream errBytes = new ByteArrayOutputStream();
      status = SimulatedCallMain.run(
          args, new PrintStream(outBytes, true), new PrintStream(errBytes, true));
      out = outBytes.toString(StandardCharsets.UTF_8);
      err = errBytes.toString(StandardCharsets.UTF_8);
    }

    String firstErrorLine() {
      return err.split("\n", -1)[0];
    }
  }

  private static String[] args(String line) {
    return line.isEmpty() ? new String[0] : line.split(" ");
  }

  // --- Accepted -------------------------------------------------------------------------------

  /** A command line, then seconds, delay, output, paced and input as parsed (null: default). */
  static Stream<Arguments> acceptedLines() {
    return Stream.of(Arguments.of("", null, 100, null, true, null),
        Arguments.of("--delay-ms 50", null, 50, null, true, null),
        Arguments.of("--delay-ms=50", null, 50, null, true, null),
        Arguments.of("--delay-ms=0 --seconds=3600", 3600.0, 0, null, true, null),
        Arguments.of("--delay-ms 1999.6 --seconds 0.01", 0.01, 2000, null, true, null),
        Arguments.of("--seconds=2.5 --output=out.wav --unpaced in.wav", 2.5, 100, "out.wav", false,
            "in.wav"),
        Arguments.of("in.wav --output a=b.wav", null, 100, "a=b.wav", true, "in.wav"),
        Arguments.of("--output=a=b.wav", null, 100, "a=b.wav", true, null));
  }

  @ParameterizedTest(name = "[{0}]")
  @MethodSource("acceptedLines")
  void optionsWithAValueTakeItAsTheNextArgumentOrAfterEquals(String line, Double seconds,
      int delayMs, String output, boolean paced, String input) {
    SimulatedCallMain.Arguments a = SimulatedCallMain.Arguments.parse(args(line));

    assertEquals(seconds, a.seconds);
    assertEquals(delayMs, a.delayMs);
    if (output != null) {
      assertEquals(Paths.get(output), a.output);
    }
    assertEquals(paced, a.paced);
    assertEquals(input == null ? null : Paths.get(input), a.input);
  }

  // --- Refused --------------------------------------------------------------------------------

  /** A command line and the first line of what it gets on stderr. */
  static Stream<Arguments> refusedLines() {
    return Stream.of(
        Arguments.of("--delay-ms NaN", "--delay-ms must be from 0 to 2000, not NaN"),
        Arguments.of("--delay-ms=NaN", "--delay-ms must be from 0 to 2000, not NaN"),
        Arguments.of("--delay-ms Infinity", "--delay-ms must be from 0 to 2000, not Infinity"),
        Arguments.of("--delay-ms=-Infinity", "--delay-ms must be from 0 to 2000, not -Infinity"),
        Arguments.of("--delay-ms -1", "--delay-ms must be from 0 to 2000, not -1"),
        Arguments.of("--delay-ms -0.4", "--delay-ms must be from 0 to 2000, not -0.4"),
        Arguments.of("--delay-ms 2000.6", "--delay-ms must be from 0 to 2000, not 2000.6"),
        Arguments.of("--delay-ms=fifty", "--delay-ms: not a number: fifty"),
        Arguments.of("--delay-ms", "--delay-ms needs a value"),
        Arguments.of("--seconds NaN", "--seconds must be more than 0 and at most 3600, not NaN"),
        Arguments.of("--seconds=0", "--seconds must be more than 0 and at most 3600, not 0"),
        Arguments.of("--seconds 3600.5",
            "--seconds must be more than 0 and at most 3600, not 3600.5"),
        Arguments.of("--seconds=", "--seconds: not a number: "),
        Arguments.of("--output", "--output needs a value"),
        Arguments.of("--output=", "--output: the value is empty"),
        Arguments.of("--unpaced=yes", "--unpaced takes no value"),
        Arguments.of("--help=1", "--help takes no value"),
        Arguments.of("--loud=1", "unexpected argument --loud=1"),
        Arguments.of("-x", "unexpected argument -x"),
        Arguments.of("a.wav b.wav", "unexpected argument b.wav"));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("refusedLines")
  void aBadCommandLineIsRefusedWithItsReasonAndTheUsage(String line, String message) {
    Run run = new Run(args(line));

    assertEquals(SimulatedCallMain.BAD_USAGE, run.status, run.err);
    assertEquals("run-call: " + message, run.firstErrorLine());
    assertTrue(run.err.contains("\nusage: run-call.sh"), run.err);
    assertEquals("", run.out, "nothing of a call");
  }

  @Test
  void anEmptyOutputAsItsOwnArgumentIsRefusedAsEmpty() {
    Run run = new Run("--seconds", "1", "--output", "");

    assertEquals(SimulatedCallMain.BAD_USAGE, run.status, run.err);
    assertEquals("run-call: --output: the value is empty", run.firstErrorLine());
  }

  @Test
  void helpGivesTheRangesTheEqualsFormAndTheExitStatuses() {
    Run run = new Run("--help");

    assertEquals(SimulatedCallMain.OK, run.status);
    assertEquals("", run.err);
    List<String> lines = Arrays.asList(run.out.split("\n"));
    for (String expected : new String[] {"more than 0, at most 3600", "0 to 2000 (default 100)",
             "--delay-ms=50", "exit status:", "  0  a good call", "  1  the call failed",
             "  2  a bad command line, input file or output path"}) {
      assertTrue(lines.stream().anyMatch(l -> l.contains(expected)), expected + " in\n" + run.out);
    }
  }

  // --- Files ----------------------------------------------------------------------------------

  /** An input or output that cannot be used, and the message naming it with the reason. */
  static Stream<Arguments> unusableFiles() throws IOException {
    String missing = tmp.resolve("missing.wav").toString();
    String out = tmp.resolve("out.wav").toString();
    String in = input().toString();
    Path link = tmp.resolve("link-to-input.wav");
    Files.deleteIfExists(link);
    Files.createSymbolicLink(link, input());
    String otherPath = tmp.resolve(".").resolve("input.wav").toString();
    return Stream.of(
        // Root may write almost anywhere; this file takes no bytes even from root.
        Arguments.of("--output /proc/version",
            "--output /proc/version: cannot write: Input/output error"),
        Arguments.of("--output " + in + " " + in, "--output " + in + ": is the input file " + in),
        Arguments.of("--output " + link + " " + in,
            "--output " + link + ": is the input file " + in),
        Arguments.of("--output " + otherPath + " " + link,
            "--output " + otherPath + ": is the input file " + link),
        Arguments.of("--output /nonexistent/dir/x.wav",
            "--output /nonexistent/dir/x.wav: no directory /nonexistent/dir"),
        Arguments.of("--output " + tmp, "--output " + tmp + ": is a directory"),
        Arguments.of("--output=" + tmp, "--output " + tmp + ": is a directory"),
        Arguments.of("--output " + out + " " + tmp,
            "cannot use the input: " + tmp + ": is a directory, not a WAV file"),
        Arguments.of("--output " + out + " " + missing, missing + ": no such file"));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("unusableFiles")
  void aFileThatCannotBeUsedIsNamedAndRefusedBeforeTheCall(String line, String message)
      throws IOException {
    input();
    Run run = new Run(args("--seconds 1 " + line));

    assertEquals(SimulatedCallMain.BAD_USAGE, run.status, run.err);
    assertEquals("run-call: " + message + "\n", run.err);
    assertEquals("", run.out, "nothing of a call");
    assertTrue(tmp.toFile().isDirectory());
    assertArrayEquals(INPUT_WAV, Files.readAllBytes(input()), "the input file is untouched");
  }

  private static final byte[] INPUT_WAV = WavFile.encode(new byte[PcmFormat.FRAME_BYTES]);

  /** A short WAV file, the input of the cases that name one, the same before each. */
  private static Path input() throws IOException {
    return Files.write(tmp.resolve("input.wav"), INPUT_WAV);
  }
}
