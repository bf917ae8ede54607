package com.qvsdk.mobile.audio.codec;

/** Decodes SILK recordings to files. */
public final class SilkFileDecoder {
  private SilkFileDecoder() {}

  /**
   * Decodes {@code directory/input} into {@code directory/output}. The outcome is not reported;
   * check the output file.
   */
  public static native void nativeDecodeFile(String directory, String input, String output);
}
