package com.qvsdk.mobile.mediasdk;

import java.util.concurrent.atomic.AtomicReference;

/**
 * Drives one media engine instance through the native library {@code libvlix_redavivu}.
 *
 * <p>An object owns at most one engine instance, from {@link #qvmedia_createSdkIns()} to {@link
 * #qvmedia_releaseSdkIns()}. The library serves one live instance at a time: the object that
 * created last receives every engine event. Callers must not run create or release concurrently
 * with any other native of the same object (drive an object from one thread, or lock around it);
 * the other natives may run on any thread.
 *
 * <p>The engine's events arrive as upcalls on the {@code on...} methods below, on engine threads,
 * and are forwarded to the {@link MediaEventListener} set with {@link #setListener}. The engine's
 * questions about memory use, CPU use and thread priority are answered with the values set on
 * this object.
 *
 * <p>The native library finds the two {@code long} fields and the upcall methods by name when it
 * loads, and refuses to load if one is missing: their names and signatures are fixed.
 */
public class QVMediaJniProxy {
  /** Base name of the native library. */
  public static final String LIBRARY_NAME = "vlix_redavivu";

  private static boolean libraryLoaded;

  /** Engine instance handle; 0 without an instance. Written only by the native library. */
  long native_mediaHandler;

  /** Address of the native helper object of the instance; 0 without one. Written natively. */
  long native_mediaSdkHelper;

  private volatile MediaEventListener listener = MediaEventListener.NONE;
  private volatile int memoryUsage;
  private volatile int cpuUsage;
  private volatile boolean threadPriorityAnswer = true;
  private final AtomicReference<Throwable> listenerFailure = new AtomicReference<>();

