package com.qvsdk.test;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Java face of the substitute engine's and log's control interfaces, through the native library
 * {@code qvsub_probe}.
 *
 * <p>Call {@link #load()} before loading the bridge: the probe keeps the substitute libraries
 * resident, so their journal and log survive a bridge that refuses to load. {@link #reset()}
 * returns the substitute to its initial state with this VM set for attach observation.
 *
 * <p>Fire methods run the function the bridge registered, on the calling thread ({@link
 * #CALLER_THREAD}) or on a fresh unattached native thread joined before they return ({@link
 * #NEW_THREAD}). Event fires return the substitute's status ({@link #OK} or {@link
 * #NOT_REGISTERED}); query fires return the answer and throw when nothing was registered.
 */
public final class EngineProbe {
  public static final int OK = 0;
  public static final int NOT_REGISTERED = -999;
  public static final int BAD_ARGUMENT = -998;

  public static final int CALLER_THREAD = 0;
  public static final int NEW_THREAD = 1;

  /**
   * The VM runs the attach-once build of the library (-Dredavivu.attachOnce=true): an engine
   * thread stays attached after its upcalls, until it ends.
   */
  public static final boolean ATTACH_ONCE = Boolean.getBoolean("redavivu.attachOnce");

  /** What {@link #lastThreadWasAttachedAfter} reports after an upcall on a new thread. */
  public static final int ATTACHED_AFTER_AN_UPCALL = ATTACH_ONCE ? 1 : 0;

  public static final int SERVERS_PREPARE = 0;
  public static final int SERVERS_UPDATE = 1;

  public static final int TABLE_VALUES = 0;
  public static final int TABLE_NULL = 1;
  public static final int TABLE_EMPTY = 2;

  /** Answers true once the engine object received what the question is about. */
  public static final int AUTO = -1;

  public static final int STAT_LOCAL_NETWORK_TYPE = 0;
  public static final int STAT_REMOTE_NETWORK_TYPE = 1;
  public static final int STAT_USED_MEMORY = 2;
  public static final int STAT_CPU_USAGE = 3;

  public static final int KIND_MSG = 1 << 0;
  public static final int KIND_CALL_CONFIG = 1 << 1;
  public static final int KIND_MEDIA_PARAMS = 1 << 2;
  public static final int KIND_SPEAKER_CHANGE = 1 << 3;
  public static final int KIND_LOCAL_SPEAK_CHANGE = 1 << 4;
  public static final int KIND_LOCAL_SPEAK_VOL = 1 << 5;
  public static final int KIND_FEE_USEOUT = 1 << 6;
  public static final int KIND_STAT_EVENT = 1 << 7;
  public static final int KIND_GET_INT_PARAM = 1 << 8;
  public static final int KIND_SET_INT_PARAM = 1 << 9;
  public static final int KIND_THREAD_PRIORITY = 1 << 10;
  public static final int KIND_ALL = 0x7FF;
  public static final int KIND_STAT_PROVIDER = 1 << 11;
  public static final int KIND_RINGTONE_COMPLETION = 1 << 12;
  public static final int KIND_KARAOKE_START = 1 << 13;
  public static final int KIND_KARAOKE_STOP = 1 << 14;
  /** Every callback, and the bridge's provider and listener objects. */
  public static final int KIND_EVERYTHING = 0x7FFF;

  public static final int SIM_BYTES_CAPTURED = 0;
  public static final int SIM_BYTES_PLAYED = 1;
  public static final int SIM_BYTES_DROPPED = 2;
  public static final int SIM_UNDERRUNS = 3;
  public static final int SIM_EVENTS_MSG = 4;
  public static final int SIM_EVENTS_SPEAKING = 5;
  public static final int SIM_EVENTS_VOLUME = 6;
  public static final int SIM_EVENTS_SPEAKER_CHANGE = 7;
  public static final int SIM_EVENTS_STATS = 8;

  /** Android's error priority, the only one the bridge logs at. */
  public static final int LOG_ERROR = 6;

  /** Bound on every wait for another thread; reaching it fails the test, it is no pacing. */
  public static final long WAIT_MILLIS = 30_000;

  private static boolean loaded;

  private EngineProbe() {}

  /** Loads the probe library once. */
  public static synchronized void load() {
    if (!loaded) {
      System.loadLibrary("qvsub_probe");
      loaded = true;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Whole substitute.

  /** Clears the journal, scripts, registrations, instances and log; sets this VM again. */
  public static native void reset();

  /** Sets (true) or forgets (false) this VM for the substitute's attach observation. */
  public static native void setJavaVm(boolean set);

  /** For the last fire on a new thread: 1 still attached after it, 0 not, -1 unknown. */
  public static native int lastThreadWasAttachedAfter();

  /**
   * How many Java exceptions the substitute found still pending on its threads (between two
   * entries into the bridge, or at a thread's end) and cleared, since the process started.
   */
  public static native int pendingExceptionsFound();

  // ---------------------------------------------------------------------------------------------
  // Journal: one entry per engine call, such as "qvmediasdk_mute_me(H1,1)".

  private static native byte[][] journalBytes();

  public static List<String> journal() {
    List<String> entries = new ArrayList<>();
    for (byte[] entry : journalBytes()) {
      entries.add(new String(entry, StandardCharsets.UTF_8));
    }
    return entries;
  }

  /**
   * Refuses a prefix in a form the substitute never writes ({@code "name(a, b"}: its entries have
   * no space after a comma outside a quoted string), which would match nothing and make any "no
   * such call" assertion pass.
   */
  static String checkedPrefix(String prefix) {
    boolean quoted = false;
    for (int i = 0; i + 1 < prefix.length(); i++) {
      char c = prefix.charAt(i);
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && c == ',' && prefix.charAt(i + 1) == ' ') {
        throw new IllegalArgumentException(
            "journal prefix \"" + prefix + "\" matches no entry: they are written \"name(a,b)\"");
      }
    }
    return prefix;
  }

  /** The journal entries that begin with {@code prefix}. */
  public static List<String> journal(String prefix) {
    checkedPrefix(prefix);
    List<String> entries = new ArrayList<>();
    for (String entry : journal()) {
      if (entry.startsWith(prefix)) {
        entries.add(entry);
      }
    }
    return entries;
  }

  public static native void clearJournal();

  public static native void journalEnable(boolean enabled);

  public static native void journalBuffers(boolean enabled);

  /**
   * Waits until at least {@code atLeast} entries begin with {@code prefix}, or until {@code
   * timeoutMillis} passed; returns the number found.
   */
  public static native int awaitJournal(String prefix, int atLeast, long timeoutMillis);

  /** As {@link #awaitJournal(String, int, long)} with {@link #WAIT_MILLIS}. */
  public static int awaitJournal(String prefix, int atLeast) {
    return awaitJournal(checkedPrefix(prefix), atLeast, WAIT_MILLIS);
  }

  // ---------------------------------------------------------------------------------------------
  // Instances.

  public static native void scriptCreateNull(boolean writeNull);

  public static native int liveInstances();

  /** Handle of the instance with serial n (1, 2, ...), 0 when unknown. */
  public static native long instanceHandle(int serial);

  /** Serial of a handle: 0 for 0, -1 when not the substitute's. */
  public static native int instanceSerial(long handle);

  // ---------------------------------------------------------------------------------------------
  // Scripted answers. Names are the engine's exported names; -1 reports an unknown name.

  public static native int scriptResult(String function, int value);

  public static native int unscriptResult(String function);

  public static native int scriptOutputs(String function, int first, int second);

  private static native int scriptString(String function, byte[] value);

  /** Scripts a version string or the debug message; null makes the engine return null. */
  public static int scriptString(String function, String value) {
    return scriptString(function, value == null ? null : value.getBytes(StandardCharsets.UTF_8));
  }

  /** The same with the engine's text as raw bytes, valid or not in any encoding. */
  public static int scriptStringBytes(String function, byte[] value) {
    return scriptString(function, value);
  }

  /**
   * Makes the engine write {@code bytes} into buffer argument {@code arg} of {@code function}
   * (see the control header); null removes it. Returns -1 for a function without one.
   */
  public static native int scriptWriteBack(String function, int arg, byte[] bytes);

  /** Queues one delivery of qvmediasdk_audio_read_play_buffer (see the control header). */
  public static native void scriptPlayDelivery(byte[] bytes, int available, int result);

  public static native int pendingPlayDeliveries();

  /** Bytes handed to the capture write functions so far. */
  public static native long capturedByteCount();

  /** The first {@code max} captured bytes (fewer if fewer were captured). */
  public static native byte[] capturedBytes(int max);

  // ---------------------------------------------------------------------------------------------
  // Audio parameter object of the audio processing engine.

  public static native void scriptAudioParamsNull(boolean nullObject);

  public static native void scriptParam(int index, int value);

  /** The setParamFromIndex calls so far, flattened: index, value, index, value, ... */
  public static native int[] paramsSet();

  public static native void scriptVol2Ratio(int mode, int[] values);

  public static native int vol2RatioTablesHandedOut();

  /** The last table given to loadVol2Ratio, or null when there was none. */
  public static native int[] loadedVol2Ratio();

  /** Answer of isFilePathsSet: 0, 1 or {@link #AUTO}. */
  public static native void scriptFilePathsSet(int answer);

  /** Answer of isBuildModelSet: 0, 1 or {@link #AUTO}. */
  public static native void scriptBuildModelSet(int answer);

  public static native void scriptAecDelays(int trackedMs, int initMs);

  private static native int buildModelState();

  private static native byte[] buildModelBytes();

  /** Whether setBuildModel was ever called. */
  public static boolean buildModelWasSet() {
    return buildModelState() != -2;
  }

  /** The last setBuildModel argument; null for a null pointer (and when never called). */
  public static String buildModel() {
    byte[] bytes = buildModelBytes();
    return bytes == null ? null : new String(bytes, StandardCharsets.UTF_8);
  }

  /** The last setBGVoiceSuppressionEnable argument as 0 or 1; -1 when never set. */
  public static native int bgSuppression();

  // ---------------------------------------------------------------------------------------------
  // Server lists of the last prepare (SERVERS_PREPARE) or update (SERVERS_UPDATE).

  /** One server record as the engine received it; ports as unsigned 16-bit values. */
  public static final class Server {
    public final int ip;
    public final int[] portsB;
    public final int[] portsA;

    Server(int[] record) {
      ip = record[0];
      int countB = record[1];
      int countA = record[2];
      portsB = Arrays.copyOfRange(record, 3, 3 + countB);
      portsA = Arrays.copyOfRange(record, 3 + countB, 3 + countB + countA);
    }

    @Override
    public String toString() {
      return "Server{ip=" + ip + ", B=" + Arrays.toString(portsB) + ", A=" + Arrays.toString(portsA)
          + "}";
    }
  }

  /** Number of records of the last such call, -1 when there was none. */
  public static native int serverCount(int which);

  private static native int[] serverRecord(int which, int i);

  /** Record i of the last such call, or null. */
  public static Server server(int which, int i) {
    int[] record = serverRecord(which, i);
    return record == null ? null : new Server(record);
  }

  /** All records of the last such call. */
  public static List<Server> servers(int which) {
    List<Server> servers = new ArrayList<>();
    for (int i = 0; i < serverCount(which); ++i) {
      servers.add(server(which, i));
    }
    return servers;
  }

  // ---------------------------------------------------------------------------------------------
  // Firing what the bridge registered.

  public static native int fireMsg(int code, int where);

  public static native int fireCallConfig(int[] a, int[] b, int count, int where);

  public static native int fireMediaParams(int[] a, int[] b, int count, int where);

  public static native int fireSpeakerChange(int[] values, int count, int where);

  public static native int fireLocalSpeakChange(int value, int where);

  public static native int fireLocalSpeakVol(int value, int where);

  public static native int fireCallerFeeUseout(int a, int b, int where);

  public static native int fireStatEvent(int type, float value, int where);

  private static native int fireGetIntParam(int a, int b, int where, int[] result);

  private static native int fireSetIntParam(int a, int b, int where, int[] result);

  private static native int fireThreadPriority(int priority, int where, int[] result);

  private static native int fireStartCaptureThread(int where, int[] result);

  public static native int fireStopCaptureThread(int where);

  public static native int fireJoinCaptureThread(int where);

  public static native int fireStartPlayThread(int flag, int where);

  public static native int fireStopPlayThread(int where);

  public static native int fireJoinPlayThread(int where);

  private static native int fireThreadSequence(String ops, int where, int[] result);

  private static native int fireStatProvider(int operation, int where, int[] result);

  public static native int fireRingtoneCompletion(int where);

  public static native int fireKaraokeStart(int value, int where);

  public static native int fireKaraokeStop(int reason, int where);

  private static native int fireBurst(
      int threads, int perThread, int kinds, int seed, int[] attachedAfter);

  /** The engine's getIntParamFromJava upcall: what the bridge answered. */
  public static int getIntParam(int a, int b, int where) {
    int[] result = new int[1];
    check(fireGetIntParam(a, b, where, result), "getIntParamFromJava");
    return result[0];
  }

  /** The engine's setIntParamToJava upcall: what the bridge answered. */
  public static int setIntParam(int a, int b, int where) {
    int[] result = new int[1];
    check(fireSetIntParam(a, b, where, result), "setIntParamToJava");
    return result[0];
  }

  /** The engine's thread priority request: whether the bridge reported success. */
  public static boolean threadPriority(int priority, int where) {
    int[] result = new int[1];
    check(fireThreadPriority(priority, where, result), "thread priority");
    return result[0] != 0;
  }

  /** Starts the capture thread as the engine does; returns the bridge's status (0 or 2). */
  public static int startCaptureThread(int where) {
    int[] result = new int[1];
    check(fireStartCaptureThread(where, result), "start capture thread");
    return result[0];
  }

  /**
   * Runs thread functions in sequence on one thread (letters as in the control header: C c j
   * capture start, stop, join; P Q p k play start with flag 0 or 1, stop, join); returns the last
   * start-capture status.
   */
  public static int threadSequence(String ops, int where) {
    int[] result = new int[1];
    check(fireThreadSequence(ops, where, result), "thread sequence " + ops);
    return result[0];
  }

  /** One operation of the statistics provider (STAT_...): its answer. */
  public static int statProvider(int operation, int where) {
    int[] result = new int[1];
    check(fireStatProvider(operation, where, result), "statistics provider");
    return result[0];
  }

  /** Result of a concurrency burst. */
  public static final class Burst {
    public final int fired;
    public final int attachedAfter;

    Burst(int fired, int attachedAfter) {
      this.fired = fired;
      this.attachedAfter = attachedAfter;
    }
  }

  /** Fires events from {@code threads} unattached native threads at once (see the header). */
  public static Burst burst(int threads, int perThread, int kinds, int seed) {
    int[] attached = new int[1];
    int fired = fireBurst(threads, perThread, kinds, seed, attached);
    if (fired < 0) {
      throw new IllegalArgumentException("burst refused: " + fired);
    }
    return new Burst(fired, attached[0]);
  }

  private static void check(int status, String what) {
    if (status != OK) {
      throw new IllegalStateException(what + ": status " + status);
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Engine threads a test keeps: native threads that run steps when told and wait for more, so
  // that a test orders what several engine threads do, and lets one end, between two steps.

  /**
   * Steps of {@link #runOn} and {@link #runTogether}: the letters of {@link #threadSequence} (C c
   * j P Q p k), and {@code m} the message upcall, {@code g} the getIntParamFromJava upcall, {@code
   * o} the speaker-change upcall with a count no Java array can hold (its NewIntArray fails),
   * {@code D} and {@code A} the engine detaching and attaching its own thread through the
   * bridge's exported gJavaVM (attached as {@code engine-own-<thread>}), and {@code E}, last
   * only: the thread's function returns, and the thread is joined, its thread-specific
   * destructors (the bridge's among them) run. No step clears a pending Java exception.
   */
  public static final String STEPS = "CcjPQpkmgoDAE";

  /** Starts a native thread that waits for steps; returns its number. */
  public static native int newEngineThread();

  private static native String runTogether(
      int[] threads, String[] steps, long timeoutMillis, int[] results);

  /**
   * Runs {@code steps[i]} ({@link #STEPS}) on engine thread {@code threads[i]}, all begun
   * together, and waits until every one is done. Returns per thread the status of its last
   * capture start or, for a thread its steps ended, 1 when it was still attached once its
   * destructors had run (the probe then detaches it, as an engine that attached its own thread
   * does at its end), else 0. Throws when a step failed or the steps did not end within {@link
   * #WAIT_MILLIS}.
   */
  public static int[] runTogether(int[] threads, String... steps) {
    int[] results = new int[threads.length];
    String failure = runTogether(threads, steps, WAIT_MILLIS, results);
    if (failure != null) {
      throw new IllegalStateException(failure);
    }
    return results;
  }

  /** {@link #runTogether} on one thread: the status of its last capture start. */
  public static int runOn(int thread, String steps) {
    return runTogether(new int[] {thread}, steps)[0];
  }

  /** Ends an engine thread: whether it was still attached once its destructors had run. */
  public static boolean endEngineThread(int thread) {
    return runOn(thread, "E") == 1;
  }

  // ---------------------------------------------------------------------------------------------
  // Call simulation.

  /** The simulation's settings, field for field as in the control header. */
  public static final class SimConfig {
    public int sampleRate;
    public int channels;
    public int frameBytes;
    public int delayBytes;
    public int delayMs;
    public int captureQueueBytes;
    public int events;
    public int connectCode;
    public int hangupCode;
    public int speakingThreshold;
    public int speakerChangeEvery;

    /** The substitute's defaults. */
    public static SimConfig defaults() {
      int[] f = simDefaults();
      SimConfig c = new SimConfig();
      c.sampleRate = f[0];
      c.channels = f[1];
      c.frameBytes = f[2];
      c.delayBytes = f[3];
      c.delayMs = f[4];
      c.captureQueueBytes = f[5];
      c.events = f[6];
      c.connectCode = f[7];
      c.hangupCode = f[8];
      c.speakingThreshold = f[9];
      c.speakerChangeEvery = f[10];
      return c;
    }

    int[] fields() {
      return new int[] {sampleRate, channels, frameBytes, delayBytes, delayMs, captureQueueBytes,
          events, connectCode, hangupCode, speakingThreshold, speakerChangeEvery};
    }
  }

  private static native int[] simDefaults();

  private static native int simConfigure(int[] fields);

  /** Enables the simulation from the next start, or disables it with null; returns 0 or -998. */
  public static int simConfigure(SimConfig config) {
    return simConfigure(config == null ? null : config.fields());
  }

  public static native long simCounter(int which);

  /** Blocks until the running simulation started both units (1), or is not running (0). */
  public static native int simWaitStarted();

  // ---------------------------------------------------------------------------------------------
  // Log lines written with __android_log_print.

  /** One recorded log line. */
  public static final class LogLine {
    public final int priority;
    public final String tag;
    public final String text;

    LogLine(int priority, String tag, String text) {
      this.priority = priority;
      this.tag = tag;
      this.text = text;
    }

    @Override
    public boolean equals(Object o) {
      if (!(o instanceof LogLine)) {
        return false;
      }
      LogLine other = (LogLine) o;
      return priority == other.priority && tag.equals(other.tag) && text.equals(other.text);
    }

    @Override
    public int hashCode() {
      return (priority * 31 + tag.hashCode()) * 31 + text.hashCode();
    }

    @Override
    public String toString() {
      return priority + "/" + tag + ": " + text.replace("\n", "\\n");
    }
  }

  private static native int logCount();

  private static native int logPriority(int i);

  private static native byte[] logTag(int i);

  private static native byte[] logText(int i);

  /** Every line recorded since the last reset or clear, oldest first. */
  public static List<LogLine> logLines() {
    List<LogLine> lines = new ArrayList<>();
    int count = logCount();
    for (int i = 0; i < count; ++i) {
      byte[] tag = logTag(i);
      byte[] text = logText(i);
      if (tag == null || text == null) {
        break; // cleared meanwhile
      }
      lines.add(new LogLine(logPriority(i), new String(tag, StandardCharsets.UTF_8),
          new String(text, StandardCharsets.UTF_8)));
    }
    return lines;
  }

  public static native void logClear();

  public static native void logEcho(boolean enabled);
}
