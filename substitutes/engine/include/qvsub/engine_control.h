// Control interface of the substitute media and audio processing engine.
//
// Tests use it to read what the bridge asked of the engine (the journal and
// the recorded state), to script the engine's answers, and to call back into
// the bridge the way the real engine's threads do. C linkage throughout, so
// both gtest code and JNI probe libraries can use it. No JNI types appear
// here: the Java VM is passed as a plain pointer.
//
// Every function is thread-safe. qvsub_reset() returns the whole substitute
// to its initial state.
#ifndef QVSUB_ENGINE_CONTROL_H
#define QVSUB_ENGINE_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Status values of the fire functions.
#define QVSUB_OK 0
// Nothing is registered for what was to be fired.
#define QVSUB_NOT_REGISTERED (-999)
// An argument was out of range (unknown operation, negative count, ...).
#define QVSUB_BAD_ARGUMENT (-998)

// Where a fire function runs the registered function.
#define QVSUB_CALLER_THREAD 0
// A fresh native std::thread, joined before the fire function returns.
#define QVSUB_NEW_THREAD 1

// Clears the journal, every script, every registration and every instance;
// the journal is enabled again, buffer journaling on, observer removed, the
// Java VM forgotten, the call simulation switched off.
void qvsub_reset(void);

// ---------------------------------------------------------------------------
// Journal: one entry per engine call, e.g. "qvmediasdk_mute_me(H1,1)".
void qvsub_journal_clear(void);
int qvsub_journal_count(void);
// Copies entry `index` (NUL-terminated, truncated to `size`) into `buf`.
// Returns the entry's full length without the NUL, or -1 when there is no
// such entry. `buf` may be null with `size` 0 to ask for the length.
int qvsub_journal_entry(int index, char* buf, int size);
// Whether engine calls are journaled at all (default 1).
void qvsub_journal_enable(int enabled);
// Whether the audio buffer functions are journaled (default 1).
void qvsub_journal_buffers(int enabled);
// Called on the calling thread right after each entry is appended, outside
// the journal's lock. Null removes it.
typedef void (*qvsub_journal_observer)(const char* entry, void* ctx);
void qvsub_journal_set_observer(qvsub_journal_observer observer, void* ctx);

// ---------------------------------------------------------------------------
// Instances.
// Whether qvmediasdk_createSdkIns writes null instead of a fresh instance
// (default 0). Create still returns its scripted result.
void qvsub_script_create_null(int write_null);
// Number of instances created and not yet released.
int qvsub_live_instances(void);
// Handle of the instance with serial n (1, 2, ...), null when unknown.
void* qvsub_instance_handle(int serial);
// Serial of a handle: 0 for null, -1 when not one of ours.
int qvsub_instance_serial(const void* handle);

// ---------------------------------------------------------------------------
// Results.
// The int (or bool: non-zero is true) result of the named engine function,
// e.g. qvsub_script_result("qvmediasdk_get_rtt", 42). Names are the exported
// names; qvmobile functions and AudioParams members as in the journal
// ("qvmobile::CreateMixAecmAecChannel"); the AudioParams answers have their
// own functions below. Defaults are 0 except:
//   qvmediasdk_audio_write_capture_buffer(_8K_to_16K): the length (all taken)
//   qvmediasdk_get_version_code: 1
// Returns 0, or -1 for a name the substitute does not know.
int qvsub_script_result(const char* function, int value);
// Back to the default.
int qvsub_unscript_result(const char* function);

// The two out-values of qvmediasdk_get_mic_volume_range,
// qvmediasdk_get_karaoke_volume_range, qvmediasdk_get_audio_play_stat and
// qvmediasdk_get_audio_send_stat (default 0 and 0). Returns -1 for another
// name.
int qvsub_script_outputs(const char* function, int first, int second);

// Strings of qvmediasdk_get_version, qvmediasdk_get_version_tag and
// qvmediasdk_NetworkStatusBoard_getdebugmsg; null makes the function return
// null. Copied. Defaults "sub-1.0", "sub" and "". Returns -1 for another name.
int qvsub_script_string(const char* function, const char* value);

