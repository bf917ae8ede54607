package com.qvsdk.bench;

/**
 * Floors of the PCM data natives: instance natives of their shape {@code (byte[], int)int}, and
 * the engine substitute's own part of each path. Static natives taking {@code n} return the
 * nanoseconds of n engine calls.
 */
final class DataFloors {
  /** Returns length and touches nothing. */
  native int empty(byte[] data, int length);

  /** GetByteArrayElements and ReleaseByteArrayElements(..., 0); returns length. */
  native int pinAndRelease(byte[] data, int length);

  /** The engine's capture write of {@code length} bytes. */
  static native long engineWrite(int n, int length);

  /** The engine's play read of {@code length} bytes, delivering {@code available}. */
  static native long engineRead(int n, int length, int available, boolean blocking);
}
