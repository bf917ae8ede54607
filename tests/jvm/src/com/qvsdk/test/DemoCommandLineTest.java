package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.demo.SimulatedCallMain;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.stream.Stream;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The demo's command line without a native library: an output it cannot write is refused, with
 * its reason, before the call (which here could not even load the bridge).
 */
class DemoCommandLineTest {
  @TempDir static Path tmp;

  static Stream<Arguments> unwritableOutputs() {
    return Stream.of(Arguments.of("/nonexistent/dir/x.wav", "no directory /nonexistent/dir"),
        Arguments.of(tmp.toString(), "is a directory"));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("unwritableOutputs")
  void anOutputThatCannotBeWrittenIsRefusedBeforeTheCall(String output, String reason) {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    ByteArrayOutputStream err = new ByteArrayOutputStream();
    int status = SimulatedCallMain.run(new String[] {"--seconds", "1", "--output", output},
        new PrintStream(out, true), new PrintStream(err, true));

    String errors = err.toString(StandardCharsets.UTF_8);
    assertEquals(SimulatedCallMain.BAD_USAGE, status, errors);
    assertEquals("run-call: --output " + output + ": " + reason + "\n", errors);
    assertEquals("", out.toString(StandardCharsets.UTF_8), "nothing of a call");
    assertTrue(tmp.toFile().isDirectory());
  }
}