// qvmediasdk_audio_read_play_buffer deliveries, first in first out. One read
// takes one delivery: min(available, length) bytes of `bytes` are written at
// the buffer start (never past `length`) and `result` is returned, whatever
// its value (negative or larger than asked included). `bytes` is copied; null
// means zero bytes. With no delivery queued a read writes nothing and returns
// the scripted result of "qvmediasdk_audio_read_play_buffer" (default 0).
void qvsub_script_play_delivery(const void* bytes, int available, int result);
int qvsub_pending_play_deliveries(void);

// Bytes the engine writes into a buffer it is handed, as a real engine may:
// `arg` 0 is the function's first buffer argument, 1 its second. Used by
// qvmediasdk_prepare (0: the block), qvmediasdk_set_model_info (0),
// qvmediasdk_play_ringtone (0), qvmediasdk_pause_media_from_server and
// qvmediasdk_resume_media_from_server (0: first, 1: second int array). The
// bytes are written at the start, after the call is journaled, never past the
// argument's length (count * 4 for the int arrays). Kept until re-scripted;
// null bytes or a length of 0 removes it. Returns -1 for another name.
int qvsub_script_write_back(const char* function, int arg, const void* bytes, int length);

// Every byte handed to the two capture write functions, in order, up to 4 MiB
// (later bytes are counted, not kept). Copies up to `size` bytes into `buf`
// and returns the total number of bytes received.
int64_t qvsub_captured_bytes(void* buf, int size);
// Forgets the captured bytes (their storage freed) and restarts the count.
void qvsub_captured_clear(void);

// ---------------------------------------------------------------------------
// Audio parameter object (qvmobile::AudioParams).
// Whether getAudioParams() returns null (default 0).
void qvsub_script_audio_params_null(int null_object);
// Answer of getParamFromIndex(index). Without one it answers the value last
// set with setParamFromIndex, else 0.
void qvsub_script_param(int index, int value);
// setParamFromIndex calls, in order: count, and entry i.
int qvsub_params_set_count(void);
int qvsub_params_set_entry(int i, int* index, int* value);

// What saveVol2Ratio hands out.
#define QVSUB_TABLE_VALUES 0  // a new[] copy of the scripted values
#define QVSUB_TABLE_NULL 1    // null table, count 0 (the default)
#define QVSUB_TABLE_EMPTY 2   // a non-null new int[0], count 0
void qvsub_script_vol2ratio(int mode, const int* values, int count);
// Tables handed out by saveVol2Ratio so far.
int qvsub_vol2ratio_tables_handed_out(void);
// The copy of the last loadVol2Ratio table: returns its count (copying up to
// `cap` values into `out`), or -1 when loadVol2Ratio was never called.
int qvsub_loaded_vol2ratio(int* out, int cap);

// Answers of isFilePathsSet and isBuildModelSet: 0, 1 or QVSUB_AUTO (default
// 0). QVSUB_AUTO answers true once setDefaultFilePaths was called, or once
// setBuildModel received a non-null string.
#define QVSUB_AUTO (-1)
void qvsub_script_file_paths_set(int value);
void qvsub_script_build_model_set(int value);
// Answers of getAecTrackedDelayInMs and getAecInitDelayInMs (default 0).
void qvsub_script_aec_delays(int tracked_ms, int init_ms);
// The last setBuildModel argument: its length (copied truncated into `buf`),
// -1 when it was a null pointer, -2 when setBuildModel was never called.
int qvsub_build_model(char* buf, int size);
// The last setBGVoiceSuppressionEnable argument: 0 or 1, -1 when never set.
int qvsub_bg_suppression(void);

// ---------------------------------------------------------------------------
// Server lists of the last qvmediasdk_prepare / qvmediasdk_update_ms call,
// copied field by field.
#define QVSUB_SERVERS_PREPARE 0
#define QVSUB_SERVERS_UPDATE 1
// Number of records of the last such call, -1 when there was none.
int qvsub_server_count(int which);
// Record i: fills the scalars; copies up to cap_b / cap_a ports. Each output
// pointer may be null. Returns 0, or -1 when there is no such record.
int qvsub_server_get(int which, int i, int32_t* ip, int32_t* count_b, unsigned short* ports_b,
                     int cap_b, int32_t* count_a, unsigned short* ports_a, int cap_a);

