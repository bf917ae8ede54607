package com.qvsdk.bench;

/**
 * Floors of the proxy's natives: instance natives of the same shapes that do only the JNI work
 * the bridge cannot avoid, and the engine substitute's own part of each path. Static natives
 * taking {@code n} return the nanoseconds of n engine calls.
 */
final class ProxyFloors {
  /** Read by the floors as the proxy's natives read their handle field. */
  long handle = 1;

  /** Looks up {@link #handle} and takes the engine instance of {@code proxy}. */
  static native void bind(Object proxy);

  /** Reads {@link #handle}, as qvmedia_mute_me(boolean) reads its handle. */
  native int readField(boolean flag);

  /** Reads {@link #handle}, as qvmedia_get_rtt() reads its handle. */
  native int readFieldNoArgs();

  /** The JNI calls of qvmedia_prepare, in its order, without port copies and engine. */
  native void prepareJniCalls(int first, int second, int third, byte[] block, int fourth,
      int fifth, byte flag, int[] ips, short[][] portListsA, short[][] portListsB);

  /** A new byte[] as long as the engine's version string, filled. */
  native byte[] newVersionArray();

  static native long engineMuteMe(int n);

  static native long engineGetRtt(int n);

  static native long engineGetVersion(int n);

  /** Prepare with {@code servers} records of two lists of {@code portsPerList} ports each. */
  static native long enginePrepare(int n, int servers, int portsPerList, int blockBytes);

}
