package com.qvsdk.mobile;

/**
 * The release of the SDK's classes and of the native library they ship with.
 *
 * <p>The native library carries the same version as the text {@code libvlix_redavivu version
 * <x.y.z>}, which {@code strings} or {@code readelf -n} show. The library looks nothing up here:
 * shrinking may remove or rename this class freely.
 */
public final class SdkVersion {
  /** The release, as {@code major.minor.patch} (semantic versioning), for example for logs. */
  public static final String VERSION = "1.0.0";

  private SdkVersion() {}
}