// ---------------------------------------------------------------------------
// Firing. Each fire function calls the most recent registration of its kind,
// whatever handle it was made with (null included). Registrations outlive the
// release of their instance, as a late engine thread would see them, until
// qvsub_reset(). The statistics provider and the listeners are the last ones
// handed to the engine: the caller must know they are still alive. Every
// fire function returns QVSUB_OK or QVSUB_NOT_REGISTERED (QVSUB_BAD_ARGUMENT
// for a bad argument); results of queries go to `result` (may be null).
int qvsub_fire_msg(int code, int where);
int qvsub_fire_call_config(const int* a, const int* b, int count, int where);
int qvsub_fire_media_params(const int* a, const int* b, int count, int where);
int qvsub_fire_speaker_change(const int* values, int count, int where);
// The speaker-change callback with `count` but one value, 0, behind the
// vector: the callee may read the first value only. With a count beyond the
// Java VM's largest array the bridge's array cannot be made, and it must
// give up before it reads any.
int qvsub_fire_speaker_change_count(int count, int where);
int qvsub_fire_local_speak_change(int value, int where);
int qvsub_fire_local_speak_vol(int value, int where);
int qvsub_fire_caller_fee_useout(int a, int b, int where);
int qvsub_fire_stat_event(int type, float value, int where);
int qvsub_fire_get_int_param(int a, int b, int where, int* result);
int qvsub_fire_set_int_param(int a, int b, int where, int* result);
// Result 0 or 1.
int qvsub_fire_thread_priority(int priority, int where, int* result);

// Thread functions of the current instance.
int qvsub_fire_start_capture_thread(int where, int* result);
int qvsub_fire_stop_capture_thread(int where);
int qvsub_fire_join_capture_thread(int where);
int qvsub_fire_start_play_thread(int flag, int where);
int qvsub_fire_stop_play_thread(int where);
int qvsub_fire_join_play_thread(int where);
// Several thread functions in sequence on one thread, as an engine thread
// does: `ops` is a string of letters, each one call:
//   C start capture, c stop capture, j join capture,
//   P start play (flag 0), Q start play (flag 1), p stop play, k join play.
// Between two calls the thread's pending Java exception (if any) is
// described and cleared when a Java VM is set. Stops at the first function
// not registered. `result` gets the last start-capture result.
int qvsub_fire_thread_sequence(const char* ops, int where, int* result);

// Operations of the statistics provider (qvmobile::PAL_MiscStat).
#define QVSUB_STAT_LOCAL_NETWORK_TYPE 0
#define QVSUB_STAT_REMOTE_NETWORK_TYPE 1
#define QVSUB_STAT_USED_MEMORY 2
#define QVSUB_STAT_CPU_USAGE 3
int qvsub_fire_stat_provider(int operation, int where, int* result);

// The listeners last passed to qvmediasdk_play_ringtone / start_karaoke.
int qvsub_fire_ringtone_completion(int where);
int qvsub_fire_karaoke_start(int value, int where);
int qvsub_fire_karaoke_stop(int reason, int where);

// ---------------------------------------------------------------------------
// Attach observation. `java_vm` is a JavaVM*; null forgets it. Once set, each
// fire on a new thread checks, after the fired function returned, whether
// that thread is still attached (GetEnv != JNI_EDETACHED), and detaches it if
// so: no thread of the substitute ends attached.
void qvsub_set_java_vm(void* java_vm);
// For the last fire on a new thread: 1 when the thread was still attached
// afterwards, 0 when not, -1 when unknown (no VM set, or none fired yet).
int qvsub_last_thread_was_attached_after(void);
// How many times, since the process started, the substitute found a Java
// exception still pending on one of its threads (between two entries into
// the bridge, or at the thread's end) and cleared it.
int qvsub_pending_exceptions_found(void);

