package com.qvsdk.bench;

/**
 * Natives of the benchmark library for the upcall benchmark. The event is {@code
 * onMsgCallBack(int)} and the query {@code getMemoryUsage()} on the proxy given to {@link #bind};
 * each native runs n of them on a fresh native thread and returns the nanoseconds the n took.
 */
final class UpcallFloors {
  /** The proxy the bare variants call. */
  static native void bind(Object proxy);

  /** Through the bridge: the engine fires the bridge's message callback. */
  static native long bridgeEvent(boolean attached, int n);

  /** Through the bridge: the engine asks the bridge's statistics provider for memory use. */
  static native long bridgeQuery(boolean attached, int n);

  /** Floor on a thread attached once for all n: GetEnv and the Java call. */
  static native long getEnvAndCallEvent(int n);

  static native long getEnvAndCallQuery(int n);

  /** Floor on an unattached thread: attach, the Java call, detach, each time. */
  static native long attachCallDetachEvent(int n);

  static native long attachCallDetachQuery(int n);

  /**
   * Through the bridge, n events on one unattached thread timed from the second: in the
   * attach-once build the first attaches the thread for good.
   */
  static native long bridgeEventAfterTheFirst(int n);

  /** Through the bridge, n events on fresh threads started one after the other, perThread each. */
  static native long bridgeEventOnThreadsThatComeAndGo(int n, int perThread);

  /** Floor of the same: attach, the Java call, detach, on threads that come and go. */
  static native long attachCallDetachOnThreadsThatComeAndGo(int n, int perThread);

  /** The substitute's fire to a callback that does nothing; replaces the bridge's: call last. */
  static native long fireEventAlone(int n);

  /** The substitute's fire to a provider that does nothing; replaces the bridge's: call last. */
  static native long fireQueryAlone(int n);

  private UpcallFloors() {}
}
