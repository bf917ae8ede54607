package com.qvsdk.mobile.conn;

/** Debug board of the engine's network state. Any thread, with or without an instance. */
public final class NetworkStatusBoard {
  private NetworkStatusBoard() {}

  /**
   * The engine's current network debug message.
   *
   * @return a new string on every call; empty when the engine has none, never null
   */
  public static native String getDebugMessage();

  /** Toggles the engine's network test switch. */
  public static native void toggleTestButton();
}
