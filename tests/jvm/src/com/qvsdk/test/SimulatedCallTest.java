package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.demo.CallResult;
import com.qvsdk.demo.SimulatedCall;
import com.qvsdk.demo.TestSignal;
import com.qvsdk.demo.WavFile;
import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The demo's simulated call, unpaced: every frame the capture thread sends comes back through the
 * engine's loopback to the playback thread, after exactly the configured delay of silence, into
 * the WAV file, and the events the engine derives from the audio all reach the listener. One
 * call, paced, runs through the SDK's default sink instead.
 */
class SimulatedCallTest extends BridgeTest {
  @TempDir Path dir;

  private static final int FRAMES = 75;
  private static final int BYTES_PER_SECOND =
      PcmFormat.SAMPLE_RATE_HZ * PcmFormat.CHANNELS * PcmFormat.BYTES_PER_SAMPLE;

  /** The engine's simulation, switched on through the probe. */
  private static final SimulatedCall.Simulation PROBE = settings -> {
    EngineProbe.SimConfig c = EngineProbe.SimConfig.defaults();
    c.sampleRate = settings.sampleRate;
    c.channels = settings.channels;
    c.frameBytes = settings.frameBytes;
    c.delayMs = settings.delayMs;
    c.captureQueueBytes = settings.queueBytes;
    c.connectCode = settings.connectCode;
    c.hangupCode = settings.hangupCode;
    c.speakingThreshold = settings.speakingThreshold;
    c.speakerChangeEvery = settings.speakerChangeEvery;
    int status = EngineProbe.simConfigure(c);
    if (status != 0) {
      throw new IllegalArgumentException("status " + status);
    }
  };

  @BeforeEach
  void journalWithoutBuffers() {
    EngineProbe.journalBuffers(false);
  }

  private CallResult call(byte[] input, int delayMs) throws Exception {
    return call(input, delayMs, dir.resolve("played.wav"));
  }

  private static CallResult call(byte[] input, int delayMs, Path output) throws Exception {
    return SimulatedCall.run(new SimulatedCall.Options()
                                 .input(input, "input")
                                 .delayMs(delayMs)
                                 .paced(false)
                                 .output(output)
                                 .stallMillis(EngineProbe.WAIT_MILLIS),
        PROBE);
  }

  private static int delayBytes(int delayMs) {
    return delayMs * BYTES_PER_SECOND / 1000;
  }

  /**
   * What the call must capture: the input, then the silence that completes the last frame of
   * delay and input together.
   */
  private static byte[] captured(byte[] input, int delayMs) {
    int frame = PcmFormat.FRAME_BYTES;
    int partial = (delayBytes(delayMs) + input.length) % frame;
    return Arrays.copyOf(input, input.length + (frame - partial) % frame);
  }

  /** What the call must play: the delay's silence, then exactly what was captured. */
  private static byte[] played(byte[] input, int delayMs) {
    byte[] captured = captured(input, delayMs);
    byte[] expected = new byte[delayBytes(delayMs) + captured.length];
    System.arraycopy(captured, 0, expected, delayBytes(delayMs), captured.length);
    return expected;
  }

  /** The call captured the input ending on a frame, and played it back after the delay. */
  private static void assertPlayedBackExactly(byte[] input, int delayMs, CallResult r)
      throws Exception {
    assertEquals(captured(input, delayMs).length, r.capturedBytes);
    byte[] played = WavFile.readPcm(r.output);
    assertArrayEquals(played(input, delayMs), played, "the WAV file");
    assertEquals(played.length, r.playedBytes);
    assertTrue(r.playedIsDelayedCapture);
    assertEquals(delayBytes(delayMs), r.delayBytes, "measured delay");
    assertEquals(0, r.bytesDropped);
    assertEquals(List.of(), r.problems());
  }

