package com.qvsdk.mobile.audio.cap;

import java.util.Arrays;
import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.atomic.AtomicReference;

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
 * upcalls {@link #getIntParamFromJava} and {@link #setIntParamToJava}; they go to the process-wide
 * {@link IntParamStore} (by default a map in memory).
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
  /**
   * Device build model, handed to the engine once, at the first {@link #setAudioParams()}; null
   * (the default) tells it "unknown". On a device the SDK sets it to {@code
   * android.os.Build.MODEL} before that.
   */
  public static volatile String mBuildModel;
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

  /**
   * Where the engine's integer settings are kept. Called on engine threads, several at once:
   * implementations must be thread-safe and return promptly.
   */
  public interface IntParamStore {
    /** The value stored for {@code key}, or {@code fallback} when there is none. */
    int get(int key, int fallback);

    /** Stores {@code value} for {@code key}. */
    void put(int key, int value);
  }

  /** The default store: a map in memory, as large as the engine's set of keys. */
  private static final class MemoryIntParamStore implements IntParamStore {
    private final Map<Integer, Integer> values = new HashMap<>();

    @Override
    public synchronized int get(int key, int fallback) {
      Integer stored = values.get(key);
      return stored == null ? fallback : stored;
    }

    @Override
    public synchronized void put(int key, int value) {
      values.put(key, value);
    }
  }

  private static volatile IntParamStore intParamStore = new MemoryIntParamStore();
  private static final AtomicReference<Throwable> intParamStoreFailure = new AtomicReference<>();

  /**
   * Sets where the engine's integer settings are kept from now on (for instance the application's
   * preferences); null restores a fresh, empty store in memory, the default.
   */
  public static void setIntParamStore(IntParamStore store) {
    intParamStore = store == null ? new MemoryIntParamStore() : store;
  }

  /** The first exception the store threw since the last call, or null; clears it. */
  public static Throwable takeIntParamStoreFailure() {
    return intParamStoreFailure.getAndSet(null);
  }

  // The two upcalls let no exception escape: native code would carry it on as a pending
  // exception. A failing store answers the engine's fallback.

  /** Upcall: the value stored for {@code key}, or {@code fallback} when there is none. */
  static int getIntParamFromJava(int key, int fallback) {
    try {
      return intParamStore.get(key, fallback);
    } catch (Throwable t) {
      intParamStoreFailure.compareAndSet(null, t);
      return fallback;
    }
  }

  /** Upcall: stores {@code value} for {@code key}; returns 0. */
  static int setIntParamToJava(int key, int value) {
    try {
      intParamStore.put(key, value);
    } catch (Throwable t) {
      intParamStoreFailure.compareAndSet(null, t);
    }
    return 0;
  }

  @Override
  public String toString() {
    return "AudioParams{changed="
        + Arrays.toString(Arrays.copyOf(changedParamIndices, Math.max(0, changedParamNum))) + "}";
  }
}
