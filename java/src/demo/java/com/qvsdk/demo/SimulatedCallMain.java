package com.qvsdk.demo;

import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * Runs one simulated call from the command line and prints what happened. Exit status 0 for a
 * good call, 1 for a call that failed, 2 for a bad command line, input file or output path.
 */
public final class SimulatedCallMain {
  public static final int OK = 0;
  public static final int CALL_FAILED = 1;
  public static final int BAD_USAGE = 2;

  private static final double DEFAULT_SECONDS = 4;
  private static final double MAX_SECONDS = 3600;
  private static final int DEFAULT_DELAY_MS = 100;
  private static final int MAX_DELAY_MS = 2000;

  private static final String USAGE = String.join("\n",
      "usage: run-call.sh [options] [input.wav]",
      "  input.wav          what to send: 16-bit PCM, 16000 Hz, mono (default: a generated",
      "                     speech-like test signal)",
      "  --seconds S        seconds of audio to send: more than 0, at most " + (int) MAX_SECONDS,
      "                     (default " + (int) DEFAULT_SECONDS + "; with a WAV file all of it)",
      "  --delay-ms MS      loopback delay of the simulated network: 0 to " + MAX_DELAY_MS
          + " (default " + DEFAULT_DELAY_MS + ")",
      "  --output FILE      WAV file for the played audio (default: redavivu-call.wav in the",
      "                     temporary directory)",
      "  --unpaced          run as fast as the machine allows instead of in real time",
      "  --help             this text",
      "An option's value may also follow it after '=', as in --delay-ms=50.",
      "",
      "exit status:",
      "  " + OK + "  a good call",
      "  " + CALL_FAILED + "  the call failed, or the native libraries could not be loaded",
      "  " + BAD_USAGE + "  a bad command line, input file or output path");

  /** The parsed command line. */
  public static final class Arguments {
    /** The WAV file to send, or null for the test signal. */
    public Path input;
    /** Null: the default, which depends on the input. */
    public Double seconds;
    public int delayMs = DEFAULT_DELAY_MS;
    public Path output = Paths.get(System.getProperty("java.io.tmpdir"), "redavivu-call.wav");
    public boolean paced = true;
    public boolean help;

    private Arguments() {}

    /**
     * Parses {@code args}.
     *
     * @throws IllegalArgumentException with the message to show for a bad command line
     */
    public static Arguments parse(String[] args) {
      Arguments a = new Arguments();
      for (int i = 0; i < args.length; i++) {
        String arg = args[i];
        // --option=value, or --option and the value as the next argument.
        int equals = arg.startsWith("--") ? arg.indexOf('=') : -1;
        String option = equals < 0 ? arg : arg.substring(0, equals);
        String inline = equals < 0 ? null : arg.substring(equals + 1);
        switch (option) {
          case "--help":
          case "-h":
            noValue(option, inline);
            a.help = true;
            break;
          case "--unpaced":
            noValue(option, inline);
            a.paced = false;
            break;
          case "--seconds": {
            String text = inline != null ? inline : value(args, ++i, option);
            a.seconds = number(option, text);
            if (!(a.seconds > 0 && a.seconds <= MAX_SECONDS)) {
              throw new IllegalArgumentException("--seconds must be more than 0 and at most "
                  + (int) MAX_SECONDS + ", not " + text);
            }
            break;
          }
          case "--delay-ms": {
            String text = inline != null ? inline : value(args, ++i, option);
            double delay = number(option, text);
            // Checked before rounding, so that NaN and -0.4 are refused rather than taken as 0.
            if (!(delay >= 0 && delay <= MAX_DELAY_MS)) {
              throw new IllegalArgumentException(
                  "--delay-ms must be from 0 to " + MAX_DELAY_MS + ", not " + text);
            }
            a.delayMs = (int) Math.round(delay);
            break;
          }
          case "--output": {
            String path = inline != null ? inline : value(args, ++i, option);
            // Paths.get("") is the working directory, which would read as "is a directory".
            if (path.isEmpty()) {
              throw new IllegalArgumentException("--output: the value is empty");
            }
            a.output = Paths.get(path);
            break;
          }
          default:
            if (arg.startsWith("-") || a.input != null) {
              throw new IllegalArgumentException("unexpected argument " + arg);
            }
            a.input = Paths.get(arg);
        }
      }
      return a;
    }

    private static String value(String[] args, int i, String option) {
      if (i >= args.length) {
        throw new IllegalArgumentException(option + " needs a value");
      }
      return args[i];
    }

    private static void noValue(String option, String inline) {
      if (inline != null) {
        throw new IllegalArgumentException(option + " takes no value");
      }
    }

    private static double number(String option, String text) {
      try {
        return Double.parseDouble(text);
      } catch (NumberFormatException e) {
        throw new IllegalArgumentException(option + ": not a number: " + text);
      }
    }
  }

  private SimulatedCallMain() {}

  public static void main(String[] args) {
    System.exit(run(args, System.out, System.err));
  }