  @ParameterizedTest(name = "delay {0} ms")
  @ValueSource(ints = {0, 60, 250})
  void playsBackTheDelaysSilenceThenExactlyWhatWasCaptured(int delayMs) throws Exception {
    byte[] input = TestSignal.generate(FRAMES);
    long mark = AudioThreads.mark();
    CallResult r = call(input, delayMs);

    assertPlayedBackExactly(input, delayMs, r);
    int framesSent = (int) ((r.capturedBytes + PcmFormat.FRAME_BYTES - 1) / PcmFormat.FRAME_BYTES);
    assertEquals(framesSent, r.framesCaptured);
    assertEquals(r.playedBytes / PcmFormat.FRAME_BYTES, r.framesPlayed);
    assertEquals(0, r.underruns);
    assertEquals(r.capturedBytes, EngineProbe.simCounter(EngineProbe.SIM_BYTES_CAPTURED));
    assertEquals(r.playedBytes, EngineProbe.simCounter(EngineProbe.SIM_BYTES_PLAYED));
    // Stopped means both threads joined.
    AudioThreads.assertNoneAliveSince(mark);
    // The summary speaks of the delay's silence only when there is one.
    ByteArrayOutputStream summary = new ByteArrayOutputStream();
    r.printSummary(new PrintStream(summary, true, StandardCharsets.UTF_8));
    String text = summary.toString(StandardCharsets.UTF_8);
    assertEquals(delayMs > 0, text.contains("delay's silence"), text);
  }

  @Test
  void everyEventTheEngineDerivesFromTheAudioReachesTheListener() throws Exception {
    byte[] input = TestSignal.generate(FRAMES);
    CallResult r = call(input, 60, null);

    // The engine analyses whole frames only.
    int frames = (int) (r.capturedBytes / PcmFormat.FRAME_BYTES);
    int speakingChanges = 0;
    boolean speaking = false;
    for (int f = 0; f < frames; f++) {
      boolean burst = f < FRAMES && TestSignal.isBurstFrame(f);
      speakingChanges += burst != speaking ? 1 : 0;
      speaking = burst;
    }
    assertTrue(speakingChanges >= 4, "the signal goes on and off: " + speakingChanges);

    assertEquals(List.of(1, 2), r.events.messages(), "connect, then hang-up");
    assertEquals(speakingChanges, r.events.speakingChanges());
    assertEquals(frames, r.events.volumeUpdates());
    assertEquals(frames / (1000 / PcmFormat.FRAME_MS), r.events.speakerChanges(), "one a second");
    assertEquals(r.capturedBytes / BYTES_PER_SECOND, r.events.statsEvents());
    assertEquals(0, r.events.otherEvents());
    // What the engine says it fired, the listener received.
    assertEquals(2, EngineProbe.simCounter(EngineProbe.SIM_EVENTS_MSG));
    assertEquals(speakingChanges, EngineProbe.simCounter(EngineProbe.SIM_EVENTS_SPEAKING));
    assertEquals(frames, EngineProbe.simCounter(EngineProbe.SIM_EVENTS_VOLUME));
    assertEquals(
        r.events.speakerChanges(), EngineProbe.simCounter(EngineProbe.SIM_EVENTS_SPEAKER_CHANGE));
    assertEquals(r.events.statsEvents(), EngineProbe.simCounter(EngineProbe.SIM_EVENTS_STATS));
  }

  /**
   * A call through the SDK's own paced parts, as an app without audio devices has them: a tone
   * paced like a microphone, and the default sink, which discards in real time. The engine
   * stops and joins both threads, then reports the hang-up as the call's last event.
   */
  @Test
  void withThePacedDefaultSinkTheCallEndsWithTheHangUpAsItsLastEvent() throws Exception {
    QVMediaJniProxy proxy = new QVMediaJniProxy();
    EventRecorder recorder = new EventRecorder();
    proxy.setListener(recorder);
    proxy.qvmedia_createSdkIns();
    AudioRecordThread.setFrameSource(new SineFrameSource());
    try {
      EngineProbe.SimConfig config = EngineProbe.SimConfig.defaults();
      config.connectCode = 1;
      config.hangupCode = 2;
      assertEquals(0, EngineProbe.simConfigure(config));
      long mark = AudioThreads.mark();

      proxy.qvmedia_start();
      assertEquals(1, EngineProbe.simWaitStarted());
      AudioPlayThread play = AudioThreads.newestAlive(AudioPlayThread.class);
      // The statistics event of the first second of captured audio.
      recorder.awaitEvent("onStatEvent(900,1.0)");
      proxy.qvmedia_stop();
      List<String> events = recorder.awaitEvent("onMsgCallBack(2)");

      AudioThreads.assertNoneAliveSince(mark);
      assertEquals("onMsgCallBack(2)", events.get(events.size() - 1), "nothing after the hang-up");
      assertTrue(play.framesRead() > 0, "the default sink took what the engine played");
      assertTrue(EngineProbe.simCounter(EngineProbe.SIM_BYTES_PLAYED) > 0);
    } finally {
      AudioRecordThread.setFrameSource(null);
      proxy.qvmedia_releaseSdkIns();
      assertNull(proxy.takeListenerFailure());
    }
  }

