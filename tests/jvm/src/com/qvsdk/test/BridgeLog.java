package com.qvsdk.test;

import com.qvsdk.test.EngineProbe.LogLine;

/** The one form of the bridge's log lines. */
final class BridgeLog {
  static final String TAG = "qvaudio";

  /** The path the bridge names its source files by, before the file name; the build's. */
  private static final String PATH_PREFIX = System.getProperty("redavivu.logPathPrefix");

  private BridgeLog() {}

  /** The part of {@code file}'s path that a log line shows: its last 20 characters. */
  static String shownPath(String file) {
    if (PATH_PREFIX == null) {
      throw new IllegalStateException("no redavivu.logPathPrefix: see tests/jvm/CMakeLists.txt");
    }
    String path = PATH_PREFIX + file;
    return path.substring(Math.max(0, path.length() - 20));
  }

  /**
   * The line the bridge writes for {@code message} at {@code line} of the source file whose
   * name's last 20 characters are {@code fileTail}.
   */
  static LogLine errorLine(String fileTail, int line, String message) {
    return new LogLine(
        EngineProbe.LOG_ERROR, TAG, String.format("[E][%s(%03d)]:%s\n", fileTail, line, message));
  }
}