  /**
   * Loads the native library once per class loader. Throws what {@link System#loadLibrary} throws
   * when the library refuses to load; a later call then tries again.
   */
  public static synchronized void loadLibrary() {
    if (!libraryLoaded) {
      System.loadLibrary(LIBRARY_NAME);
      libraryLoaded = true;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Observation and answers.

  /** Sets the receiver of this object's engine events; null restores the silent default. */
  public void setListener(MediaEventListener listener) {
    this.listener = listener == null ? MediaEventListener.NONE : listener;
  }

  /** Value returned to the engine when it asks for the memory use (default 0). */
  public void setMemoryUsage(int memoryUsage) {
    this.memoryUsage = memoryUsage;
  }

  /** Value returned to the engine when it asks for the CPU use (default 0). */
  public void setCpuUsage(int cpuUsage) {
    this.cpuUsage = cpuUsage;
  }

  /** Whether a thread priority request of the engine is reported as done (default true). */
  public void setThreadPriorityAnswer(boolean answer) {
    this.threadPriorityAnswer = answer;
  }

  /** The engine instance handle, 0 without an instance. */
  public long getNativeMediaHandler() {
    return native_mediaHandler;
  }

  /** The address of the instance's native helper, 0 without one. */
  public long getNativeMediaSdkHelper() {
    return native_mediaSdkHelper;
  }

  /** The first exception a listener threw since the last call, or null; clears it. */
  public Throwable takeListenerFailure() {
    return listenerFailure.getAndSet(null);
  }

  // ---------------------------------------------------------------------------------------------
  // Upcalls from the native library, on engine threads. None may let an exception escape: native
  // code would carry it on as a pending exception.

  private interface Delivery {
    void to(MediaEventListener listener);
  }

  private void deliver(Delivery delivery) {
    try {
      delivery.to(listener);
    } catch (Throwable t) {
      listenerFailure.compareAndSet(null, t);
    }
  }

  void onCallConfig(int[] keys, int[] values) {
    deliver(l -> l.onCallConfig(keys, values));
  }

  void onMediaParams(int[] keys, int[] values) {
    deliver(l -> l.onMediaParams(keys, values));
  }

  void onMsgCallBack(int code) {
    deliver(l -> l.onMsgCallBack(code));
  }

  void onSpeakerChange(int[] speakers, int count) {
    deliver(l -> l.onSpeakerChange(speakers, count));
  }

  void onLocalSpeakChange(int speaking) {
    deliver(l -> l.onLocalSpeakChange(speaking));
  }

  void onLocalSpeakVol(int volume) {
    deliver(l -> l.onLocalSpeakVol(volume));
  }

  void onCallerFeeUseoutCallBack(int first, int second) {
    deliver(l -> l.onCallerFeeUseoutCallBack(first, second));
  }

  void onRingtoneCompletion() {
    deliver(MediaEventListener::onRingtoneCompletion);
  }

  int getMemoryUsage() {
    int answer = memoryUsage;
    deliver(l -> l.onMemoryUsageQueried(answer));
    return answer;
  }

  int getCPUUsage() {
    int answer = cpuUsage;
    deliver(l -> l.onCpuUsageQueried(answer));
    return answer;
  }

  void onKaraokePlayerStart(int value) {
    deliver(l -> l.onKaraokePlayerStart(value));
  }

  void onKaraokePlayerStop(int reason) {
    deliver(l -> l.onKaraokePlayerStop(reason));
  }

  void onStatEvent(int type, float value) {
    deliver(l -> l.onStatEvent(type, value));
  }

  boolean setThreadPriority(int priority) {
    boolean answer = threadPriorityAnswer;
    deliver(l -> l.onThreadPriorityRequested(priority, answer));
    return answer;
  }

  // ---------------------------------------------------------------------------------------------
  // Instance lifecycle.

  public native void qvmedia_createSdkIns();

  public native void qvmedia_releaseSdkIns();

  /** The engine's result; 0 without an instance. */
  public native int qvmedia_start();

  /** The engine's result; 0 without an instance. */
  public native int qvmedia_stop();

  // ---------------------------------------------------------------------------------------------
  // Server lists. portListsA and portListsB hold one port list per entry of ips.

  public native void qvmedia_prepare(int first, int second, int third, byte[] block, int fourth,
      int fifth, byte flag, int[] ips, short[][] portListsA, short[][] portListsB);

  public native void qvmedia_update_ms(int[] ips, short[][] portListsA, short[][] portListsB);

  /** {@code second} must be at least as long as {@code first}. */
  public native void qvmedia_pause_media_from_server(int a, int b, int[] first, int[] second);

  /** {@code second} must be at least as long as {@code first}. */
  public native void qvmedia_resume_media_from_server(int a, int b, int[] first, int[] second);

  // ---------------------------------------------------------------------------------------------
  // Controls: each returns the engine's result, 0 without an instance.

  public native int qvmedia_connect();

  public native int qvmedia_disconnect();

  public native int qvmedia_set_conn_number(int number);

  public native int qvmedia_start_capture();

  public native int qvmedia_stop_capture();

  public native int qvmedia_stop_karaoke();

  public native int qvmedia_pause_karaoke();

  public native int qvmedia_resume_karaoke();

  public native int qvmedia_set_karaoke_volume(int volume);

  public native int qvmedia_set_mic_volume(int volume);

  public native int qvmedia_set_new_encoder_type(int type);

  public native int qvmedia_send_callee_answered();

  public native int qvmedia_set_jitter_config(int a, int b, int c, int d);

  public native int qvmedia_switch_to_speaker(boolean on);

  public native int qvmedia_mute_me(boolean mute);

  public native int qvmedia_mute_player(boolean mute);

  public native int qvmedia_set_call_accepted(boolean accepted);

  public native int qvmedia_pause_media();

  public native int qvmedia_resume_media();

  public native int qvmedia_enable_peer_alive_check(boolean enable, int interval);

  public native int qvmedia_enable_agc(boolean enable);

  public native int qvmedia_enable_audio_loop(boolean enable);

  public native int qvmedia_enable_mic_test(boolean enable);

  public native int qvmedia_set_volume_level(int level);

  public native int qvmedia_set_is_caller(boolean isCaller);

  public native int qvmedia_set_max_player_count(int count);

  public native int qvmedia_enable_send_double_voice(boolean enable);

  public native int qvmedia_enable_compact_voice_header(boolean enable);

  public native int qvmedia_enable_p2p(boolean enable, boolean second);

  public native int qvmedia_enable_app_rs(boolean enable);

  public native int qvmedia_enable_support_fast_mode(boolean enable);

  public native int qvmedia_enable_voip_call(boolean enable);

  public native int qvmedia_enable_multiframe_switch(boolean enable);

  public native int qvmedia_enable_app_cong_avoid(boolean enable);

  public native int qvmedia_start_audio_status_check();

  public native int qvmedia_stop_audio_status_check();

  public native int qvmedia_stop_statistics();

  public native int qvmedia_update_peers_network_type(int local, int remote);

  public native int qvmedia_update_localIp(int ip);

  public native int qvmedia_set_is_group_call(boolean isGroupCall);

  public native int qvmedia_set_use_stereo_player(boolean stereo);

  public native int qvmedia_set_vad_config(int a, int b);

  public native int qvmedia_set_local_vad_config(int a, int b);

  public native int qvmedia_add_dtmf_event(byte event);

  public native int qvmedia_set_debug_mode(boolean debug);

  /** Process-wide: works with or without an instance. */
  public native int qvmedia_setFixCompactHeader(boolean fix);

  /** Process-wide: works with or without an instance. */
  public native int qvmedia_set_proxy_info(boolean enable, int a, int b);

  // ---------------------------------------------------------------------------------------------
  // Queries: the engine's result; without an instance 0 or false, except where noted.

  public native int qvmedia_get_karaoke_file_duration();

  public native int qvmedia_get_karaoke_current_play_position();

  public native int qvmedia_get_karaoke_volume();

  public native int qvmedia_get_mic_volume();

  public native int qvmedia_get_mic_min_volume();

  public native int qvmedia_get_mic_max_volume();

  public native int qvmedia_get_karaoke_min_volume();

  public native int qvmedia_get_karaoke_max_volume();

  /** Process-wide: works with or without an instance. */
  public native int qvmedia_get_version_code();

  public native boolean qvmedia_is_rs_enable();

  public native boolean qvmedia_is_fast_mode_enable();

  public native int qvmedia_get_fast_stat(long a, long b);

  public native boolean qvmedia_is_in_p2p_mode();

  // Statistics: -1 without an instance.

  public native int qvmedia_get_rtt();

  public native int qvmedia_get_rttMs();

  public native int qvmedia_get_rttRs();

  public native int qvmedia_get_bytes_read();

  public native int qvmedia_get_bytes_write();

  public native int qvmedia_get_bytes_read_per_second();

  public native int qvmedia_get_bytes_write_per_second();

  public native int qvmedia_get_total_bytes_read();

  public native int qvmedia_get_total_bytes_write();

  public native int qvmedia_get_play_loss_rate();

  public native int qvmedia_get_voice_broken_time();

  public native int qvmedia_get_voice_broken_count();

  public native int qvmedia_get_statistics_data_by_type(int type);

  // ---------------------------------------------------------------------------------------------
  // Strings and buffers.

  public native void qvmedia_set_model_info(byte[] info);

  /** A null or empty path tells the engine "no file". */
  public native void qvmedia_start_karaoke(String path);

  /** Process-wide: the raw bytes of the engine's version string. */
  public native byte[] qvmedia_get_version();

  /** Process-wide: the raw bytes of the engine's version tag. */
  public native byte[] qvmedia_get_version_tag();

  /** Writes the engine's two play statistics into elements 0 and 1 (length at least 2). */
  public native void qvmedia_get_audio_play_stat(int[] stat);

  /** Writes the engine's two send statistics into elements 0 and 1 (length at least 2). */
  public native void qvmedia_get_audio_send_stat(int[] stat);

  public native void qvmedia_play_ringtone(byte[] data, boolean loop);

  public native void qvmedia_stop_play_ringtone();

  /** Process-wide. */
  public native void qvmedia_set_build_info(
      int code, String first, String second, boolean flag, String third);

  /** Process-wide; a null name or password drops the call. */
  public native void qvmedia_set_proxy_auth_name(boolean enable, String name, String password);
}
