// Media engine (libvlix_audiosdk): the declarations the bridge links against.
//
// Every function has C linkage; the engine exports the plain names. Strings
// and arrays passed in are valid for the duration of the call only: the
// engine copies whatever it keeps, the server records and their port lists
// of qvmediasdk_prepare and qvmediasdk_update_ms included.
#ifndef REDAVIVU_ENGINE_QVMEDIASDK_H
#define REDAVIVU_ENGINE_QVMEDIASDK_H

#include <stddef.h>
#include <stdint.h>

#include "qvmobile.h"

// Opaque, pointer-sized engine instance handle; null means no instance.
typedef void* QVMEDIASDK_HANDLE;

// One media server. The field order (the B list before the A list) is the
// engine's binary layout.
typedef struct QVMEDIASDK_SERVER_ADDR {
  int32_t ip;  // as given, no byte-order conversion
  int32_t portCountB;
  unsigned short* portsB;
  int32_t portCountA;
  unsigned short* portsA;
} QVMEDIASDK_SERVER_ADDR;

typedef struct QVMEDIASDK_STAT_EVENT {
  int32_t type;
  float value;
} QVMEDIASDK_STAT_EVENT;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(QVMEDIASDK_SERVER_ADDR) == 32, "server record is 32 bytes");
static_assert(offsetof(QVMEDIASDK_SERVER_ADDR, ip) == 0, "ip at 0");
static_assert(offsetof(QVMEDIASDK_SERVER_ADDR, portCountB) == 4, "portCountB at 4");
static_assert(offsetof(QVMEDIASDK_SERVER_ADDR, portsB) == 8, "portsB at 8");
static_assert(offsetof(QVMEDIASDK_SERVER_ADDR, portCountA) == 16, "portCountA at 16");
static_assert(offsetof(QVMEDIASDK_SERVER_ADDR, portsA) == 24, "portsA at 24");
#endif
static_assert(sizeof(QVMEDIASDK_STAT_EVENT) == 8, "stat event is an int and a float");
static_assert(offsetof(QVMEDIASDK_STAT_EVENT, value) == 4, "float right after the int");

// Karaoke stop reasons belong to the engine; the bridge passes the value on.
enum _KaraokeSdkStopReason : int32_t {
  KARAOKE_STOP_BY_USER = 0,
  KARAOKE_STOP_COMPLETED = 1,
  KARAOKE_STOP_ERROR = 2,
};
static_assert(sizeof(_KaraokeSdkStopReason) == 4, "stop reason is 32 bits");

// Listener interfaces: the engine calls through the vtable, so the order of
// the operations is binding. No virtual destructors, by the engine's design.
class IRingtoneSdkCompletionListener {
 public:
  virtual void onCompletion() = 0;
};

class IKaraokePlayerListener {
 public:
  virtual void onStart(int value) = 0;
  virtual void onStop(_KaraokeSdkStopReason reason) = 0;
};

// Callback function types.
typedef void (*QVMEDIASDK_INT_CB)(int value);
typedef void (*QVMEDIASDK_INT_VECTORS_CB)(int* a, int* b, int count);
typedef void (*QVMEDIASDK_INT_VECTOR_CB)(int* values, int count);
typedef void (*QVMEDIASDK_INT_PAIR_CB)(int a, int b);
typedef void (*QVMEDIASDK_STAT_EVENT_CB)(QVMEDIASDK_STAT_EVENT* event);
typedef int (*QVMEDIASDK_INT_QUERY_CB)(int a, int b);
typedef bool (*QVMEDIASDK_THREAD_PRIORITY_CB)(int priority);
typedef int (*QVMEDIASDK_START_CAP_THREAD_CB)();
typedef void (*QVMEDIASDK_START_PLAY_THREAD_CB)(bool flag);
typedef void (*QVMEDIASDK_THREAD_CB)();

