package com.qvsdk.mobile.audio.cap;

/**
 * The capture thread with the members the library binds, whose constructor or start() throws on
 * request: the system property "redavivu.throwing" names the one ("record.<init>",
 * "record.start"). It throws what the VM throws when it cannot make a thread.
 */
public class AudioRecordThread extends Thread {
  private volatile boolean stopRequested;

  static void throwIfAsked(String member) {
    if (member.equals(System.getProperty("redavivu.throwing"))) {
      throw new OutOfMemoryError(member + ": unable to create native thread");
    }
  }

  public AudioRecordThread() {
    super("AudioRecordThread");
    setDaemon(true);
    throwIfAsked("record.<init>");
  }

  @Override
  public synchronized void start() {
    throwIfAsked("record.start");
    super.start();
  }

  public void stopRecord() {
    stopRequested = true;
  }

  @Override
  public void run() {
    while (!stopRequested) {
      Thread.yield();
    }
  }
}
