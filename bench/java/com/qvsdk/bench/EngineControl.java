package com.qvsdk.bench;

/** The engine substitute's settings for the benchmarks (natives of {@code redavivu_bench}). */
final class EngineControl {
  static final String LIBRARY = "redavivu_bench";

  /** Stops the substitute's journal, its bookkeeping of every engine call. */
  static native void journalOff();

  /** Queues {@code count} play deliveries of {@code available} bytes (at most 3,840) each. */
  static native void scriptDeliveries(int count, int available);

  private EngineControl() {}
}