extern "C" {

// Process-wide, no handle.
void qvmediasdk_set_debug_output_dir(const char* dir);
void qvmediasdk_set_set_thread_priority_cb(QVMEDIASDK_THREAD_PRIORITY_CB cb);
void qvmediasdk_set_misc_stat_provider(qvmobile::PAL_MiscStat* provider);
const char* qvmediasdk_get_version();
int qvmediasdk_get_version_code();
const char* qvmediasdk_get_version_tag();
int qvmediasdk_setFixCompactHeader(int enable);
int qvmediasdk_set_proxy_info(int enable, int a, int b);
void qvmediasdk_enable_proxy_name_auth(int enable, const char* name, const char* password);
void qvmediasdk_set_mediasdk_buildinfo(int code, const char* first, const char* second, int flag,
                                       int constant);
int qvmediasdk_get_statistics_by_type(int type);
const char* qvmediasdk_NetworkStatusBoard_getdebugmsg();
void qvmediasdk_networkstatusboard_toggletestbutton();

// Audio buffers, process-wide. Results are byte counts taken or delivered.
int qvmediasdk_audio_write_capture_buffer(const void* data, int length, int flag);
int qvmediasdk_audio_write_capture_buffer_8K_to_16K(const void* data, int length, int value,
                                                    int flag);
void qvmediasdk_update_audio_record_all_zero_state(int state);
void qvmediasdk_audio_record_clear_far_queue();
int qvmediasdk_audio_read_play_buffer(void* buffer, int length, int blocking);
void qvmediasdk_audio_play_save_minbuffersize(int size);
void qvmediasdk_audio_clear_play_buffer();

// Instance lifecycle: both take the address of the caller's handle variable;
// create fills it, release ends the instance and sets it to null.
int qvmediasdk_createSdkIns(QVMEDIASDK_HANDLE* handle);
int qvmediasdk_releaseSdkIns(QVMEDIASDK_HANDLE* handle);
int qvmediasdk_start(QVMEDIASDK_HANDLE handle);
int qvmediasdk_stop(QVMEDIASDK_HANDLE handle);

// Per-instance callback registrations; the handle is accepted as create left
// it, null included.
void qvmediasdk_set_msg_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_CB cb);
void qvmediasdk_set_call_config_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_VECTORS_CB cb);
void qvmediasdk_set_media_params_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_VECTORS_CB cb);
void qvmediasdk_set_speaker_change_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_VECTOR_CB cb);
void qvmediasdk_set_local_speak_change_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_CB cb);
void qvmediasdk_set_stat_event_listener(QVMEDIASDK_HANDLE handle, QVMEDIASDK_STAT_EVENT_CB cb);
void qvmediasdk_set_local_speak_vol_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_CB cb);
void qvmediasdk_set_caller_fee_useout_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_PAIR_CB cb);
void qvmediasdk_setCallback_AudioParams_getIntParamFromJava(QVMEDIASDK_HANDLE handle,
                                                            QVMEDIASDK_INT_QUERY_CB cb);
void qvmediasdk_setCallback_AudioParams_setIntParamToJava(QVMEDIASDK_HANDLE handle,
                                                          QVMEDIASDK_INT_QUERY_CB cb);
void qvmediasdk_set_start_audio_cap_thread_cb(QVMEDIASDK_HANDLE handle,
                                              QVMEDIASDK_START_CAP_THREAD_CB cb);
void qvmediasdk_set_stop_audio_cap_thread_cb(QVMEDIASDK_HANDLE handle, QVMEDIASDK_THREAD_CB cb);
void qvmediasdk_set_join_audio_cap_thread_cb(QVMEDIASDK_HANDLE handle, QVMEDIASDK_THREAD_CB cb);
void qvmediasdk_set_start_audio_play_thread_cb(QVMEDIASDK_HANDLE handle,
                                               QVMEDIASDK_START_PLAY_THREAD_CB cb);
void qvmediasdk_set_stop_audio_play_thread_cb(QVMEDIASDK_HANDLE handle, QVMEDIASDK_THREAD_CB cb);
void qvmediasdk_set_join_audio_play_thread_cb(QVMEDIASDK_HANDLE handle, QVMEDIASDK_THREAD_CB cb);

// Server lists. The records and their port lists are the caller's and valid
// during the call only; the engine copies what it keeps.
int qvmediasdk_prepare(QVMEDIASDK_HANDLE handle, int a, int b, int c, void* block, int blockLength,
                       int d, int e, int8_t flag, QVMEDIASDK_SERVER_ADDR* servers, int count);
int qvmediasdk_update_ms(QVMEDIASDK_HANDLE handle, QVMEDIASDK_SERVER_ADDR* servers, int count);
int qvmediasdk_pause_media_from_server(QVMEDIASDK_HANDLE handle, int a, int b, int* first,
                                       int* second, int count);
int qvmediasdk_resume_media_from_server(QVMEDIASDK_HANDLE handle, int a, int b, int* first,
                                        int* second, int count);

