package com.example.app;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.qvsdk.mobile.audio.cap.AudioParams;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.mobile.util.SdkEnvironment;
import com.qvsdk.test.EngineProbe;
import java.util.Collections;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * The SDK as an app uses it, shrunk and obfuscated together with this class under the SDK's keep
 * rules: what the library looks up by name must have survived, at load and at first use. The
 * simulated call (the demo, shrunk the same way) covers the audio threads and the engine's
 * events. Java 8, as the shrinker reads it.
 */
class ShrunkSdkTest {
  @BeforeAll
  static void loadLibraries() {
    EngineProbe.load();
    // Every class, field and method the library binds at load is found, or this throws.
    QVMediaJniProxy.loadLibrary();
  }

  @BeforeEach
  void resetEngine() {
    EngineProbe.reset();
  }

  @Test
  void anInstanceIsCreatedWithTheDebugDirectoryStartedStoppedAndReleased() {
    SdkEnvironment.debugOutputDir = "/data/app/debug";
    QVMediaJniProxy proxy = new QVMediaJniProxy();
    proxy.qvmedia_createSdkIns();
    try {
      assertNotEquals(0L, proxy.getNativeMediaHandler());
      assertNotEquals(0L, proxy.getNativeMediaSdkHelper());
      assertEquals(
          Collections.singletonList("qvmediasdk_set_debug_output_dir(\"/data/app/debug\")"),
          EngineProbe.journal("qvmediasdk_set_debug_output_dir("));
      proxy.qvmedia_start();
      proxy.qvmedia_stop();
    } finally {
      proxy.qvmedia_releaseSdkIns();
    }
    assertEquals(0L, proxy.getNativeMediaHandler());
  }

  @Test
  void audioParamsReachTheEngineAndComeBack() {
    AudioParams.mBuildModel = "shrunk";
    AudioParams sent = new AudioParams();
    sent.setParam(2, 77);
    sent.setParam(AudioParams.VOLUME_TABLE_COUNT_PARAM, 2);
    sent.mVolumnInfoArray[0] = 100;
    sent.mVolumnInfoArray[1] = -200;
    sent.setAudioParams();
    assertEquals("shrunk", EngineProbe.buildModel());
    assertArrayEquals(new int[] {100, -200}, EngineProbe.loadedVol2Ratio());

    AudioParams received = new AudioParams();
    received.setChanged(2);
    received.getAudioParams();
    assertEquals(77, received.params[2]);
  }
}
