package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.fail;

/** Threads a test starts, ended within {@link EngineProbe#WAIT_MILLIS}. */
final class Threads {
  private Threads() {}

  /** Waits for {@code thread} to end; fails naming it when it has not by then. */
  static void join(Thread thread) throws InterruptedException {
    thread.join(EngineProbe.WAIT_MILLIS);
    if (thread.isAlive()) {
      fail(thread.getName() + " did not finish");
    }
  }
}
