package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import java.util.ArrayList;
import java.util.List;

/**
 * The capture and playback threads that the engine made through the bridge, found among the
 * VM's live threads (the SDK keeps no reference to them).
 */
final class AudioThreads {
  private AudioThreads() {}

  /** A mark in time: every thread created after it has a larger id. */
  static long mark() {
    return new Thread().getId();
  }

  /** The most recently created live thread of {@code type}; fails when there is none. */
  static <T extends Thread> T newestAlive(Class<T> type) {
    T newest = null;
    for (Thread t : Thread.getAllStackTraces().keySet()) {
      if (type.isInstance(t) && t.isAlive() && (newest == null || t.getId() > newest.getId())) {
        newest = type.cast(t);
      }
    }
    if (newest == null) {
      throw new AssertionError("no live " + type.getSimpleName());
    }
    return newest;
  }

  /** Fails when a capture or playback thread created after {@code mark} is still alive. */
  static void assertNoneAliveSince(long mark) {
    List<String> alive = new ArrayList<>();
    for (Thread t : Thread.getAllStackTraces().keySet()) {
      if ((t instanceof AudioRecordThread || t instanceof AudioPlayThread) && t.getId() > mark
          && t.isAlive()) {
        alive.add(t.getName() + " (" + t.getState() + ")");
      }
    }
    assertEquals(List.of(), alive, "audio threads still alive");
  }
}
