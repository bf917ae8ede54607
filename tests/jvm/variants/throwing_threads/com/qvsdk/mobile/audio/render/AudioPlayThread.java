package com.qvsdk.mobile.audio.render;

/**
 * The playback thread with the members the library binds, whose constructor or start() throws on
 * request: the system property "redavivu.throwing" names the one ("play.<init>", "play.start").
 * It throws what the VM throws when it cannot make a thread.
 */
public class AudioPlayThread extends Thread {
  private volatile boolean stopRequested;

  static void throwIfAsked(String member) {
    if (member.equals(System.getProperty("redavivu.throwing"))) {
      throw new OutOfMemoryError(member + ": unable to create native thread");
    }
  }

  public AudioPlayThread(boolean tailAlignedReads) {
    super("AudioPlayThread");
    setDaemon(true);
    throwIfAsked("play.<init>");
  }

  @Override
  public synchronized void start() {
    throwIfAsked("play.start");
    super.start();
  }

  public void stopPlay() {
    stopRequested = true;
  }

  @Override
  public void run() {
    while (!stopRequested) {
      Thread.yield();
    }
  }
}
