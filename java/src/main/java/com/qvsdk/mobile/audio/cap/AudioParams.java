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
 * <p>Threads: an object is not thread-safe; fill and exchange it on one thread at a time (any
 * thread). The static members may be used on any thread.
 *
 * <p>The native library resolves the fields and the two static upcalls by name; their names and
 * types are fixed. Its exchange natives take the arrays as they find them: a null or short array
 * there is skipped with one error line in the log, never an exception of the library's own.
 */
public class AudioParams {
  /** Size of {@link #params} and {@link #changedParamIndices}: parameter numbers are 0 to 63. */
  public static final int PARAM_COUNT = 64;
  /** Size of {@link #mVolumnInfoArray}. */
  public static final int VOLUME_TABLE_SIZE = 16;
  /** Parameter that carries the number of entries of the volume table. */
  public static final int VOLUME_TABLE_COUNT_PARAM = 4;

  /** Whether playback goes through OpenSL. The library looks the field up but never reads it. */
  public boolean useOpenslPlay;
  /** The volume-to-ratio table; parameter 4 says how many entries count. Not null. */
  public int[] mVolumnInfoArray = new int[VOLUME_TABLE_SIZE];
  /**
   * Device build model, handed to the engine once, at the first {@link #setAudioParams()}; null
   * (the default) hands it none. An app sets it to {@code android.os.Build.MODEL} before that;
   * the SDK does not. Any thread.
   */
  public static volatile String mBuildModel;
  /** Parameter values, indexed by parameter number. Not null. */
  public int[] params = new int[PARAM_COUNT];
  /** Parameter numbers to exchange, in order; the first {@link #changedParamNum} count. Not null. */
  public int[] changedParamIndices = new int[PARAM_COUNT];
  /** Number of valid entries of {@link #changedParamIndices}. */
  public int changedParamNum;

  /** Creates parameters all 0, with no changed parameter and an empty volume table. */
  public AudioParams() {}

  /**
   * Sets parameter {@code index} to {@code value} and appends {@code index} to the changed
   * parameters. Every call appends, also for a parameter already listed; {@link #setChanged}
   * with no argument empties the list.
   *
   * @param index the parameter number, 0 to {@code params.length - 1}
   * @param value its value
   * @throws IllegalStateException when the list is full ({@link #changedParamNum} equals the
   *     length of {@link #changedParamIndices}, {@link #PARAM_COUNT} unless replaced) or {@link
   *     #changedParamNum} is negative; nothing changes
   * @throws ArrayIndexOutOfBoundsException when {@code index} is not a parameter number; nothing
   *     changes
   */
  public void setParam(int index, int value) {
    int position = changedParamNum;
    if (position < 0 || position >= changedParamIndices.length) {
      throw new IllegalStateException("setParam(" + index + ", " + value + "): "
          + (position < 0 ? "changedParamNum is " + position
                          : "the changed parameters are full (" + position + ")")
          + "; setChanged() empties them");
    }
    params[index] = value;
    changedParamIndices[position] = index;
    changedParamNum = position + 1;
  }

  /**
   * Makes exactly {@code indices}, in this order, the changed parameters; no argument empties
   * the list. The values stay as they are.
   *
   * @param indices the parameter numbers; not null, at most the length of {@link
   *     #changedParamIndices}
   * @throws ArrayIndexOutOfBoundsException when there are more; nothing changes
   */
  public void setChanged(int... indices) {
    System.arraycopy(indices, 0, changedParamIndices, 0, indices.length);
    changedParamNum = indices.length;
  }

  /**
   * Hands the changed parameters to the audio processing engine, in list order, with the first
   * entries of the volume table when parameter 4 is among them, and {@link #mBuildModel} at the
   * first call. Parameter numbers outside {@link #params} are skipped. Does nothing without the
   * engine's parameter object.
   */
  public native void setAudioParams();

  /**
   * Reads the changed parameters back from the engine into {@link #params}, with the engine's
   * volume table into {@link #mVolumnInfoArray} when parameter 4 is among them, and its echo
   * delays into parameters 1 and 3 when listed. Does nothing without the engine's parameter
   * object.
   *
   * @throws ArrayIndexOutOfBoundsException when the engine's volume table is longer than {@link
   *     #mVolumnInfoArray}
   */
  public native void getAudioParams();

  /** Turns the engine's suppression of low background voices on. Any thread. */
  public static native void enableLowVoiceSuppression();

  /** Turns the engine's suppression of low background voices off. Any thread. */
  public static native void disableLowVoiceSuppression();

  /**
   * The echo canceller's initial delay. Any thread.
   *
   * @return the delay in ms; -1 without the engine's parameter object
   */
  public static native int fetchAecInitDelay();

  // ---------------------------------------------------------------------------------------------
  // Integer settings kept for the engine. The upcalls run on engine threads.

  /**
   * Where the engine's integer settings are kept. Called on engine threads, several at once:
   * implementations must be thread-safe and return promptly. An exception thrown here never
   * reaches native code: the engine gets {@code fallback} (or nothing is stored) and the exception
   * is kept for {@link #takeIntParamStoreFailure()}.
   */
  public interface IntParamStore {
    /**
     * Looks a setting up.
     *
     * @param key the engine's key
     * @param fallback the engine's default for it
     * @return the value stored for {@code key}, or {@code fallback} when there is none
     */
    int get(int key, int fallback);

    /**
     * Stores a setting.
     *
     * @param key the engine's key
     * @param value its new value
     */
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
   * preferences). Any thread.
   *
   * @param store the store; null restores the default, a fresh, empty store in memory
   */
  public static void setIntParamStore(IntParamStore store) {
    intParamStore = store == null ? new MemoryIntParamStore() : store;
  }

  /**
   * Takes the first exception the store threw since the last call; later ones before the next
   * call are dropped. Any thread.
   *
   * @return the failure, or null when there was none
   */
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

  /**
   * Shows the changed parameters, for logs.
   *
   * @return their numbers in list order, as {@code AudioParams{changed=[2, 4]}}
   */
  @Override
  public String toString() {
    return "AudioParams{changed="
        + Arrays.toString(Arrays.copyOf(changedParamIndices, Math.max(0, changedParamNum))) + "}";
  }
}
