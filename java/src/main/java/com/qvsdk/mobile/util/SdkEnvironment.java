package com.qvsdk.mobile.util;

/**
 * Process-wide settings that the native library reads.
 *
 * <p>The library looks the class and these fields up by name (the two network types when it
 * loads, the debug directory at each instance creation) and reads them from engine threads, so
 * they are volatile and must keep their names and types. Set them on any thread.
 */
public final class SdkEnvironment {
  /**
   * Directory for the engine's debug output, handed to the engine on every instance creation;
   * null means none.
   */
  public static volatile String debugOutputDir;

  /** Network type of this device, as the application classifies it; read by the engine. */
  public static volatile int localNetType;

  /** Network type of the peer, as the application last learned it; read by the engine. */
  public static volatile int remoteNetType;

  private SdkEnvironment() {}
}
