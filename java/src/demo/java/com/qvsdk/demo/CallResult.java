package com.qvsdk.demo;

import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** What happened in a completed call. */
public final class CallResult {
  public final String inputName;
  public final int configuredDelayMs;
  public final int framesCaptured;
  public final int framesPlayed;
  public final long bytesDropped;
  public final int underruns;
  public final CallEvents events;
  /**
   * The bytes the capture thread sent (the input, then less than a frame of silence that lets
   * the call end on a whole frame), and the bytes the playback thread was given (what the WAV
   * file holds).
   */
  public final long capturedBytes;
  public final long playedBytes;
  /** The measured delay in bytes, or {@link LoopbackDelay#NOT_FOUND}. */
  public final int delayBytes;
  /** Whether the played audio is exactly the delay's silence and then the captured audio. */
  public final boolean playedIsDelayedCapture;
  public final Path output;

  CallResult(String inputName, int configuredDelayMs, CallAudio audio, CallEvents events,
      Path output) {
    CallAudio.Snapshot state = audio.snapshot();
    this.inputName = inputName;
    this.configuredDelayMs = configuredDelayMs;
    this.framesCaptured = state.framesCaptured;
    this.framesPlayed = state.framesPlayed;
    this.bytesDropped = state.bytesDropped;
    this.underruns = state.underruns;
    this.events = events;
    this.capturedBytes = audio.bytesCaptured();
    this.playedBytes = state.bytesPlayed;
    this.delayBytes = audio.measuredDelayBytes();
    this.playedIsDelayedCapture = audio.playedIsDelayedCapture();
    this.output = output;
  }

  /** What went wrong, one line each; empty for a good call. */
  public List<String> problems() {
    List<String> problems = new ArrayList<>();
    List<Integer> messages = events.messages();
    if (!messages.contains(SimulatedCall.CONNECT_CODE)) {
      problems.add("the call never connected (no message " + SimulatedCall.CONNECT_CODE + ")");
    }
    if (messages.isEmpty() || messages.get(messages.size() - 1) != SimulatedCall.HANGUP_CODE) {
      problems.add(
          "the call did not end with the hang-up (message " + SimulatedCall.HANGUP_CODE + ")");
    }
    if (framesCaptured == 0) {
      problems.add("nothing was captured");
    }
    if (!playedIsDelayedCapture) {
      problems.add("the played audio is not the captured audio"
          + (hasDelay() ? " after the delay's silence" : "")
          + (bytesDropped > 0 ? " (" + bytesDropped + " captured bytes were dropped)" : ""));
    }
    return problems;
  }

  public void printSummary(PrintStream out) {
    out.println("Summary");
    row(out, "input", inputName);
    row(out, "frames captured", framesCaptured + " (" + seconds(capturedBytes) + ")");
    row(out, "frames played",
        framesPlayed + " (" + seconds(playedBytes)
            + (hasDelay() ? ", the delay's silence first)" : ")"));
    row(out, "bytes dropped", Long.toString(bytesDropped));
    row(out, "underruns", Integer.toString(underruns));
    row(out, "events", events.total() + " received");
    row(out, "  messages", messageList(events.messages()));
    row(out, "  speaking",
        events.speakingChanges() + " changes (" + events.speakingStarted() + " to speaking, "
            + events.speakingStopped() + " to quiet)");
    row(out, "  volume", events.volumeUpdates() + " updates, peak " + events.peakVolume());
    row(out, "  speakers", events.speakerChanges() + " changes");
    row(out, "  statistics", events.statsEvents() + " events");
    if (events.otherEvents() > 0) {
      row(out, "  other", Integer.toString(events.otherEvents()));
    }
    row(out, "loopback delay", delayText());
    String expected =
        hasDelay() ? "the delay's silence, then the captured audio" : "the captured audio";
    row(out, "played audio",
        playedIsDelayedCapture ? expected + " byte for byte" : "NOT " + expected);
    row(out, "output",
        output == null ? "not written" : output + " (" + seconds(playedBytes) + ", 16 kHz mono)");
  }

  private boolean hasDelay() {
    return configuredDelayMs > 0;
  }

  private String delayText() {
    String configured = "(configured " + configuredDelayMs + " ms)";
    if (delayBytes == LoopbackDelay.NOT_FOUND) {
      return "not found: the played audio never lines up with the captured audio " + configured;
    }
    return String.format("%.1f ms measured %s", LoopbackDelay.millis(delayBytes), configured);
  }

  private static String messageList(List<Integer> codes) {
    StringBuilder text = new StringBuilder().append(codes.size());
    String separator = ": ";
    for (int code : codes) {
      text.append(separator).append(code);
      if (code == SimulatedCall.CONNECT_CODE) {
        text.append(" (connect)");
      } else if (code == SimulatedCall.HANGUP_CODE) {
        text.append(" (hang-up)");
      }
      separator = ", ";
    }
    return text.toString();
  }

  private static String seconds(long bytes) {
    return String.format("%.2f s", LoopbackDelay.millis(bytes) / 1000);
  }

  private static void row(PrintStream out, String name, String value) {
    out.printf("  %-17s %s%n", name, value);
  }
}
