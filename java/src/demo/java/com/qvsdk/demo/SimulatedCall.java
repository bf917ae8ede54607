package com.qvsdk.demo;

import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.mobile.util.SdkEnvironment;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.concurrent.TimeUnit;

/**
 * One call through the SDK against an engine that simulates it: the engine starts the capture
 * and playback threads, loops the captured audio back to playback after a delay and reports what
 * it hears as events. The capture thread sends the input PCM; the playback thread keeps what it
 * is given, compares it with what was captured as it arrives and streams it to the WAV file. The
 * call ends once everything captured has been played back; then it is stopped and the instance
 * released. Its memory stays the same however long it runs.
 *
 * <p>Needs the native library loaded ({@link QVMediaJniProxy#loadLibrary()}) and a {@link
 * Simulation} that switches the engine's simulation on. Calls are not reentrant: the capture
 * source and playback sink are process-wide.
 */
public final class SimulatedCall {
  /** Switches on the engine's call simulation. */
  public interface Simulation {
    /**
     * Makes the engine's next start run a simulated call with {@code settings}.
     *
     * @throws IllegalArgumentException when the engine refuses them
     */
    void configure(Settings settings);
  }

  /** What the engine is asked to simulate. The PCM format is the one of {@link PcmFormat}. */
  public static final class Settings {
    public final int sampleRate = PcmFormat.SAMPLE_RATE_HZ;
    public final int channels = PcmFormat.CHANNELS;
    /** Bytes per frame of the engine's analysis: one 20 ms frame. */
    public final int frameBytes = PcmFormat.FRAME_BYTES;
    /** Silence the loopback holds before the first captured byte. */
    public final int delayMs;
    /** Capacity of the loopback queue, the delay's silence included. */
    public final int queueBytes;
    public final int connectCode = CONNECT_CODE;
    public final int hangupCode = HANGUP_CODE;
    /** Root mean square above which a frame counts as speech. */
    public final int speakingThreshold = 500;
    /** Frames between two speaker-change events: one a second. */
    public final int speakerChangeEvery = 1000 / PcmFormat.FRAME_MS;

    Settings(int delayMs, int queueBytes) {
      this.delayMs = delayMs;
      this.queueBytes = queueBytes;
    }
  }

  /** What to send and where to report. */
  public static final class Options {
    InputStream input = new ByteArrayInputStream(new byte[0]);
    long inputBytes;
    String inputName = "nothing";
    int delayMs = 100;
    boolean paced = true;
    Path output;
    /** The WAV file opened ahead of the call ({@link #openOutput}), or null. */
    WavFile.Writer openedOutput;
    PrintStream log = new PrintStream(new OutputStream() {
      @Override
      public void write(int b) {}
    });
    long stallMillis = 10_000;

    /** The PCM to capture, in {@link PcmFormat}, and how to name it in the summary. */
    public Options input(byte[] pcm, String name) {
      return input(new ByteArrayInputStream(pcm.clone()), pcm.length, name);
    }

    /**
     * The PCM to capture, read as the call sends it: {@code length} bytes of {@code pcm}, which
     * the call closes when it ends.
     */
    public Options input(InputStream pcm, long length, String name) {
      this.input = pcm;
      this.inputBytes = length;
      this.inputName = name;
      return this;
    }

    public Options delayMs(int delayMs) {
      this.delayMs = delayMs;
      return this;
    }

    /** True (the default): both threads run in real time; false: as fast as they can. */
    public Options paced(boolean paced) {
      this.paced = paced;
      return this;
    }

    /** Where to write the played audio as a WAV file; null (the default) writes none. */
    public Options output(Path output) {
      this.output = output;
      return this;
    }

    /** Where the steps of the call and its progress are reported (default: nowhere). */
    public Options log(PrintStream log) {
      this.log = log;
      return this;
    }

    /**
     * Opens the WAV file of {@link #output} now, its header written, so that a file that cannot
     * be written is found before the call and not during it. The call then writes into it.
     */
    public Options openOutput() throws IOException {
      if (output != null && openedOutput == null) {
        openedOutput = WavFile.Writer.create(output);
      }
      return this;
    }

    /** Closes the input, and the output if it was opened, of a call that will not run. */
    void discard() {
      // Nothing was read from the input nor played into the output, so nothing is lost.
      try {
        input.close();
      } catch (IOException e) {
        // as above
      }
      if (openedOutput != null) {
        try {
          openedOutput.close();
        } catch (IOException e) {
          // as above
        }
        openedOutput = null;
      }
    }

    /** How long the call may go without any audio moving before it counts as stuck. */
    public Options stallMillis(long stallMillis) {
      this.stallMillis = stallMillis;
      return this;
    }
  }

  /** A call that could not be completed. */
  public static final class CallFailedException extends Exception {
    private static final long serialVersionUID = 1L;

    CallFailedException(String message) {
      super(message);
    }
  }

