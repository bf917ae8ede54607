package com.qvsdk.demo;

import com.qvsdk.mobile.mediasdk.MediaEventListener;
import java.util.ArrayList;
import java.util.List;

/** Counts the events of one call by kind; safe to call from any number of engine threads. */
public final class CallEvents implements MediaEventListener {
  private final Runnable afterVolumeUpdate;
  private final List<Integer> messages = new ArrayList<>();
  private int speakingStarted;
  private int speakingStopped;
  private int volumeUpdates;
  private int peakVolume;
  private int speakerChanges;
  private int statsEvents;
  private int other;

  public CallEvents() {
    this(() -> {});
  }

  /** Runs {@code afterVolumeUpdate} after each volume update is counted, outside this lock. */
  CallEvents(Runnable afterVolumeUpdate) {
    this.afterVolumeUpdate = afterVolumeUpdate;
  }

  /** Message codes, in the order they arrived. */
  public synchronized List<Integer> messages() {
    return new ArrayList<>(messages);
  }

  /** Local speaking changes to speaking (1) and to quiet (0). */
  public synchronized int speakingStarted() {
    return speakingStarted;
  }

  public synchronized int speakingStopped() {
    return speakingStopped;
  }

  public synchronized int speakingChanges() {
    return speakingStarted + speakingStopped;
  }

  public synchronized int volumeUpdates() {
    return volumeUpdates;
  }

  /** The loudest local volume reported. */
  public synchronized int peakVolume() {
    return peakVolume;
  }

  public synchronized int speakerChanges() {
    return speakerChanges;
  }

  public synchronized int statsEvents() {
    return statsEvents;
  }

  /** Events of every kind. */
  public synchronized int total() {
    return messages.size() + speakingChanges() + volumeUpdates + speakerChanges + statsEvents
        + other;
  }

  @Override
  public synchronized void onMsgCallBack(int code) {
    messages.add(code);
  }

  @Override
  public synchronized void onLocalSpeakChange(int speaking) {
    if (speaking != 0) {
      speakingStarted++;
    } else {
      speakingStopped++;
    }
  }

  @Override
  public void onLocalSpeakVol(int volume) {
    synchronized (this) {
      volumeUpdates++;
      peakVolume = Math.max(peakVolume, volume);
    }
    afterVolumeUpdate.run();
  }

  @Override
  public synchronized void onSpeakerChange(int[] speakers, int count) {
    speakerChanges++;
  }

  @Override
  public synchronized void onStatEvent(int type, float value) {
    statsEvents++;
  }

  @Override
  public synchronized void onCallConfig(int[] keys, int[] values) {
    other++;
  }

  @Override
  public synchronized void onMediaParams(int[] keys, int[] values) {
    other++;
  }

  @Override
  public synchronized void onCallerFeeUseoutCallBack(int first, int second) {
    other++;
  }

  /** Events of kinds a simulated call does not send. */
  public synchronized int otherEvents() {
    return other;
  }
}