  /** Runs the command line {@code args}; returns the exit status. */
  public static int run(String[] args, PrintStream out, PrintStream err) {
    Arguments arguments;
    SimulatedCall.Options options;
    try {
      arguments = Arguments.parse(args);
      if (arguments.help) {
        out.println(USAGE);
        return OK;
      }
      String outputProblem = outputProblem(arguments.output, arguments.input);
      if (outputProblem != null) {
        // Before the call, not after it.
        err.println("run-call: --output " + arguments.output + ": " + outputProblem);
        return BAD_USAGE;
      }
      options = options(arguments, out, err);
    } catch (IllegalArgumentException e) {
      err.println("run-call: " + e.getMessage());
      err.println(USAGE);
      return BAD_USAGE;
    } catch (NoSuchFileException e) {
      err.println("run-call: " + e.getFile() + ": no such file");
      return BAD_USAGE;
    } catch (AccessDeniedException e) {
      err.println("run-call: " + e.getFile() + ": permission denied");
      return BAD_USAGE;
    } catch (IOException e) {
      err.println("run-call: cannot use the input: " + e.getMessage());
      return BAD_USAGE;
    }
    try {
      // Opened now: a file that takes no bytes (/proc/version, say) is a bad output path too.
      options.openOutput();
    } catch (IOException e) {
      options.discard();
      err.println("run-call: --output " + e.getMessage());
      return BAD_USAGE;
    }
    try {
      QVMediaJniProxy.loadLibrary();
      SubstituteCallSimulation.load();
    } catch (UnsatisfiedLinkError e) {
      options.discard();
      err.println("run-call: cannot load the native libraries: " + e.getMessage());
      return CALL_FAILED;
    }
    out.println("simulated call: lib" + QVMediaJniProxy.LIBRARY_NAME
        + " with the substitute engine's call simulation");
    return call(options, out, err);
  }

  /**
   * Why the WAV file cannot be written at {@code output}, or null when it can: checked before the
   * output is opened, which empties it, and before the call.
   */
  static String outputProblem(Path output, Path input) {
    Path file = output.toAbsolutePath();
    Path directory = file.getParent();
    if (Files.isDirectory(file)) {
      return "is a directory";
    }
    if (input != null && isSameFile(input, file)) {
      return "is the input file " + input;
    }
    if (directory == null || !Files.isDirectory(directory)) {
      return "no directory " + directory;
    }
    if (!Files.isWritable(directory) || (Files.exists(file) && !Files.isWritable(file))) {
      return "cannot write there (permission denied)";
    }
    return null;
  }

  /** True when both name one existing file, by whatever paths; false when either is missing. */
  private static boolean isSameFile(Path a, Path b) {
    try {
      return Files.exists(a) && Files.exists(b) && Files.isSameFile(a, b);
    } catch (IOException e) {
      return false;
    }
  }

  private static SimulatedCall.Options options(Arguments a, PrintStream out, PrintStream err)
      throws IOException {
    InputStream pcm;
    long length;
    String name;
    int bytesPerSecond = PcmFormat.SAMPLE_RATE_HZ * PcmFormat.CHANNELS * PcmFormat.BYTES_PER_SAMPLE;
    if (a.input != null) {
      List<String> warnings = new ArrayList<>();
      WavFile.Pcm file = WavFile.openPcm(a.input, warnings);
      for (String warning : warnings) {
        err.println("run-call: warning: " + warning);
      }
      length = file.length;
      if (a.seconds != null) {
        int sampleBytes = PcmFormat.CHANNELS * PcmFormat.BYTES_PER_SAMPLE;
        long limit = (long) (a.seconds * bytesPerSecond) / sampleBytes * sampleBytes;
        length = Math.min(length, limit);
      }
      if (length == 0) {
        file.close();
        throw new IOException(a.input + ": no samples");
      }
      pcm = file.stream;
      name = a.input.toString();
    } else {
      double seconds = a.seconds == null ? DEFAULT_SECONDS : a.seconds;
      int frames = (int) Math.max(1, Math.round(seconds * 1000 / PcmFormat.FRAME_MS));
      pcm = TestSignal.stream(frames);
      length = (long) frames * PcmFormat.FRAME_BYTES;
      name = "test signal (speech-like bursts)";
    }
    return new SimulatedCall.Options()
        .input(pcm, length, String.format("%s, %.2f s", name, length / (double) bytesPerSecond))
        .delayMs(a.delayMs)
        .paced(a.paced)
        .output(a.output)
        .log(out);
  }

  private static int call(SimulatedCall.Options options, PrintStream out, PrintStream err) {
    try {
      CallResult result = SimulatedCall.run(options, new SubstituteCallSimulation());
      out.println();
      result.printSummary(out);
      List<String> problems = result.problems();
      if (problems.isEmpty()) {
        out.println("call OK");
        return OK;
      }
      for (String problem : problems) {
        err.println("run-call: " + problem);
      }
      return CALL_FAILED;
    } catch (SimulatedCall.CallFailedException | IOException e) {
      err.println("run-call: the call failed: " + e.getMessage());
      return CALL_FAILED;
    } catch (InterruptedException e) {
      err.println("run-call: interrupted");
      return CALL_FAILED;
    }
  }
}
