package com.qvsdk.mobile.audio.cap;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The audio parameters as the Java side holds them, and their exchange with the audio processing
 * engine.
 *
 * <p>{@link #params} is indexed by parameter number; {@link #changedParamIndices} lists, in
 * order, the first {@link #changedParamNum} parameter numbers that {@link #setAudioParams()} and
 * {@link #getAudioParams()} exchange. Parameter 4 is the number of entries of the volume table
 * {@link #mVolumnInfoArray}.
 *
 * <p>Separately, the engine keeps a set of integer settings on the Java side through the static
 * upcalls {@link #getIntParamFromJava} and {@link #setIntParamToJava}; they are backed by a
 * process-wide map here.
 *
 * <p>The native library resolves the fields and the two static upcalls by name; their names and
 * types are fixed.
 */
public class AudioParams {
  /** Size of {@link #params} and {@link #changedParamIndices}. */
  public static final int PARAM_COUNT = 64;
  /** Size of {@link #mVolumnInfoArray}. */
  public static final int VOLUME_TABLE_SIZE = 16;
  /** Parameter that carries the number of entries of the volume table. */
  public static final int VOLUME_TABLE_COUNT_PARAM = 4;

  /** Whether playback goes through OpenSL; kept for the engine, not read natively. */
  public boolean useOpenslPlay;
  /** The volume-to-ratio table; parameter 4 says how many entries count. */
  public int[] mVolumnInfoArray = new int[VOLUME_TABLE_SIZE];
  /** Device build model, handed to the engine once; null tells it "unknown". */
  public static volatile String mBuildModel = System.getProperty("os.name", "unknown");
  /** Parameter values, indexed by parameter number. */
  public int[] params = new int[PARAM_COUNT];
  /** Parameter numbers to exchange, in order; the first {@link #changedParamNum} count. */
  public int[] changedParamIndices = new int[PARAM_COUNT];
  /** Number of valid entries of {@link #changedParamIndices}. */
  public int changedParamNum;

  /** Sets parameter {@code index} and appends it to the list of changed parameters. */
  public void setParam(int index, int value) {
    params[index] = value;
    changedParamIndices[changedParamNum++] = index;
  }

  /** Makes exactly {@code indices}, in this order, the changed parameters. */
  public void setChanged(int... indices) {
    System.arraycopy(indices, 0, changedParamIndices, 0, indices.length);
    changedParamNum = indices.length;
  }

  /** Copies {@link #params} into the engine's parameter object, then the volume table. */
  public native void setAudioParams();

  /** Copies the changed parameters back from the engine, and its echo delays into 1 and 3. */
  public native void getAudioParams();

  public static native void enableLowVoiceSuppression();

  public static native void disableLowVoiceSuppression();

  /** The echo canceller's initial delay in ms, -1 without an engine parameter object. */
  public static native int fetchAecInitDelay();

  // ---------------------------------------------------------------------------------------------
  // Integer settings kept for the engine. The upcalls run on engine threads.

  private static final Object INT_PARAMS_LOCK = new Object();
  private static final Map<Integer, Integer> intParams = new HashMap<>();
  private static final List<String> intParamCalls = new ArrayList<>();

  /** Upcall: the value stored for {@code key}, or {@code fallback} when there is none. */
  static int getIntParamFromJava(int key, int fallback) {
    synchronized (INT_PARAMS_LOCK) {
      Integer stored = intParams.get(key);
      int result = stored == null ? fallback : stored;
      intParamCalls.add("getIntParamFromJava(" + key + "," + fallback + ")=" + result);
      return result;
    }
  }

  /** Upcall: stores {@code value} for {@code key}; returns 0. */
  static int setIntParamToJava(int key, int value) {
    synchronized (INT_PARAMS_LOCK) {
      intParams.put(key, value);
      intParamCalls.add("setIntParamToJava(" + key + "," + value + ")=0");
      return 0;
    }
  }

  /** Stores {@code value} for {@code key}, as the engine would, without recording a call. */
  public static void putIntParam(int key, int value) {
    synchronized (INT_PARAMS_LOCK) {
      intParams.put(key, value);
    }
  }

  /** The value stored for {@code key}, or null. */
  public static Integer intParam(int key) {
    synchronized (INT_PARAMS_LOCK) {
      return intParams.get(key);
    }
  }

  /**
   * The upcalls made so far, oldest first, as {@code "getIntParamFromJava(key,fallback)=result"}
   * or {@code "setIntParamToJava(key,value)=0"}.
   */
  public static List<String> intParamCalls() {
    synchronized (INT_PARAMS_LOCK) {
      return new ArrayList<>(intParamCalls);
    }
  }

  /** Forgets every stored value and recorded call. */
  public static void clearIntParams() {
    synchronized (INT_PARAMS_LOCK) {
      intParams.clear();
      intParamCalls.clear();
    }
  }

  @Override
  public String toString() {
    return "AudioParams{changed="
        + Arrays.toString(Arrays.copyOf(changedParamIndices, Math.max(0, changedParamNum))) + "}";
  }
}
