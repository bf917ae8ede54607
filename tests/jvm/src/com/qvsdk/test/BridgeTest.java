package com.qvsdk.test;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;

/**
 * Base of the tests that drive the bridge: the probe and the bridge are loaded once per VM, and
 * each test starts from a reset substitute, before the test class's own set-up runs.
 */
abstract class BridgeTest {
  @BeforeAll
  static void loadLibraries() {
    BridgeLibraries.load();
  }

  @BeforeEach
  void resetSubstitute() {
    EngineProbe.reset();
  }
}
