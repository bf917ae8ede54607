package com.qvsdk.test;

import com.qvsdk.mobile.mediasdk.MediaEventListener;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * Records the events of a proxy as text, such as {@code "onMsgCallBack(5)"} or {@code
 * "onCallConfig([1, 2],[3, 4])"}, with the name of the thread each arrived on; tests wait for a
 * number of events instead of sleeping.
 */
public final class EventRecorder implements MediaEventListener {
  private final List<String> events = new ArrayList<>();
  private final List<String> threads = new ArrayList<>();

  private synchronized void record(String event) {
    events.add(event);
    threads.add(Thread.currentThread().getName());
    notifyAll();
  }

  /** Every event so far, oldest first. */
  public synchronized List<String> events() {
    return new ArrayList<>(events);
  }

  /** The name of the thread of each event, in the order of {@link #events()}. */
  public synchronized List<String> threads() {
    return new ArrayList<>(threads);
  }

  /** Waits until at least {@code count} events arrived; returns them all. */
  public synchronized List<String> awaitEvents(int count) throws InterruptedException {
    long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(EngineProbe.WAIT_MILLIS);
    while (events.size() < count) {
      long left = deadline - System.nanoTime();
      if (left <= 0) {
        throw new AssertionError("waited for " + count + " events, got " + events);
      }
      TimeUnit.NANOSECONDS.timedWait(this, left);
    }
    return new ArrayList<>(events);
  }

  /** Waits until {@code event} arrived; returns every event so far. */
  public synchronized List<String> awaitEvent(String event) throws InterruptedException {
    long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(EngineProbe.WAIT_MILLIS);
    while (!events.contains(event)) {
      long left = deadline - System.nanoTime();
      if (left <= 0) {
        throw new AssertionError("waited for " + event + ", got " + events);
      }
      TimeUnit.NANOSECONDS.timedWait(this, left);
    }
    return new ArrayList<>(events);
  }

  public synchronized void clear() {
    events.clear();
    threads.clear();
  }

  private static String ints(int[] values) {
    return Arrays.toString(values);
  }

  @Override
  public void onCallConfig(int[] keys, int[] values) {
    record("onCallConfig(" + ints(keys) + "," + ints(values) + ")");
  }

  @Override
  public void onMediaParams(int[] keys, int[] values) {
    record("onMediaParams(" + ints(keys) + "," + ints(values) + ")");
  }

  @Override
  public void onMsgCallBack(int code) {
    record("onMsgCallBack(" + code + ")");
  }

  @Override
  public void onSpeakerChange(int[] speakers, int count) {
    record("onSpeakerChange(" + ints(speakers) + "," + count + ")");
  }

  @Override
  public void onLocalSpeakChange(int speaking) {
    record("onLocalSpeakChange(" + speaking + ")");
  }

  @Override
  public void onLocalSpeakVol(int volume) {
    record("onLocalSpeakVol(" + volume + ")");
  }

  @Override
  public void onCallerFeeUseoutCallBack(int first, int second) {
    record("onCallerFeeUseoutCallBack(" + first + "," + second + ")");
  }

  @Override
  public void onRingtoneCompletion() {
    record("onRingtoneCompletion()");
  }

  @Override
  public void onKaraokePlayerStart(int value) {
    record("onKaraokePlayerStart(" + value + ")");
  }

  @Override
  public void onKaraokePlayerStop(int reason) {
    record("onKaraokePlayerStop(" + reason + ")");
  }

  @Override
  public void onStatEvent(int type, float value) {
    record("onStatEvent(" + type + "," + value + ")");
  }

  @Override
  public void onMemoryUsageQueried(int answer) {
    record("getMemoryUsage()=" + answer);
  }

  @Override
  public void onCpuUsageQueried(int answer) {
    record("getCPUUsage()=" + answer);
  }

  @Override
  public void onThreadPriorityRequested(int priority, boolean answer) {
    record("setThreadPriority(" + priority + ")=" + answer);
  }
}
