package com.example.app;

import com.qvsdk.mobile.audio.cap.AudioParams;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.mobile.util.SdkEnvironment;
import com.qvsdk.test.EngineProbe;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.SortedSet;
import java.util.TreeSet;

/**
 * What an app shrunk under incomplete keep rules gets from the SDK: loads the bridge and goes
 * once through everything the bridge binds by name (an instance with a debug directory, the
 * capture and playback threads, the parameter exchange), then prints what went wrong, one
 * {@code outcome:} line per kind (the tags of java/consumer-rules.pro), or {@code outcome: no
 * effect},
 * followed by what was thrown and each line the bridge logged. tests/jvm/cmake/KeepRuleCase.cmake
 * compares them with the comment above the rule it left out. Java 8, as the shrinker reads it.
 */
public final class KeepRuleCheck {
  private static final String DEBUG_DIR = "/data/app/debug";
  private static final String BUILD_MODEL = "shrunk";
  private static final int[] VOLUME_TABLE = {100, -200};
  private static final int PARAM = 2;
  private static final int VALUE = 77;

  private final SortedSet<String> outcomes = new TreeSet<>();

  private KeepRuleCheck() {}

  public static void main(String[] args) {
    KeepRuleCheck check = new KeepRuleCheck();
    EngineProbe.load();
    EngineProbe.reset();
    check.run();
    for (String outcome : check.outcomes.isEmpty() ? Collections.singleton("no effect")
                                                   : check.outcomes) {
      System.out.println("outcome: " + outcome);
    }
    for (EngineProbe.LogLine line : EngineProbe.logLines()) {
      System.out.println("logged: " + line.text.trim());
    }
  }

  private void run() {
    try {
      QVMediaJniProxy.loadLibrary();
    } catch (LinkageError e) {
      thrown("load refused", e);
      return;
    }
    try {
      instanceAndThreads();
      parameterExchange();
    } catch (UnsatisfiedLinkError e) {
      thrown("UnsatisfiedLinkError", e);
    }
  }

  private void thrown(String outcome, Throwable e) {
    outcomes.add(outcome);
    System.out.println("thrown: " + e);
  }

  private void instanceAndThreads() {
    SdkEnvironment.debugOutputDir = DEBUG_DIR;
    QVMediaJniProxy proxy = new QVMediaJniProxy();
    proxy.qvmedia_createSdkIns();
    try {
      List<String> expected =
          Collections.singletonList("qvmediasdk_set_debug_output_dir(\"" + DEBUG_DIR + "\")");
      if (!expected.equals(EngineProbe.journal("qvmediasdk_set_debug_output_dir("))) {
        outcomes.add("no debug directory");
      }
      // As the engine does on a call's engine thread: start, stop and join each thread.
      EngineProbe.threadSequence("CcjPpk", EngineProbe.NEW_THREAD);
      for (EngineProbe.LogLine line : EngineProbe.logLines()) {
        if (line.text.contains("StartCaptureThread: Java thread class not bound")) {
          outcomes.add("no capture");
        } else if (line.text.contains("StartPlayThread: Java thread class not bound")) {
          outcomes.add("no playback");
        }
      }
    } finally {
      proxy.qvmedia_releaseSdkIns();
    }
  }

  private void parameterExchange() {
    AudioParams.mBuildModel = BUILD_MODEL;
    AudioParams sent = new AudioParams();
    sent.setParam(PARAM, VALUE);
    sent.setParam(AudioParams.VOLUME_TABLE_COUNT_PARAM, VOLUME_TABLE.length);
    System.arraycopy(VOLUME_TABLE, 0, sent.mVolumnInfoArray, 0, VOLUME_TABLE.length);
    sent.setAudioParams();

    AudioParams received = new AudioParams();
    received.setChanged(PARAM);
    received.getAudioParams();
    int[] set = EngineProbe.paramsSet();
    boolean reachedEngine = set.length >= 2 && set[0] == PARAM && set[1] == VALUE;
    if (!reachedEngine || received.params[PARAM] != VALUE) {
      // The exchange ended before anything else of it.
      outcomes.add("no parameter exchange");
      return;
    }
    if (!Arrays.equals(VOLUME_TABLE, EngineProbe.loadedVol2Ratio())) {
      outcomes.add("no volume table");
    }
    if (!BUILD_MODEL.equals(EngineProbe.buildModel())) {
      outcomes.add("build model \"" + EngineProbe.buildModel() + "\"");
    }
  }
}
