package com.qvsdk.test;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;

/**
 * Base of the tests that drive one proxy object with an engine instance: each test starts from a
 * reset substitute (BridgeTest) with a fresh instance whose creation is not in the journal, and
 * releases it afterwards.
 */
abstract class InstanceTest extends BridgeTest {
  protected final QVMediaJniProxy proxy = new QVMediaJniProxy();

  @BeforeEach
  void createInstance() {
    proxy.qvmedia_createSdkIns();
    EngineProbe.clearJournal();
  }

  @AfterEach
  void releaseInstance() {
    proxy.qvmedia_releaseSdkIns();
  }
}
