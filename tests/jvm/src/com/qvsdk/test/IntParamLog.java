package com.qvsdk.test;

import com.qvsdk.mobile.audio.cap.AudioParams;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The engine's integer settings as the tests see them: an {@link AudioParams.IntParamStore} that
 * keeps the values and records every upcall, installed by {@link #clear()}.
 */
final class IntParamLog implements AudioParams.IntParamStore {
  private static final IntParamLog INSTANCE = new IntParamLog();

  private final Map<Integer, Integer> values = new HashMap<>();
  private final List<String> calls = new ArrayList<>();
  private final List<String> threads = new ArrayList<>();

  private IntParamLog() {}

  /** Installs the log as the settings store, with no values and no calls recorded. */
  static void clear() {
    synchronized (INSTANCE) {
      INSTANCE.values.clear();
      INSTANCE.calls.clear();
      INSTANCE.threads.clear();
    }
    AudioParams.setIntParamStore(INSTANCE);
  }

  /** Stores {@code value} for {@code key}, as the engine would, without recording a call. */
  static void preset(int key, int value) {
    synchronized (INSTANCE) {
      INSTANCE.values.put(key, value);
    }
  }

  /** The value stored for {@code key}, or null. */
  static Integer stored(int key) {
    synchronized (INSTANCE) {
      return INSTANCE.values.get(key);
    }
  }

  /**
   * The upcalls since the last {@link #clear()}, oldest first, as {@code
   * "getIntParamFromJava(key,fallback)=result"} or {@code "setIntParamToJava(key,value)=0"}.
   */
  static List<String> calls() {
    synchronized (INSTANCE) {
      return new ArrayList<>(INSTANCE.calls);
    }
  }

  /** The name of the thread of each call of {@link #calls()}, in the same order. */
  static List<String> threads() {
    synchronized (INSTANCE) {
      return new ArrayList<>(INSTANCE.threads);
    }
  }

  private void record(String call) {
    calls.add(call);
    threads.add(Thread.currentThread().getName());
  }

  @Override
  public synchronized int get(int key, int fallback) {
    Integer stored = values.get(key);
    int result = stored == null ? fallback : stored;
    record("getIntParamFromJava(" + key + "," + fallback + ")=" + result);
    return result;
  }

  @Override
  public synchronized void put(int key, int value) {
    values.put(key, value);
    record("setIntParamToJava(" + key + "," + value + ")=0");
  }
}