  @Test
  void aWavFileGoesInAndWhatWasPlayedComesOutAsOne() throws Exception {
    // Not a whole number of frames: the last one the capture thread sends is short.
    byte[] input = Arrays.copyOf(TestSignal.generate(30), 30 * PcmFormat.FRAME_BYTES - 202);
    Path in = dir.resolve("in.wav");
    Path out = dir.resolve("out.wav");
    WavFile.write(in, input);

    CallResult r;
    try (WavFile.Pcm pcm = WavFile.openPcm(in, new ArrayList<>())) {
      r = SimulatedCall.run(new SimulatedCall.Options()
                                .input(pcm.stream, pcm.length, "in.wav")
                                .delayMs(45)
                                .paced(false)
                                .output(out)
                                .stallMillis(EngineProbe.WAIT_MILLIS),
          PROBE);
    }

    assertEquals(out, r.output);
    assertPlayedBackExactly(input, 45, r);
  }

  static Stream<Arguments> failingFiles() {
    byte[] signal = TestSignal.generate(150);
    Path full = Paths.get("/dev/full");
    return Stream.of(
        Arguments.of("input ends early", new ByteArrayInputStream(signal, 0, 3200), 6400, null,
            "in: cannot read: the input ended after 3200 of its 6400 bytes"),
        // The WAV file's buffer fills during the call, or only when it is closed.
        Arguments.of("output full during the call", new ByteArrayInputStream(signal),
            signal.length, full, "/dev/full: cannot write: No space left on device"),
        Arguments.of("output full at its end", new ByteArrayInputStream(signal), 6400, full,
            "/dev/full: cannot write: No space left on device"));
  }

  /** What the call could not read or write fails it, however the audio went. */
  @ParameterizedTest(name = "{0}")
  @MethodSource("failingFiles")
  void aFileThatFailsDuringTheCallFailsIt(
      String name, InputStream input, int length, Path output, String message) {
    IOException e = assertThrows(IOException.class,
        ()
            -> SimulatedCall.run(new SimulatedCall.Options()
                                     .input(input, length, "in")
                                     .paced(false)
                                     .output(output)
                                     .stallMillis(EngineProbe.WAIT_MILLIS),
                PROBE));
    assertEquals(message, e.getMessage());
  }

  /**
   * Far more audio than the engine's loopback queue holds, unpaced: capture waits for playback to
   * make room instead of overrunning the queue, so nothing is dropped, at the longest delay too.
   */
  @ParameterizedTest(name = "delay {0} ms")
  @ValueSource(ints = {0, 2000})
  void aCallMuchLongerThanTheEnginesQueueDropsNothing(int delayMs) throws Exception {
    // 30 s: fifteen times the queue at the longest delay.
    byte[] input = TestSignal.generate(1500);
    CallResult r = call(input, delayMs);

    assertPlayedBackExactly(input, delayMs, r);
    assertEquals(0, EngineProbe.simCounter(EngineProbe.SIM_BYTES_DROPPED));
    assertEquals(r.capturedBytes / PcmFormat.FRAME_BYTES, r.events.volumeUpdates(), "every frame");
  }
}