  static final int CONNECT_CODE = 1;
  static final int HANGUP_CODE = 2;

  /** The network types the application reports, as it classifies them. */
  private static final int LOCAL_NET_TYPE = 1;
  private static final int REMOTE_NET_TYPE = 2;

  /** The media servers the instance is prepared with: addresses and two port lists each. */
  private static final String[] SERVER_ADDRESSES = {"10.20.0.11", "10.20.0.12"};
  private static final short[][] SERVER_PORTS_A = {{8000, 8001}, {8000}};
  private static final short[][] SERVER_PORTS_B = {{9000}, {9000, 9001, 9002}};

  /** The smallest loopback queue, as the engine's default. */
  private static final int MIN_QUEUE_BYTES = 64 * 1024;
  /**
   * How far an unpaced capture may run ahead of playback beyond the delay: enough that neither
   * thread waits for the other at every frame, and little memory.
   */
  private static final int AHEAD_BYTES = 64 * PcmFormat.FRAME_BYTES;

  private static final long PROGRESS_EVERY_NANOS = TimeUnit.SECONDS.toNanos(1);

  private final Options options;
  private final Simulation simulation;
  private final PrintStream log;
  private final QVMediaJniProxy proxy = new QVMediaJniProxy();
  private final CallEvents events = new CallEvents(this::volumeReported);
  private final int delayBytes;
  private final int queueBytes;
  private final CallAudio audio;

  private SimulatedCall(
      Options options, Simulation simulation, InputStream input, WavFile.Writer output) {
    this.options = options;
    this.simulation = simulation;
    this.log = options.log;
    int sampleBytes = PcmFormat.CHANNELS * PcmFormat.BYTES_PER_SAMPLE;
    // Whole samples, as the engine rounds the delay.
    this.delayBytes =
        (int) ((long) options.delayMs * PcmFormat.SAMPLE_RATE_HZ / 1000) * sampleBytes;
    this.queueBytes = Math.max(MIN_QUEUE_BYTES, delayBytes + AHEAD_BYTES);
    this.audio = new CallAudio(input, options.inputBytes, paddingBytes(), delayBytes,
        queueBytes, options.paced, events, output);
  }

  private void volumeReported() {
    audio.volumeReported();
  }

  /**
   * The silence after the input that makes the delay and the input together whole frames. The
   * playback thread reads whole frames, each read waiting until the engine has a whole frame for
   * it, so a last part frame would only come out with the hang-up.
   */
  private int paddingBytes() {
    int partial = (int) ((delayBytes + options.inputBytes) % PcmFormat.FRAME_BYTES);
    return partial == 0 ? 0 : PcmFormat.FRAME_BYTES - partial;
  }

  /** Runs one call from instance creation to release. */
  public static CallResult run(Options options, Simulation simulation)
      throws CallFailedException, IOException, InterruptedException {
    if (options.delayMs < 0) {
      options.discard();
      throw new IllegalArgumentException("negative delay: " + options.delayMs);
    }
    // The WAV file is written as the call plays, and made whole however the call ends.
    try (InputStream input = options.input; WavFile.Writer output = options.openedOutput != null
             ? options.openedOutput
             : options.output == null ? null : WavFile.Writer.create(options.output)) {
      return new SimulatedCall(options, simulation, input, output).run();
    }
  }

  private CallResult run() throws CallFailedException, IOException, InterruptedException {
    setEnvironment();
    proxy.setListener(events);
    proxy.qvmedia_createSdkIns();
    try {
      if (proxy.getNativeMediaHandler() == 0) {
        throw new CallFailedException("the engine created no instance");
      }
      prepare();
      printStatistics();
      configureSimulation();
      call();
      Throwable listenerFailure = proxy.takeListenerFailure();
      if (listenerFailure != null) {
        throw new CallFailedException("an event could not be handled: " + listenerFailure);
      }
      if (audio.inputFailure() != null) {
        throw new IOException(
            options.inputName + ": cannot read: " + audio.inputFailure().getMessage(),
            audio.inputFailure());
      }
      if (audio.outputFailure() != null) {
        throw audio.outputFailure();
      }
      return new CallResult(options.inputName, options.delayMs, audio, events, options.output);
    } finally {
      proxy.qvmedia_releaseSdkIns();
      log.println("released");
    }
  }

  private void setEnvironment() {
    Path output = options.output == null ? null : options.output.toAbsolutePath().getParent();
    SdkEnvironment.debugOutputDir = output == null ? null : output.toString();
    SdkEnvironment.localNetType = LOCAL_NET_TYPE;
    SdkEnvironment.remoteNetType = REMOTE_NET_TYPE;
    log.println("environment: debug output " + SdkEnvironment.debugOutputDir + ", network types "
        + LOCAL_NET_TYPE + " (local) and " + REMOTE_NET_TYPE + " (remote)");
  }

