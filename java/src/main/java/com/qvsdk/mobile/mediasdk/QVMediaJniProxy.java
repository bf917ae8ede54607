package com.qvsdk.mobile.mediasdk;

import java.util.concurrent.atomic.AtomicReference;

/**
 * Drives one media engine instance through the native library {@code libvlix_redavivu}.
 *
 * <p>Call order: {@link #loadLibrary()} once, then on one object {@link #qvmedia_createSdkIns()},
 * the set-up natives ({@link #qvmedia_prepare} with the media servers, the controls), {@link
 * #qvmedia_start()} for the call, {@link #qvmedia_stop()} when it ends, and {@link
 * #qvmedia_releaseSdkIns()} (or {@link #close()}) to free the instance. An object owns at most one
 * engine instance at a time; the library serves one live instance at a time, and the object that
 * created last receives every engine event.
 *
 * <p>Threads: create, release and {@link #close()} must not run at the same time as any other
 * native of the same object (drive an object from one thread, or lock around it). Every other
 * method may be called on any thread, several at once. Natives that need an instance do nothing
 * without one and return the value their comment gives; those marked process-wide work with or
 * without an instance.
 *
 * <p>The engine's events arrive on engine threads, as upcalls on this object, and are forwarded
 * to the {@link MediaEventListener} set with {@link #setListener}. An exception the listener
 * throws never reaches native code: it goes to the {@link ListenerFailureHandler} set with {@link
 * #setListenerFailureHandler}, or, without one, is kept for {@link #takeListenerFailure()}. The
 * engine's questions about memory use, CPU use and thread priority are answered with the values
 * set on this object.
 *
 * <p>Nothing here accepts or returns null unless its comment says so. The native library finds
 * the two {@code long} fields and the package-private upcall methods by name when it loads, and
 * refuses to load if one is missing: their names and signatures are fixed (the AAR's keep rules
 * keep them).
 */
public class QVMediaJniProxy implements AutoCloseable {
  /** Base name of the native library, as {@link System#loadLibrary} takes it. */
  public static final String LIBRARY_NAME = "vlix_redavivu";

  private static boolean libraryLoaded;

  /** Engine instance handle; 0 without an instance. Written only by the native library. */
  long native_mediaHandler;

  /** Address of the native helper object of the instance; 0 without one. Written natively. */
  long native_mediaSdkHelper;

  private volatile MediaEventListener listener = MediaEventListener.NONE;
  private volatile ListenerFailureHandler failureHandler;
  private volatile int memoryUsage;
  private volatile int cpuUsage;
  private volatile boolean threadPriorityAnswer = true;
  private final AtomicReference<Throwable> listenerFailure = new AtomicReference<>();

  /** Creates an object without an engine instance; {@link #qvmedia_createSdkIns()} makes one. */
  public QVMediaJniProxy() {}

  /**
   * Receives the exceptions that this object's {@link MediaEventListener} throws, in place of
   * {@link #takeListenerFailure()}: for instance to hand them to the app's crash reporting.
   */
  public interface ListenerFailureHandler {
    /**
     * Called on the engine thread whose upcall the listener failed in, as soon as it failed;
     * several engine threads may call it at once. It must be thread-safe and return promptly, and
     * it must not block on the app's main thread. An exception it throws is added to {@code
     * failure} as suppressed, and {@code failure} is then kept for {@link #takeListenerFailure()}
     * as if no handler were set.
     *
     * @param failure what the listener threw; never null
     */
    void onListenerFailure(Throwable failure);
  }

