package com.qvsdk.mobile.mediasdk;

/**
 * Receives what the media engine reports through a {@link QVMediaJniProxy}.
 *
 * <p>Threads: every method runs on the thread that made the upcall: one of the engine's own
 * threads, several at once (or, when the engine reports from inside a native call, the thread
 * that called it). Implementations must be thread-safe and return promptly; an app that updates
 * its UI posts to its main thread (for instance with an {@code android.os.Handler} of the main
 * looper) instead of working or blocking here. An exception thrown
 * here never reaches native code: the proxy hands it to its {@link
 * QVMediaJniProxy.ListenerFailureHandler}, or keeps it for {@link
 * QVMediaJniProxy#takeListenerFailure()}.
 *
 * <p>Every method has an empty default, so an implementation overrides only what it needs. The
 * arrays passed in are never null; they are fresh copies that the listener may keep. The meaning
 * of the codes and values is the engine's.
 */
public interface MediaEventListener {
  /** The listener used when none is set: ignores every event. */
  MediaEventListener NONE = new MediaEventListener() {};

  /**
   * The engine's call configuration.
   *
   * @param keys the configuration keys; not null, as long as {@code values}
   * @param values the value of each key, index for index; not null
   */
  default void onCallConfig(int[] keys, int[] values) {}

  /**
   * The engine's media parameters.
   *
   * @param keys the parameter keys; not null, as long as {@code values}
   * @param values the value of each key, index for index; not null
   */
  default void onMediaParams(int[] keys, int[] values) {}

  /**
   * A message of the engine.
   *
   * @param code the engine's message code
   */
  default void onMsgCallBack(int code) {}

  /**
   * The engine's list of speakers changed.
   *
   * @param speakers the engine's speaker values; not null, {@code count} elements
   * @param count the number of speakers, the length of {@code speakers}
   */
  default void onSpeakerChange(int[] speakers, int count) {}

  /**
   * The local user started or stopped speaking.
   *
   * @param speaking the engine's speaking state
   */
  default void onLocalSpeakChange(int speaking) {}

  /**
   * The local speaking volume.
   *
   * @param volume the engine's volume
   */
  default void onLocalSpeakVol(int volume) {}

  /**
   * The caller's fee is used up.
   *
   * @param first the engine's first value
   * @param second the engine's second value
   */
  default void onCallerFeeUseoutCallBack(int first, int second) {}

  /** The ringtone started with {@link QVMediaJniProxy#qvmedia_play_ringtone} ended. */
  default void onRingtoneCompletion() {}

  /**
   * The karaoke player started.
   *
   * @param value the engine's start value
   */
  default void onKaraokePlayerStart(int value) {}

  /**
   * The karaoke player stopped.
   *
   * @param reason the engine's reason code
   */
  default void onKaraokePlayerStop(int reason) {}

  /**
   * A statistics event of the engine.
   *
   * @param type the engine's event type
   * @param value the event's value
   */
  default void onStatEvent(int type, float value) {}

  /**
   * The engine asked for the memory use.
   *
   * @param answer what it was told ({@link QVMediaJniProxy#setMemoryUsage})
   */
  default void onMemoryUsageQueried(int answer) {}

  /**
   * The engine asked for the CPU use.
   *
   * @param answer what it was told ({@link QVMediaJniProxy#setCpuUsage})
   */
  default void onCpuUsageQueried(int answer) {}

  /**
   * The engine asked to set the priority of the thread this runs on.
   *
   * @param priority the priority it asked for, in the engine's terms
   * @param answer what it was told ({@link QVMediaJniProxy#setThreadPriorityAnswer})
   */
  default void onThreadPriorityRequested(int priority, boolean answer) {}
}