// ---------------------------------------------------------------------------
// Concurrency burst: `threads` fresh native threads (unattached) each fire
// `per_thread` events, then all are joined. Kinds are the bits below; the
// kinds in `kinds_mask` are listed in ascending bit order as K[0..n-1].
// Event (t, i) of thread t (0-based) has id = t * 65536 + i and
//   kind  = K[(t + i + seed) % n]
//   MSG, LOCAL_SPEAK_CHANGE, LOCAL_SPEAK_VOL, THREAD_PRIORITY: value id
//   CALL_CONFIG, MEDIA_PARAMS: count 1 + id % 3, a[j] = id + j, b[j] = -(id + j)
//   SPEAKER_CHANGE: count 1 + id % 3, values[j] = id + j
//   FEE_USEOUT, GET_INT_PARAM, SET_INT_PARAM: (id, t)
//   STAT_EVENT: type id, value (float)i
//   STAT_PROVIDER: operation id % 4 (QVSUB_STAT_*) of the latest provider
//   RINGTONE_COMPLETION, KARAOKE_START (value id), KARAOKE_STOP (reason id):
//     the latest listener of its kind
// The provider and the listeners are looked up at each event, as an engine
// holding them would call whatever it holds at that moment.
// Kinds with nothing registered are skipped (not fired, not counted).
// Requires per_thread <= 65536. Returns the number of events fired, or
// QVSUB_BAD_ARGUMENT; `attached_after` (may be null) gets the number of
// threads that were still attached at their end (-1 when no VM is set).
#define QVSUB_KIND_MSG (1u << 0)
#define QVSUB_KIND_CALL_CONFIG (1u << 1)
#define QVSUB_KIND_MEDIA_PARAMS (1u << 2)
#define QVSUB_KIND_SPEAKER_CHANGE (1u << 3)
#define QVSUB_KIND_LOCAL_SPEAK_CHANGE (1u << 4)
#define QVSUB_KIND_LOCAL_SPEAK_VOL (1u << 5)
#define QVSUB_KIND_FEE_USEOUT (1u << 6)
#define QVSUB_KIND_STAT_EVENT (1u << 7)
#define QVSUB_KIND_GET_INT_PARAM (1u << 8)
#define QVSUB_KIND_SET_INT_PARAM (1u << 9)
#define QVSUB_KIND_THREAD_PRIORITY (1u << 10)
#define QVSUB_KIND_ALL 0x7FFu
#define QVSUB_KIND_STAT_PROVIDER (1u << 11)
#define QVSUB_KIND_RINGTONE_COMPLETION (1u << 12)
#define QVSUB_KIND_KARAOKE_START (1u << 13)
#define QVSUB_KIND_KARAOKE_STOP (1u << 14)
// Every callback, and the bridge's provider and listener objects.
#define QVSUB_KIND_EVERYTHING 0x7FFFu
int qvsub_fire_burst(int threads, int per_thread, unsigned kinds_mask, unsigned seed,
                     int* attached_after);

