package com.qvsdk.mobile.mediasdk;

/**
 * Receives what the media engine reports through a {@link QVMediaJniProxy}.
 *
 * <p>Every method runs on the thread that made the upcall: usually one of the engine's own
 * threads, several at once, and never the thread that created the instance. Implementations must
 * be thread-safe and must return promptly; an exception thrown here is caught by the proxy (see
 * {@link QVMediaJniProxy#takeListenerFailure()}) so that it never reaches native code.
 *
 * <p>The arrays passed in are fresh copies that the listener may keep.
 */
public interface MediaEventListener {
  /** The listener used when none is set. */
  MediaEventListener NONE = new MediaEventListener() {};

  default void onCallConfig(int[] keys, int[] values) {}

  default void onMediaParams(int[] keys, int[] values) {}

  default void onMsgCallBack(int code) {}

  default void onSpeakerChange(int[] speakers, int count) {}

  default void onLocalSpeakChange(int speaking) {}

  default void onLocalSpeakVol(int volume) {}

  default void onCallerFeeUseoutCallBack(int first, int second) {}

  default void onRingtoneCompletion() {}

  default void onKaraokePlayerStart(int value) {}

  default void onKaraokePlayerStop(int reason) {}

  default void onStatEvent(int type, float value) {}

  /** The engine asked for the memory use; {@code answer} is what it was told. */
  default void onMemoryUsageQueried(int answer) {}

  /** The engine asked for the CPU use; {@code answer} is what it was told. */
  default void onCpuUsageQueried(int answer) {}

  /** The engine asked to set its thread's priority; {@code answer} is what it was told. */
  default void onThreadPriorityRequested(int priority, boolean answer) {}
}
