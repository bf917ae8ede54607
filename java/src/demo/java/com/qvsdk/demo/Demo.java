package com.qvsdk.demo;

import com.qvsdk.mobile.mediasdk.MediaEventListener;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Drives one engine instance through its life (create, start, stop, release) and prints what
 * happened: the proxy's fields, the engine's results and every event it reported.
 *
 * <p>Run with the native library and its engine libraries on {@code java.library.path} and
 * {@code LD_LIBRARY_PATH}.
 */
public final class Demo {
  private final PrintStream out;
  private final QVMediaJniProxy proxy = new QVMediaJniProxy();

  public Demo(PrintStream out) {
    this.out = out;
  }

  public static void main(String[] args) {
    QVMediaJniProxy.loadLibrary();
    new Demo(System.out).run();
  }

  /** Runs the whole life of one instance. */
  public void run() {
    proxy.setListener(new PrintingListener(out));
    printVersion();
    step("create", () -> proxy.qvmedia_createSdkIns());
    step("start", () -> out.println("  result " + proxy.qvmedia_start()));
    step("stop", () -> out.println("  result " + proxy.qvmedia_stop()));
    step("release", () -> proxy.qvmedia_releaseSdkIns());
    Throwable failure = proxy.takeListenerFailure();
    if (failure != null) {
      out.println("listener failed: " + failure);
    }
  }

  private void printVersion() {
    out.println("engine " + text(proxy.qvmedia_get_version()) + " ("
        + text(proxy.qvmedia_get_version_tag()) + "), code " + proxy.qvmedia_get_version_code());
  }

  private void step(String name, Runnable action) {
    out.println(name);
    action.run();
    out.println("  native_mediaHandler=0x" + Long.toHexString(proxy.getNativeMediaHandler())
        + " native_mediaSdkHelper=0x" + Long.toHexString(proxy.getNativeMediaSdkHelper()));
  }

  private static String text(byte[] bytes) {
    return bytes == null ? "null" : new String(bytes, StandardCharsets.UTF_8);
  }

  /** Prints every event with the thread it arrived on. */
  static final class PrintingListener implements MediaEventListener {
    private final PrintStream out;

    PrintingListener(PrintStream out) {
      this.out = out;
    }

    private void event(String what) {
      out.println("  event " + what + " on " + Thread.currentThread().getName());
    }

    @Override
    public void onCallConfig(int[] keys, int[] values) {
      event("callConfig " + Arrays.toString(keys) + " " + Arrays.toString(values));
    }

    @Override
    public void onMediaParams(int[] keys, int[] values) {
      event("mediaParams " + Arrays.toString(keys) + " " + Arrays.toString(values));
    }

    @Override
    public void onMsgCallBack(int code) {
      event("msg " + code);
    }

    @Override
    public void onSpeakerChange(int[] speakers, int count) {
      event("speakerChange " + Arrays.toString(speakers) + " count " + count);
    }

    @Override
    public void onLocalSpeakChange(int speaking) {
      event("localSpeakChange " + speaking);
    }

    @Override
    public void onLocalSpeakVol(int volume) {
      event("localSpeakVol " + volume);
    }

    @Override
    public void onCallerFeeUseoutCallBack(int first, int second) {
      event("callerFeeUseout " + first + " " + second);
    }

    @Override
    public void onRingtoneCompletion() {
      event("ringtoneCompletion");
    }

    @Override
    public void onKaraokePlayerStart(int value) {
      event("karaokeStart " + value);
    }

    @Override
    public void onKaraokePlayerStop(int reason) {
      event("karaokeStop " + reason);
    }

    @Override
    public void onStatEvent(int type, float value) {
      event("stat " + type + " " + value);
    }

    @Override
    public void onThreadPriorityRequested(int priority, boolean answer) {
      event("threadPriority " + priority + " -> " + answer);
    }
  }
}
