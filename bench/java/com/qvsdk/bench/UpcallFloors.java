package com.qvsdk.bench;

/**
 * Natives of the benchmark library {@code redavivu_bench} for the upcall benchmark. Each runs n
 * upcalls of {@code onMsgCallBack(int)} on the proxy given to {@link #bind} and returns the
 * nanoseconds the n calls took.
 */
final class UpcallFloors {
  static final String LIBRARY = "redavivu_bench";

  /** The proxy whose upcall the bare variants call; also turns the engine's journal off. */
  static native void bind(Object proxy);

  /** Through the bridge, on a native thread that is not attached: attach, call, detach each. */
  static native long bridgeUnattached(int n);

  /** Through the bridge, on a native thread attached once for all n. */
  static native long bridgeAttached(int n);

  /** Through the bridge, on this Java thread. */
  static native long bridgeOnJavaThread(int n);

  /** Floor: CallVoidMethod alone, from a native thread attached once for all n. */
  static native long bareCallAttached(int n);

  /** Floor: attach, CallVoidMethod, detach, without the bridge, on a native thread. */
  static native long bareAttachCallDetach(int n);

  /**
   * Floor: the engine substitute's fire with a callback that does nothing, on an unattached
   * native thread. Replaces the bridge's message callback: call it last.
   */
  static native long fireWithoutUpcall(int n);

  private UpcallFloors() {}
}
