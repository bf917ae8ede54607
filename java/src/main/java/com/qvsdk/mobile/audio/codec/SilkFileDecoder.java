package com.qvsdk.mobile.audio.codec;

/** Decodes SILK recordings to files. */
public final class SilkFileDecoder {
  private SilkFileDecoder() {}

  /**
   * Decodes {@code directory/input} into {@code directory/output}. The outcome is not reported;
   * check the output file. Blocks until the engine is done; call it on a worker thread, not the
   * app's main thread.
   *
   * @param directory the directory of both files, without a trailing {@code /}; null decodes
   *     nothing and logs one error line
   * @param input the SILK file's name in it; null as for {@code directory}
   * @param output the decoded file's name in it; null as for {@code directory}
   */
  public static native void nativeDecodeFile(String directory, String input, String output);
}
