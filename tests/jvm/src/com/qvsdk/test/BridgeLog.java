package com.qvsdk.test;

import com.qvsdk.test.EngineProbe.LogLine;

/** The one form of the bridge's log lines. */
final class BridgeLog {
  static final String TAG = "qvaudio";

  private BridgeLog() {}

  /**
   * The line the bridge writes for {@code message} at {@code line} of the source file whose
   * name's last 20 characters are {@code fileTail}.
   */
  static LogLine errorLine(String fileTail, int line, String message) {
    return new LogLine(
        EngineProbe.LOG_ERROR, TAG, String.format("[E][%s(%03d)]:%s\n", fileTail, line, message));
  }
}