// ---------------------------------------------------------------------------
// Call simulation. While enabled, qvmediasdk_start on a live instance starts
// a call: one native thread per audio unit calls the instance's registered
// start function (capture; play with flag 0), waits for the end of the call,
// then calls the unit's stop and join functions; a third native thread fires
// the call's events. The bytes the capture writes take go into a loopback
// FIFO, pre-filled with `delay` bytes of silence, from which play reads are
// served: a blocking read (flag 1) waits until `length` bytes are there (or
// the FIFO's capacity, or the call is stopping), a non-blocking one delivers
// what is there. A capture write that does not fit takes what fits and
// returns that count. qvmediasdk_stop (or releaseSdkIns) ends the call: play
// reads stop waiting, both units are stopped and joined on their own threads
// while the caller waits, then the hang-up message is fired. Called on one of
// the call's own threads, it starts the same on a helper thread and returns
// without waiting.
//
// Events, all on the event thread, through the instance's registrations:
//   CONNECT         msg(connect_code) once both units have started
//   HANGUP          msg(hangup_code) after both units were joined (stop only)
//   SPEAKING        local_speak_change(1 or 0) when a frame's speaking state
//                   differs from the previous frame's (initially 0)
//   VOLUME          local_speak_vol(rms) for every frame
//   SPEAKER_CHANGE  speaker_change({frame, rms}, 2) every
//                   speaker_change_every frames (frame counted from 1)
//   STATS           stat_event{QVSUB_SIM_STAT_TYPE, seconds} per second of
//                   captured audio (seconds = 1, 2, ...)
// A frame is `frame_bytes` of captured PCM, 16-bit little-endian, all
// channels interleaved; rms is the integer part of the root mean square of
// its samples, and the frame is speaking when rms > speaking_threshold.
#define QVSUB_SIM_EVENT_CONNECT (1u << 0)
#define QVSUB_SIM_EVENT_HANGUP (1u << 1)
#define QVSUB_SIM_EVENT_SPEAKING (1u << 2)
#define QVSUB_SIM_EVENT_VOLUME (1u << 3)
#define QVSUB_SIM_EVENT_SPEAKER_CHANGE (1u << 4)
#define QVSUB_SIM_EVENT_STATS (1u << 5)
#define QVSUB_SIM_EVENT_ALL 0x3Fu
#define QVSUB_SIM_STAT_TYPE 900
typedef struct qvsub_sim_config {
  int sample_rate;           // Hz, e.g. 16000
  int channels;              // 1 or 2
  int frame_bytes;           // bytes per analysis frame, a multiple of 2 * channels
  int delay_bytes;           // silence pre-filled into the loopback FIFO
  int delay_ms;              // if >= 0, overrides delay_bytes (whole samples)
  int capture_queue_bytes;   // capacity of the loopback FIFO, >= the delay
  unsigned events;           // QVSUB_SIM_EVENT_* flags
  int connect_code;          // message code fired on connect
  int hangup_code;           // message code fired on hang-up
  int speaking_threshold;    // rms above which a frame counts as speaking
  int speaker_change_every;  // frames between speaker vectors (0: never)
} qvsub_sim_config;
// Fills `config` with the defaults: 16000 Hz mono, 640-byte frames (20 ms),
// no delay (delay_ms -1), a 64 KiB FIFO, all events, codes 1 and 2,
// threshold 500, a speaker vector every 50 frames.
void qvsub_sim_defaults(qvsub_sim_config* config);
// Enables the simulation with `config`, or disables it when null; applies
// from the next qvmediasdk_start. Returns 0, or QVSUB_BAD_ARGUMENT.
int qvsub_sim_configure(const qvsub_sim_config* config);

// Counters of the current (or last) call; zeroed when a call starts.
#define QVSUB_SIM_BYTES_CAPTURED 0  // bytes taken into the FIFO
#define QVSUB_SIM_BYTES_PLAYED 1    // bytes delivered to play reads
#define QVSUB_SIM_BYTES_DROPPED 2   // capture bytes that did not fit
#define QVSUB_SIM_UNDERRUNS 3       // non-blocking reads that got less than asked
#define QVSUB_SIM_EVENTS_MSG 4      // events fired, by kind
#define QVSUB_SIM_EVENTS_SPEAKING 5
#define QVSUB_SIM_EVENTS_VOLUME 6
#define QVSUB_SIM_EVENTS_SPEAKER_CHANGE 7
#define QVSUB_SIM_EVENTS_STATS 8
#define QVSUB_SIM_CALLS_STARTED 9  // calls started since reset
#define QVSUB_SIM_CALLS_ENDED 10   // calls whose stop (or release) completed
int64_t qvsub_sim_counter(int which);
// Waits until counter `which` is at least `at_least`: 1 when it is, 0 when
// timeout_ms passed first (a safety net for broken code, not a way to time
// anything), -1 for an unknown counter.
int qvsub_sim_wait_counter(int which, int64_t at_least, int timeout_ms);
// Blocks until the running call has started both units (1), or until no call
// is running (0).
int qvsub_sim_wait_started(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // QVSUB_ENGINE_CONTROL_H
