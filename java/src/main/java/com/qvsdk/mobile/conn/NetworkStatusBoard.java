package com.qvsdk.mobile.conn;

/** Debug board of the engine's network state. */
public final class NetworkStatusBoard {
  private NetworkStatusBoard() {}

  /** The engine's current network debug message, a new string on every call. */
  public static native String getDebugMessage();

  /** Toggles the engine's network test switch. */
  public static native void toggleTestButton();
}
