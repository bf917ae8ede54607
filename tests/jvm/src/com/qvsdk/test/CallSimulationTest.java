package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * A whole call in the substitute engine's simulation: the engine starts the Java capture and
 * playback threads (capturing a paced tone, playing to the default paced sink), loops the
 * captured audio back to playback, reports what it hears, and stops and joins both threads on
 * hang-up.
 */
class CallSimulationTest {
  private static final int CONNECT = 1;
  private static final int HANGUP = 2;
  /** The simulation's statistics event type; its value counts seconds of captured audio. */
  private static final int SECONDS_CAPTURED = 900;

  private final QVMediaJniProxy proxy = new QVMediaJniProxy();
  private final EventRecorder recorder = new EventRecorder();

  @BeforeAll
  static void loadLibraries() {
    EngineProbe.load();
    QVMediaJniProxy.loadLibrary();
  }

  @BeforeEach
  void createInstance() {
    EngineProbe.reset();
    // The call's audio goes through the journal otherwise, 50 entries a second each way.
    EngineProbe.journalBuffers(false);
    proxy.setListener(recorder);
    proxy.qvmedia_createSdkIns();
  }

  @AfterEach
  void releaseInstance() {
    AudioRecordThread.setFrameSource(null);
    proxy.qvmedia_releaseSdkIns();
    assertNull(proxy.takeListenerFailure());
  }

  @Test
  void aCallCarriesTheToneBothWaysAndEndsWithBothThreadsJoined() throws Exception {
    EngineProbe.SimConfig config = EngineProbe.SimConfig.defaults();
    config.connectCode = CONNECT;
    config.hangupCode = HANGUP;
    assertEquals(0, EngineProbe.simConfigure(config));
    AudioRecordThread.setFrameSource(new SineFrameSource());

    proxy.qvmedia_start();
    assertEquals(1, EngineProbe.simWaitStarted());
    AudioRecordThread capture = AudioThreads.newestAlive(AudioRecordThread.class);
    AudioPlayThread play = AudioThreads.newestAlive(AudioPlayThread.class);
    recorder.awaitEvent("onStatEvent(" + SECONDS_CAPTURED + ",1.0)");
    proxy.qvmedia_stop();
    List<String> events = recorder.awaitEvent("onMsgCallBack(" + HANGUP + ")");

    assertEquals(Thread.State.TERMINATED, capture.getState());
    assertEquals(Thread.State.TERMINATED, play.getState());
    assertTrue(events.contains("onMsgCallBack(" + CONNECT + ")"), "connected: " + events);
    // Hang-up comes after both threads were joined: nothing follows it.
    assertEquals("onMsgCallBack(" + HANGUP + ")", events.get(events.size() - 1));
    // The tone is loud enough to count as speech.
    assertTrue(events.contains("onLocalSpeakChange(1)"), "speaking: " + events);

    long captured = EngineProbe.simCounter(EngineProbe.SIM_BYTES_CAPTURED);
    assertTrue(capture.framesWritten() >= 1000 / PcmFormat.FRAME_MS, "a second of frames");
    assertEquals(capture.framesWritten() * PcmFormat.FRAME_BYTES, captured);
    assertEquals(0, capture.bytesDropped());
    assertTrue(play.framesRead() > 0);
    assertTrue(EngineProbe.simCounter(EngineProbe.SIM_BYTES_PLAYED) > 0);
  }
}
