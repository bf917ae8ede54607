package com.qvsdk.test;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;

/** The native libraries of a VM that drives the bridge, loaded once per VM from its @BeforeAll. */
final class BridgeLibraries {
  private BridgeLibraries() {}

  /**
   * The probe first (it keeps the substitutes resident), then the bridge through the SDK's own
   * loader, so that the bridge belongs to the class loader of the SDK classes.
   */
  static void load() {
    EngineProbe.load();
    QVMediaJniProxy.loadLibrary();
  }
}
