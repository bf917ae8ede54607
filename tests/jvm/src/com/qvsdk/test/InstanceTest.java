package com.qvsdk.test;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;

/**
 * Base of the tests that drive one proxy object with an engine instance: the probe and the bridge
 * are loaded once per VM; each test starts from a reset substitute with a fresh instance whose
 * creation is not in the journal, and releases it afterwards.
 */
abstract class InstanceTest {
  protected final QVMediaJniProxy proxy = new QVMediaJniProxy();

  @BeforeAll
  static void loadLibraries() {
    BridgeLibraries.load();
  }

  @BeforeEach
  void createInstance() {
    EngineProbe.reset();
    proxy.qvmedia_createSdkIns();
    EngineProbe.clearJournal();
  }

  @AfterEach
  void releaseInstance() {
    proxy.qvmedia_releaseSdkIns();
  }
}
