package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;

import com.qvsdk.mobile.audio.cap.AudioParams;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/**
 * The engine's integer settings upcalls against the stores an app may set; the instance
 * registers the upcalls with the engine.
 */
class IntParamStoreTest extends InstanceTest {
  @AfterEach
  void restoreTheDefaultStore() {
    AudioParams.setIntParamStore(null);
    AudioParams.takeIntParamStoreFailure();
  }

  @Test
  void theDefaultStoreGivesBackWhatTheEngineStored() {
    AudioParams.setIntParamStore(null);

    assertEquals(42, EngineProbe.getIntParam(8, 42, NEW_THREAD), "nothing stored yet");
    assertEquals(0, EngineProbe.setIntParam(8, -9, NEW_THREAD));
    assertEquals(-9, EngineProbe.getIntParam(8, 42, NEW_THREAD));
    assertNull(AudioParams.takeIntParamStoreFailure());
  }

  @Test
  void aStoreThatThrowsAnswersTheFallbackAndKeepsTheFirstFailure() {
    RuntimeException first = new IllegalStateException("preferences gone");
    AudioParams.setIntParamStore(new AudioParams.IntParamStore() {
      @Override
      public int get(int key, int fallback) {
        throw first;
      }

      @Override
      public void put(int key, int value) {
        throw new IllegalStateException("still gone");
      }
    });

    // No exception reaches the engine thread (-Xcheck:jni would report it pending).
    assertEquals(42, EngineProbe.getIntParam(6, 42, NEW_THREAD));
    assertEquals(0, EngineProbe.setIntParam(8, 9, NEW_THREAD));
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter());
    assertSame(first, AudioParams.takeIntParamStoreFailure());
    assertNull(AudioParams.takeIntParamStoreFailure());
  }
}