  /**
   * Loads the native library once per class loader; call it before the first native method of any
   * SDK class. Any thread; concurrent calls load once.
   *
   * @throws UnsatisfiedLinkError when the library or one of its dependencies is not found; on
   *     every runtime a later call tries again
   * @throws LinkageError when the library refuses to load because a class or member it binds is
   *     missing. On HotSpot: the lookup's {@link NoSuchFieldError}, {@link NoSuchMethodError} or
   *     {@link NoClassDefFoundError}, naming it, and a later call tries again. On Android's
   *     runtime: an {@link UnsatisfiedLinkError} that names no member ("JNI_ERR returned from
   *     JNI_OnLoad", or "Bad JNI version returned from JNI_OnLoad" for a missing class), and the
   *     refusal is final for the process: every later call throws an {@link UnsatisfiedLinkError}
   *     "JNI_OnLoad failed on a previous attempt to load" until the app's process starts again.
   *     {@code docs/troubleshooting.md} says how to find the member.
   */
  public static synchronized void loadLibrary() {
    if (!libraryLoaded) {
      System.loadLibrary(LIBRARY_NAME);
      libraryLoaded = true;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Observation and answers. Any thread; each takes effect for the upcalls that start after it.

  /**
   * Sets the receiver of this object's engine events.
   *
   * @param listener the receiver; null restores the default, which ignores every event
   */
  public void setListener(MediaEventListener listener) {
    this.listener = listener == null ? MediaEventListener.NONE : listener;
  }

  /**
   * Sets where the exceptions that the listener throws go from now on.
   *
   * @param handler the receiver of every listener failure; null restores the default, which
   *     keeps the first failure for {@link #takeListenerFailure()}
   */
  public void setListenerFailureHandler(ListenerFailureHandler handler) {
    this.failureHandler = handler;
  }

  /**
   * Sets the value returned to the engine when it asks for the memory use (default 0).
   *
   * @param memoryUsage the answer, in the engine's unit
   */
  public void setMemoryUsage(int memoryUsage) {
    this.memoryUsage = memoryUsage;
  }

  /**
   * Sets the value returned to the engine when it asks for the CPU use (default 0).
   *
   * @param cpuUsage the answer, in the engine's unit
   */
  public void setCpuUsage(int cpuUsage) {
    this.cpuUsage = cpuUsage;
  }

  /**
   * Sets whether a thread priority request of the engine is reported as done (default true). The
   * SDK changes no priority itself; a listener may do so in {@link
   * MediaEventListener#onThreadPriorityRequested}.
   *
   * @param answer what the engine is told
   */
  public void setThreadPriorityAnswer(boolean answer) {
    this.threadPriorityAnswer = answer;
  }

  /**
   * The engine instance handle. Any thread.
   *
   * @return the handle, 0 without an instance
   */
  public long getNativeMediaHandler() {
    return native_mediaHandler;
  }

  /**
   * The address of the instance's native helper. Any thread.
   *
   * @return the address, 0 without an instance
   */
  public long getNativeMediaSdkHelper() {
    return native_mediaSdkHelper;
  }

  /**
   * Takes the first exception the listener threw since the last call, while no {@link
   * ListenerFailureHandler} was set (or the handler itself threw). Later failures before the
   * next call are dropped. Any thread.
   *
   * @return the failure, or null when there was none; the next call returns null until another
   *     failure
   */
  public Throwable takeListenerFailure() {
    return listenerFailure.getAndSet(null);
  }

  /**
   * Releases the engine instance, as {@link #qvmedia_releaseSdkIns()} does; nothing happens
   * without one, so a second close does nothing. The object can create a new instance
   * afterwards. Not at the same time as another native of this object.
   */
  @Override
  public void close() {
    qvmedia_releaseSdkIns();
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
      reportListenerFailure(t);
    }
  }

  private void reportListenerFailure(Throwable failure) {
    ListenerFailureHandler handler = failureHandler;
    if (handler != null) {
      try {
        handler.onListenerFailure(failure);
        return;
      } catch (Throwable handlerFailure) {
        if (handlerFailure != failure) {
          failure.addSuppressed(handlerFailure);
        }
      }
    }
    listenerFailure.compareAndSet(null, failure);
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

  /**
   * Creates this object's engine instance and makes this object the receiver of the engine's
   * events. Hands the engine {@link com.qvsdk.mobile.util.SdkEnvironment#debugOutputDir} first.
   * Call it on an object without an instance, not at the same time as another native of this
   * object. Running out of native memory creates nothing, with one error line in the log.
   */
  public native void qvmedia_createSdkIns();

  /**
   * Releases this object's engine instance; nothing happens without one. Not at the same time as
   * another native of this object; an upcall handler may call it, on its engine thread. Upcalls
   * already under way still reach the listener.
   */
  public native void qvmedia_releaseSdkIns();

  /**
   * Starts the call.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_start();

  /**
   * Stops the call.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_stop();

  // ---------------------------------------------------------------------------------------------
  // Server lists. portListsA and portListsB hold one port list per entry of ips. A null array, or
  // port lists shorter than ips, send nothing and log one error line.

  /**
   * Prepares the instance with its settings and media servers. The meaning of the ints, the byte
   * block and the flag is the engine's; they are passed unchanged.
   *
   * @param first the engine's first setting
   * @param second the engine's second setting
   * @param third the engine's third setting
   * @param block the engine's byte block, lent to it for this call; not null
   * @param fourth the engine's fourth setting
   * @param fifth the engine's fifth setting
   * @param flag the engine's flag byte
   * @param ips one address per media server; not null
   * @param portListsA the first port list of each server, index for index with {@code ips}; not
   *     null and no null element, unless {@code ips} is empty
   * @param portListsB the second port list of each server, as {@code portListsA}
   */
  public native void qvmedia_prepare(int first, int second, int third, byte[] block, int fourth,
      int fifth, byte flag, int[] ips, short[][] portListsA, short[][] portListsB);

  /**
   * Gives the instance a new media server list.
   *
   * @param ips one address per media server; not null
   * @param portListsA the first port list of each server, index for index with {@code ips}; not
   *     null and no null element
   * @param portListsB the second port list of each server, as {@code portListsA}
   */
  public native void qvmedia_update_ms(int[] ips, short[][] portListsA, short[][] portListsB);

  /**
   * Pauses the media from the given servers; the meaning of the values is the engine's.
   *
   * @param a the engine's first value
   * @param b the engine's second value
   * @param first the engine's first list, lent to it for this call; not null
   * @param second the engine's second list, at least as long as {@code first}; not null
   */
  public native void qvmedia_pause_media_from_server(int a, int b, int[] first, int[] second);

  /**
   * Resumes the media from the given servers; the meaning of the values is the engine's.
   *
   * @param a the engine's first value
   * @param b the engine's second value
   * @param first the engine's first list, lent to it for this call; not null
   * @param second the engine's second list, at least as long as {@code first}; not null
   */
  public native void qvmedia_resume_media_from_server(int a, int b, int[] first, int[] second);

  // ---------------------------------------------------------------------------------------------
  // Controls: each hands its arguments to the engine unchanged and returns the engine's result,
  // 0 without an instance.

  /**
   * Connects the call.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_connect();

  /**
   * Disconnects the call.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_disconnect();

  /**
   * Sets the connection number.
   *
   * @param number the engine's connection number
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_conn_number(int number);

  /**
   * Starts the engine's capture.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_start_capture();

  /**
   * Stops the engine's capture.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_stop_capture();

  /**
   * Stops the karaoke player.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_stop_karaoke();

  /**
   * Pauses the karaoke player.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_pause_karaoke();

  /**
   * Resumes the karaoke player.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_resume_karaoke();

  /**
   * Sets the karaoke volume.
   *
   * @param volume between {@link #qvmedia_get_karaoke_min_volume()} and {@link
   *     #qvmedia_get_karaoke_max_volume()}
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_karaoke_volume(int volume);

  /**
   * Sets the microphone volume.
   *
   * @param volume between {@link #qvmedia_get_mic_min_volume()} and {@link
   *     #qvmedia_get_mic_max_volume()}
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_mic_volume(int volume);

  /**
   * Sets the encoder type.
   *
   * @param type the engine's encoder type
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_new_encoder_type(int type);

  /**
   * Tells the engine that the callee answered.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_send_callee_answered();

  /**
   * Sets the jitter buffer; the meaning of the four values is the engine's.
   *
   * @param a the engine's first value
   * @param b the engine's second value
   * @param c the engine's third value
   * @param d the engine's fourth value
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_jitter_config(int a, int b, int c, int d);

  /**
   * Switches playback to the loudspeaker or back.
   *
   * @param on true for the loudspeaker
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_switch_to_speaker(boolean on);

  /**
   * Mutes or unmutes the local microphone.
   *
   * @param mute true to mute
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_mute_me(boolean mute);

  /**
   * Mutes or unmutes playback.
   *
   * @param mute true to mute
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_mute_player(boolean mute);

  /**
   * Tells the engine whether the call was accepted.
   *
   * @param accepted true when accepted
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_call_accepted(boolean accepted);

  /**
   * Pauses the media.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_pause_media();

  /**
   * Resumes the media.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_resume_media();

  /**
   * Turns the check that the peer is alive on or off.
   *
   * @param enable true to check
   * @param interval the engine's check interval
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_peer_alive_check(boolean enable, int interval);

  /**
   * Turns the engine's automatic gain control on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_agc(boolean enable);

  /**
   * Turns the engine's audio loop on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_audio_loop(boolean enable);

  /**
   * Turns the microphone test on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_mic_test(boolean enable);

  /**
   * Sets the volume level.
   *
   * @param level the engine's volume level
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_volume_level(int level);

  /**
   * Tells the engine whether this side placed the call.
   *
   * @param isCaller true for the caller
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_is_caller(boolean isCaller);

  /**
   * Sets how many players the engine mixes at most.
   *
   * @param count the engine's maximum
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_max_player_count(int count);

  /**
   * Turns the engine's double voice sending on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_send_double_voice(boolean enable);

  /**
   * Turns the compact voice header on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_compact_voice_header(boolean enable);

  /**
   * Turns peer-to-peer transport on or off.
   *
   * @param enable true for on
   * @param second the engine's second flag
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_p2p(boolean enable, boolean second);

  /**
   * Turns the engine's app RS switch on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_app_rs(boolean enable);

  /**
   * Turns support for the fast mode on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_support_fast_mode(boolean enable);

  /**
   * Turns VoIP calling on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_voip_call(boolean enable);

  /**
   * Turns the multi-frame switch on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_multiframe_switch(boolean enable);

  /**
   * Turns the engine's app-level congestion avoidance on or off.
   *
   * @param enable true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_enable_app_cong_avoid(boolean enable);

  /**
   * Starts the engine's audio status check.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_start_audio_status_check();

  /**
   * Stops the engine's audio status check.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_stop_audio_status_check();

  /**
   * Stops the engine's statistics.
   *
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_stop_statistics();

  /**
   * Tells the engine both sides' network types.
   *
   * @param local this device's network type
   * @param remote the peer's network type
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_update_peers_network_type(int local, int remote);

  /**
   * Tells the engine this device's IP address.
   *
   * @param ip the address as the engine takes it
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_update_localIp(int ip);

  /**
   * Tells the engine whether this is a group call.
   *
   * @param isGroupCall true for a group call
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_is_group_call(boolean isGroupCall);

  /**
   * Turns the stereo player on or off.
   *
   * @param stereo true for stereo
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_use_stereo_player(boolean stereo);

  /**
   * Sets the voice activity detection; the meaning of the values is the engine's.
   *
   * @param a the engine's first value
   * @param b the engine's second value
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_vad_config(int a, int b);

  /**
   * Sets the local voice activity detection; the meaning of the values is the engine's.
   *
   * @param a the engine's first value
   * @param b the engine's second value
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_local_vad_config(int a, int b);

  /**
   * Sends one DTMF event.
   *
   * @param event the engine's event code
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_add_dtmf_event(byte event);

  /**
   * Turns the engine's debug mode on or off.
   *
   * @param debug true for on
   * @return the engine's result; 0 without an instance
   */
  public native int qvmedia_set_debug_mode(boolean debug);

  /**
   * Process-wide, with or without an instance: sets the compact header fix.
   *
   * @param fix true for on
   * @return the engine's result
   */
  public native int qvmedia_setFixCompactHeader(boolean fix);

  /**
   * Process-wide, with or without an instance: sets the proxy; the meaning of the values is the
   * engine's.
   *
   * @param enable true to use the proxy
   * @param a the engine's first value
   * @param b the engine's second value
   * @return the engine's result
   */
  public native int qvmedia_set_proxy_info(boolean enable, int a, int b);

  // ---------------------------------------------------------------------------------------------
  // Queries: the engine's answer; without an instance 0 or false, or -1 for the statistics.

  /**
   * The karaoke file's duration.
   *
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_karaoke_file_duration();

  /**
   * The karaoke player's position.
   *
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_karaoke_current_play_position();

  /**
   * The karaoke volume.
   *
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_karaoke_volume();

  /**
   * The microphone volume.
   *
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_mic_volume();

  /**
   * The lowest microphone volume.
   *
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_mic_min_volume();

  /**
   * The highest microphone volume.
   *
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_mic_max_volume();

  /**
   * The lowest karaoke volume.
   *
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_karaoke_min_volume();

  /**
   * The highest karaoke volume.
   *
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_karaoke_max_volume();

  /**
   * Process-wide, with or without an instance: the engine's version code.
   *
   * @return the engine's answer
   */
  public native int qvmedia_get_version_code();

  /**
   * Whether the engine's RS switch is on.
   *
   * @return the engine's answer; false without an instance
   */
  public native boolean qvmedia_is_rs_enable();

  /**
   * Whether the fast mode is on.
   *
   * @return the engine's answer; false without an instance
   */
  public native boolean qvmedia_is_fast_mode_enable();

  /**
   * A fast mode statistic; the meaning of the values is the engine's.
   *
   * @param a the engine's first value, passed unchanged
   * @param b the engine's second value, passed unchanged
   * @return the engine's answer; 0 without an instance
   */
  public native int qvmedia_get_fast_stat(long a, long b);

  /**
   * Whether the call runs peer to peer.
   *
   * @return the engine's answer; false without an instance
   */
  public native boolean qvmedia_is_in_p2p_mode();

  /**
   * The round-trip time.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_rtt();

  /**
   * The round-trip time in milliseconds.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_rttMs();

  /**
   * The round-trip time the engine reports as RS.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_rttRs();

  /**
   * Bytes read.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_bytes_read();

  /**
   * Bytes written.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_bytes_write();

  /**
   * Bytes read per second.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_bytes_read_per_second();

  /**
   * Bytes written per second.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_bytes_write_per_second();

  /**
   * Bytes read in all.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_total_bytes_read();

  /**
   * Bytes written in all.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_total_bytes_write();

  /**
   * The playback loss rate.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_play_loss_rate();

  /**
   * How long the voice was broken.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_voice_broken_time();

  /**
   * How often the voice was broken.
   *
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_voice_broken_count();

  /**
   * One statistic by type.
   *
   * @param type the engine's statistic type
   * @return the engine's answer; -1 without an instance
   */
  public native int qvmedia_get_statistics_data_by_type(int type);

  // ---------------------------------------------------------------------------------------------
  // Strings and buffers. A null argument where none is allowed sends nothing and logs one error
  // line; nothing here throws for it.

  /**
   * Hands the engine the device model information.
   *
   * @param info the engine's bytes, lent to it for this call; not null (may be empty)
   */
  public native void qvmedia_set_model_info(byte[] info);

  /**
   * Starts the karaoke player; its start and stop arrive as {@link
   * MediaEventListener#onKaraokePlayerStart} and {@link MediaEventListener#onKaraokePlayerStop}.
   *
   * @param path the file to play; null or empty tells the engine "no file"
   */
  public native void qvmedia_start_karaoke(String path);

  /**
   * Process-wide, with or without an instance: the engine's version string.
   *
   * @return its raw bytes, a new array on every call; empty when the engine has none, never null
   */
  public native byte[] qvmedia_get_version();

  /**
   * Process-wide, with or without an instance: the engine's version tag.
   *
   * @return its raw bytes, a new array on every call; empty when the engine has none, never null
   */
  public native byte[] qvmedia_get_version_tag();

  /**
   * Writes the engine's two play statistics into elements 0 and 1; without an instance, writes
   * nothing.
   *
   * @param stat receives them; not null, at least 2 elements (else nothing is written)
   */
  public native void qvmedia_get_audio_play_stat(int[] stat);

  /**
   * Writes the engine's two send statistics into elements 0 and 1; without an instance, writes
   * nothing.
   *
   * @param stat receives them; not null, at least 2 elements (else nothing is written)
   */
  public native void qvmedia_get_audio_send_stat(int[] stat);

  /**
   * Plays a ringtone; its end arrives as {@link MediaEventListener#onRingtoneCompletion()}.
   *
   * @param data the ringtone in the engine's format; not null (may be empty)
   * @param loop true to play it in a loop
   */
  public native void qvmedia_play_ringtone(byte[] data, boolean loop);

  /** Stops the ringtone. */
  public native void qvmedia_stop_play_ringtone();

  /**
   * Process-wide, with or without an instance: hands the engine the app's build information.
   *
   * @param code the build code
   * @param first the engine's first text; null allowed
   * @param second the engine's second text; null allowed
   * @param flag the engine's flag
   * @param third the engine's third text; null allowed
   */
  public native void qvmedia_set_build_info(
      int code, String first, String second, boolean flag, String third);

  /**
   * Process-wide, with or without an instance: the proxy's credentials.
   *
   * @param enable true to authenticate at the proxy
   * @param name the user name; null drops the call
   * @param password the password; null drops the call
   */
  public native void qvmedia_set_proxy_auth_name(boolean enable, String name, String password);
}
