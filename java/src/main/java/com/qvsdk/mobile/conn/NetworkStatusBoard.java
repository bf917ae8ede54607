package com.qvsdk.mobile.conn;

/** Debug board of the engine's network state. Any thread, with or without an instance. */
public final class NetworkStatusBoard {
  private NetworkStatusBoard() {}

  /**
   * The engine's current network debug message. The engine's bytes are read as UTF-8 and the
   * whole text arrives, on every runtime: a character beyond U+FFFF as its surrogate pair, and
   * each byte or cut-off sequence that is no UTF-8 as U+FFFD.
   *
   * @return a new string on every call; empty when the engine has none, never null
   */
  public static native String getDebugMessage();

  /** Toggles the engine's network test switch. */
  public static native void toggleTestButton();
}