  private void prepare() {
    int[] ips = new int[SERVER_ADDRESSES.length];
    StringBuilder servers = new StringBuilder();
    for (int i = 0; i < ips.length; i++) {
      ips[i] = ipv4(SERVER_ADDRESSES[i]);
      servers.append(i == 0 ? "" : ", ")
          .append(SERVER_ADDRESSES[i])
          .append(" (ports A ")
          .append(ports(SERVER_PORTS_A[i]))
          .append(", B ")
          .append(ports(SERVER_PORTS_B[i]))
          .append(')');
    }
    // The engine gives the leading ints, the block and the flag their meaning; these are the
    // values of a plain one-to-one call.
    byte[] block = "redavivu-demo".getBytes(StandardCharsets.US_ASCII);
    proxy.qvmedia_prepare(1, 0, 0, block, 0, 0, (byte) 1, ips, SERVER_PORTS_A, SERVER_PORTS_B);
    log.println("prepared with " + ips.length + " servers: " + servers);
  }

  private void printStatistics() {
    byte[] version = proxy.qvmedia_get_version();
    log.println("engine "
        + (version == null ? "(no version)" : new String(version, StandardCharsets.UTF_8))
        + ", version code " + proxy.qvmedia_get_version_code() + "; rtt " + proxy.qvmedia_get_rtt()
        + " ms, " + proxy.qvmedia_get_total_bytes_read() + " bytes read, "
        + proxy.qvmedia_get_total_bytes_write() + " bytes written");
  }

  private void configureSimulation() throws CallFailedException {
    Settings settings = new Settings(options.delayMs, queueBytes);
    try {
      simulation.configure(settings);
    } catch (IllegalArgumentException e) {
      throw new CallFailedException("the engine refused the simulation: " + e.getMessage());
    }
    log.println("simulation: " + options.delayMs + " ms loopback delay, "
        + (options.paced ? "real time" : "unpaced") + ", sending " + options.inputName);
  }

  /** Starts the call, waits until it has played back everything it captured, and stops it. */
  private void call() throws CallFailedException, InterruptedException {
    AudioRecordThread.setFrameSource(audio);
    AudioPlayThread.setFrameSink(audio);
    boolean stopped = false;
    try {
      log.println("start: engine result " + proxy.qvmedia_start());
      awaitLoopback();
      stopped = true;
      hangUp();
    } finally {
      if (!stopped) {
        hangUp();
      }
      AudioRecordThread.setFrameSource(null);
      AudioPlayThread.setFrameSink(null);
    }
  }

  private void hangUp() {
    audio.hangUp();
    log.println("stop: engine result " + proxy.qvmedia_stop());
  }

  /** Waits until the capture has ended and all of it (after the delay) has been played. */
  private void awaitLoopback() throws CallFailedException, InterruptedException {
    long start = System.nanoTime();
    long nextProgress = start + PROGRESS_EVERY_NANOS;
    long stallNanos = TimeUnit.MILLISECONDS.toNanos(options.stallMillis);
    long lastMove = start;
    int secondsShown = 0;
    CallAudio.Snapshot state = audio.snapshot();
    while (!state.allPlayedBack) {
      long now = System.nanoTime();
      if (now >= nextProgress) {
        printProgress(++secondsShown, state);
        nextProgress += PROGRESS_EVERY_NANOS;
      }
      if (now - lastMove >= stallNanos) {
        throw new CallFailedException(String.format(
            "the call stalled: no audio moved for %d ms (%d frames captured%s, %d of %d bytes"
                + " played back)",
            options.stallMillis, state.framesCaptured, state.captureEnded ? ", all" : "",
            state.bytesPlayed, delayBytes + state.bytesTaken));
      }
      // Woken only at the end, it compares progress from one timer to the next: a stall is
      // reported no earlier than due, at most one progress line late.
      long waitNanos = Math.min(nextProgress, lastMove + stallNanos) - now;
      CallAudio.Snapshot next =
          audio.awaitAllPlayedBack(Math.max(1, TimeUnit.NANOSECONDS.toMillis(waitNanos)));
      if (!next.sameProgressAs(state)) {
        lastMove = System.nanoTime();
      }
      state = next;
    }
  }

  private void printProgress(int seconds, CallAudio.Snapshot state) {
    log.printf("  %3d s  captured %5d frames  played %5d frames  events %6d%n", seconds,
        state.framesCaptured, state.framesPlayed, events.total());
  }

  /** The four bytes of a dotted address, the first one most significant. */
  private static int ipv4(String address) {
    int ip = 0;
    for (String part : address.split("\\.")) {
      ip = (ip << 8) | Integer.parseInt(part);
    }
    return ip;
  }

  private static String ports(short[] ports) {
    int[] unsigned = new int[ports.length];
    for (int i = 0; i < ports.length; i++) {
      unsigned[i] = ports[i] & 0xFFFF;
    }
    return Arrays.toString(unsigned).replace(" ", "");
  }
}