// Scalar controls and queries.
int qvmediasdk_connect(QVMEDIASDK_HANDLE handle);
int qvmediasdk_disconnect(QVMEDIASDK_HANDLE handle);
int qvmediasdk_set_conn_number(QVMEDIASDK_HANDLE handle, int number);
int qvmediasdk_start_capture(QVMEDIASDK_HANDLE handle);
int qvmediasdk_stop_capture(QVMEDIASDK_HANDLE handle);
int qvmediasdk_stop_karaoke(QVMEDIASDK_HANDLE handle);
int qvmediasdk_pause_karaoke(QVMEDIASDK_HANDLE handle);
int qvmediasdk_resume_karaoke(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_karaoke_file_duration(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_karaoke_current_play_position(QVMEDIASDK_HANDLE handle);
int qvmediasdk_set_karaoke_volume(QVMEDIASDK_HANDLE handle, int volume);
int qvmediasdk_get_karaoke_volume(QVMEDIASDK_HANDLE handle);
int qvmediasdk_set_mic_volume(QVMEDIASDK_HANDLE handle, int volume);
int qvmediasdk_get_mic_volume(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_mic_volume_range(QVMEDIASDK_HANDLE handle, int* min, int* max);
int qvmediasdk_get_karaoke_volume_range(QVMEDIASDK_HANDLE handle, int* min, int* max);
int qvmediasdk_set_new_encoder_type(QVMEDIASDK_HANDLE handle, int type);
int qvmediasdk_send_callee_answered(QVMEDIASDK_HANDLE handle);
int qvmediasdk_set_jitter_config(QVMEDIASDK_HANDLE handle, int a, int b, int c, int d);
int qvmediasdk_switch_to_speaker(QVMEDIASDK_HANDLE handle, int on);
int qvmediasdk_mute_me(QVMEDIASDK_HANDLE handle, int mute);
int qvmediasdk_mute_player(QVMEDIASDK_HANDLE handle, int mute);
int qvmediasdk_set_call_accepted(QVMEDIASDK_HANDLE handle, int accepted);
int qvmediasdk_pause_media(QVMEDIASDK_HANDLE handle);
int qvmediasdk_resume_media(QVMEDIASDK_HANDLE handle);
int qvmediasdk_enable_peer_alive_check(QVMEDIASDK_HANDLE handle, int enable, int interval);
int qvmediasdk_enable_agc(QVMEDIASDK_HANDLE handle, int enable);
int qvmediasdk_enable_audio_loop(QVMEDIASDK_HANDLE handle, int enable);
int qvmediasdk_enable_mic_test(QVMEDIASDK_HANDLE handle, int enable);
int qvmediasdk_set_volume_level(QVMEDIASDK_HANDLE handle, int level);
int qvmediasdk_set_is_caller(QVMEDIASDK_HANDLE handle, int isCaller);
int qvmediasdk_set_max_player_count(QVMEDIASDK_HANDLE handle, int count);
int qvmediasdk_enable_send_double_voice(QVMEDIASDK_HANDLE handle, int enable);
int qvmediasdk_enable_compact_voice_header(QVMEDIASDK_HANDLE handle, int enable);
int qvmediasdk_enable_p2p(QVMEDIASDK_HANDLE handle, int enable, int second);
int qvmediasdk_enable_app_rs(QVMEDIASDK_HANDLE handle, int enable);
bool qvmediasdk_is_rs_enable(QVMEDIASDK_HANDLE handle);
int qvmediasdk_enable_support_fast_mode(QVMEDIASDK_HANDLE handle, int enable);
bool qvmediasdk_is_fast_mode_enable(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_fast_stat(QVMEDIASDK_HANDLE handle, int64_t a, int64_t b);
int qvmediasdk_enable_voip_call(QVMEDIASDK_HANDLE handle, int enable);
int qvmediasdk_enable_multiframe_switch(QVMEDIASDK_HANDLE handle, int enable);
int qvmediasdk_enable_app_cong_avoid(QVMEDIASDK_HANDLE handle, int enable);
int qvmediasdk_start_audio_status_check(QVMEDIASDK_HANDLE handle);
int qvmediasdk_stop_audio_status_check(QVMEDIASDK_HANDLE handle);
bool qvmediasdk_is_in_p2p_mode(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_rtt(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_rttMs(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_rttRs(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_bytes_read(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_bytes_write(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_bytes_read_per_second(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_bytes_write_per_second(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_total_bytes_read(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_total_bytes_write(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_play_loss_rate(QVMEDIASDK_HANDLE handle);
int qvmediasdk_stop_statistics(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_voice_broken_time(QVMEDIASDK_HANDLE handle);
int qvmediasdk_get_voice_broken_count(QVMEDIASDK_HANDLE handle);
int qvmediasdk_update_peers_network_type(QVMEDIASDK_HANDLE handle, int local, int remote);
int qvmediasdk_update_localIp(QVMEDIASDK_HANDLE handle, int ip);
int qvmediasdk_set_is_group_call(QVMEDIASDK_HANDLE handle, int isGroup);
int qvmediasdk_set_use_stereo_player(QVMEDIASDK_HANDLE handle, int stereo);
int qvmediasdk_set_vad_config(QVMEDIASDK_HANDLE handle, int a, int b);
int qvmediasdk_set_local_vad_config(QVMEDIASDK_HANDLE handle, int a, int b);
int qvmediasdk_add_dtmf_event(QVMEDIASDK_HANDLE handle, int event);
int qvmediasdk_set_debug_mode(QVMEDIASDK_HANDLE handle, int debug);

// Strings and buffers.
int qvmediasdk_set_model_info(QVMEDIASDK_HANDLE handle, const void* info, int length);
int qvmediasdk_start_karaoke(QVMEDIASDK_HANDLE handle, const char* path,
                             IKaraokePlayerListener* listener);
int qvmediasdk_get_audio_play_stat(QVMEDIASDK_HANDLE handle, int* first, int* second);
int qvmediasdk_get_audio_send_stat(QVMEDIASDK_HANDLE handle, int* first, int* second);
int qvmediasdk_play_ringtone(QVMEDIASDK_HANDLE handle, const void* data, int length,
                             IRingtoneSdkCompletionListener* listener, int loop);
int qvmediasdk_stop_play_ringtone(QVMEDIASDK_HANDLE handle);

}  // extern "C"

#endif  // REDAVIVU_ENGINE_QVMEDIASDK_H
