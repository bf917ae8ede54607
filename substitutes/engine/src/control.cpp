// The control interface: scripts and read-backs of the engine state.
#include <string.h>

#include <algorithm>
#include <set>
#include <string>

#include "journal.h"
#include "jvm.h"
#include "qvsub/engine_control.h"
#include "sim.h"
#include "state.h"

using qvsub::AudioParamsState;
using qvsub::State;
using qvsub::state;

namespace {

// Functions whose int or bool result can be scripted.
const std::set<std::string>& result_functions() {
  static const std::set<std::string>* names = new std::set<std::string>{
      "qvmediasdk_get_version_code",
      "qvmediasdk_setFixCompactHeader",
      "qvmediasdk_set_proxy_info",
      "qvmediasdk_get_statistics_by_type",
      "qvmediasdk_audio_write_capture_buffer",
      "qvmediasdk_audio_write_capture_buffer_8K_to_16K",
      "qvmediasdk_audio_read_play_buffer",
      "qvmediasdk_createSdkIns",
      "qvmediasdk_releaseSdkIns",
      "qvmediasdk_start",
      "qvmediasdk_stop",
      "qvmediasdk_prepare",
      "qvmediasdk_update_ms",
      "qvmediasdk_pause_media_from_server",
      "qvmediasdk_resume_media_from_server",
      "qvmediasdk_connect",
      "qvmediasdk_disconnect",
      "qvmediasdk_set_conn_number",
      "qvmediasdk_start_capture",
      "qvmediasdk_stop_capture",
      "qvmediasdk_stop_karaoke",
      "qvmediasdk_pause_karaoke",
      "qvmediasdk_resume_karaoke",
      "qvmediasdk_get_karaoke_file_duration",
      "qvmediasdk_get_karaoke_current_play_position",
      "qvmediasdk_set_karaoke_volume",
      "qvmediasdk_get_karaoke_volume",
      "qvmediasdk_set_mic_volume",
      "qvmediasdk_get_mic_volume",
      "qvmediasdk_get_mic_volume_range",
      "qvmediasdk_get_karaoke_volume_range",
      "qvmediasdk_set_new_encoder_type",
      "qvmediasdk_send_callee_answered",
      "qvmediasdk_set_jitter_config",
      "qvmediasdk_switch_to_speaker",
      "qvmediasdk_mute_me",
      "qvmediasdk_mute_player",
      "qvmediasdk_set_call_accepted",
      "qvmediasdk_pause_media",
      "qvmediasdk_resume_media",
      "qvmediasdk_enable_peer_alive_check",
      "qvmediasdk_enable_agc",
      "qvmediasdk_enable_audio_loop",
      "qvmediasdk_enable_mic_test",
      "qvmediasdk_set_volume_level",
      "qvmediasdk_set_is_caller",
      "qvmediasdk_set_max_player_count",
      "qvmediasdk_enable_send_double_voice",
      "qvmediasdk_enable_compact_voice_header",
      "qvmediasdk_enable_p2p",
      "qvmediasdk_enable_app_rs",
      "qvmediasdk_is_rs_enable",
      "qvmediasdk_enable_support_fast_mode",
      "qvmediasdk_is_fast_mode_enable",
      "qvmediasdk_get_fast_stat",
      "qvmediasdk_enable_voip_call",
      "qvmediasdk_enable_multiframe_switch",
      "qvmediasdk_enable_app_cong_avoid",
      "qvmediasdk_start_audio_status_check",
      "qvmediasdk_stop_audio_status_check",
      "qvmediasdk_is_in_p2p_mode",
      "qvmediasdk_get_rtt",
      "qvmediasdk_get_rttMs",
      "qvmediasdk_get_rttRs",
      "qvmediasdk_get_bytes_read",
      "qvmediasdk_get_bytes_write",
      "qvmediasdk_get_bytes_read_per_second",
      "qvmediasdk_get_bytes_write_per_second",
      "qvmediasdk_get_total_bytes_read",
      "qvmediasdk_get_total_bytes_write",
      "qvmediasdk_get_play_loss_rate",
      "qvmediasdk_stop_statistics",
      "qvmediasdk_get_voice_broken_time",
      "qvmediasdk_get_voice_broken_count",
      "qvmediasdk_update_peers_network_type",
      "qvmediasdk_update_localIp",
      "qvmediasdk_set_is_group_call",
      "qvmediasdk_set_use_stereo_player",
      "qvmediasdk_set_vad_config",
      "qvmediasdk_set_local_vad_config",
      "qvmediasdk_add_dtmf_event",
      "qvmediasdk_set_debug_mode",
      "qvmediasdk_set_model_info",
      "qvmediasdk_start_karaoke",
      "qvmediasdk_get_audio_play_stat",
      "qvmediasdk_get_audio_send_stat",
      "qvmediasdk_play_ringtone",
      "qvmediasdk_stop_play_ringtone",
      "qvmobile::CreateMixAecmAecChannel",
      "qvmobile::ReleaseMixAecmAecChannel",
  };
  return *names;
}

bool is_one_of(const char* name, std::initializer_list<const char*> names) {
  if (name == nullptr) return false;
  return std::any_of(names.begin(), names.end(),
                     [&](const char* candidate) { return strcmp(name, candidate) == 0; });
}

template <class Fn>
auto with_state(Fn fn) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return fn(s);
}

template <class T>
int copy_values(const std::vector<T>& values, T* out, int cap) {
  if (out != nullptr && cap > 0) {
    size_t n = std::min(values.size(), static_cast<size_t>(cap));
    std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), out);
  }
  return static_cast<int>(values.size());
}

}  // namespace

extern "C" {

void qvsub_reset(void) {
  // The simulation first: its threads may still call into the engine.
  qvsub::sim::reset();
  qvsub::reset_state();
  qvsub::journal_reset();
  qvsub::set_java_vm(nullptr);
}

// --- Instances ------------------------------------------------------------

void qvsub_script_create_null(int write_null) {
  with_state([&](State& s) { s.create_null = write_null != 0; });
}

int qvsub_live_instances(void) {
  return with_state([](State& s) {
    return static_cast<int>(std::count_if(s.instances.begin(), s.instances.end(),
                                          [](const auto& instance) { return instance->live; }));
  });
}

void* qvsub_instance_handle(int serial) {
  return with_state([&](State& s) -> void* {
    if (serial < 1 || static_cast<size_t>(serial) > s.instances.size()) return nullptr;
    return s.instances[static_cast<size_t>(serial) - 1].get();
  });
}

int qvsub_instance_serial(const void* handle) {
  if (handle == nullptr) return 0;
  return with_state([&](State&) {
    qvsub::Instance* instance = qvsub::find_instance(handle);
    return instance ? instance->serial : -1;
  });
}

// --- Results --------------------------------------------------------------

int qvsub_script_result(const char* function, int value) {
  if (function == nullptr || result_functions().count(function) == 0) return -1;
  with_state([&](State& s) { s.results[function] = value; });
  return 0;
}

int qvsub_unscript_result(const char* function) {
  if (function == nullptr || result_functions().count(function) == 0) return -1;
  with_state([&](State& s) { s.results.erase(function); });
  return 0;
}

int qvsub_script_outputs(const char* function, int first, int second) {
  if (!is_one_of(function,
                 {"qvmediasdk_get_mic_volume_range", "qvmediasdk_get_karaoke_volume_range",
                  "qvmediasdk_get_audio_play_stat", "qvmediasdk_get_audio_send_stat"})) {
    return -1;
  }
  with_state([&](State& s) { s.outputs[function] = {first, second}; });
  return 0;
}

int qvsub_script_string(const char* function, const char* value) {
  if (!is_one_of(function, {"qvmediasdk_get_version", "qvmediasdk_get_version_tag",
                            "qvmediasdk_NetworkStatusBoard_getdebugmsg"})) {
    return -1;
  }
  const char* kept = qvsub::keep_string(value);
  with_state([&](State& s) { s.strings[function] = kept; });
  return 0;
}

int qvsub_script_write_back(const char* function, int arg, const void* bytes, int length) {
  bool two_buffers = is_one_of(
      function, {"qvmediasdk_pause_media_from_server", "qvmediasdk_resume_media_from_server"});
  bool one_buffer = is_one_of(
      function, {"qvmediasdk_prepare", "qvmediasdk_set_model_info", "qvmediasdk_play_ringtone"});
  if (!(two_buffers && (arg == 0 || arg == 1)) && !(one_buffer && arg == 0)) return -1;
  std::vector<uint8_t> copy;
  if (bytes != nullptr && length > 0) {
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    copy.assign(begin, begin + length);
  }
  with_state([&](State& s) {
    auto& per_arg = s.write_backs[function];
    if (per_arg.size() <= static_cast<size_t>(arg)) per_arg.resize(static_cast<size_t>(arg) + 1);
    per_arg[static_cast<size_t>(arg)] = std::move(copy);
  });
  return 0;
}

void qvsub_script_play_delivery(const void* bytes, int available, int result) {
  qvsub::PlayDelivery delivery;
  if (bytes != nullptr && available > 0) {
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    delivery.bytes.assign(begin, begin + available);
  }
  delivery.result = result;
  with_state([&](State& s) { s.play_deliveries.push_back(std::move(delivery)); });
}

int qvsub_pending_play_deliveries(void) {
  return with_state([](State& s) { return static_cast<int>(s.play_deliveries.size()); });
}

int64_t qvsub_captured_bytes(void* buf, int size) {
  return with_state([&](State& s) {
    copy_values(s.captured, static_cast<uint8_t*>(buf), size);
    return s.captured_total;
  });
}

void qvsub_captured_clear(void) {
  with_state([](State& s) {
    std::vector<uint8_t>().swap(s.captured);
    s.captured_total = 0;
  });
}

// --- Audio parameter object -----------------------------------------------

void qvsub_script_audio_params_null(int null_object) {
  with_state([&](State& s) { s.params.null_object = null_object != 0; });
}

void qvsub_script_param(int index, int value) {
  with_state([&](State& s) { s.params.scripted[index] = value; });
}

int qvsub_params_set_count(void) {
  return with_state([](State& s) { return static_cast<int>(s.params.set_calls.size()); });
}

int qvsub_params_set_entry(int i, int* index, int* value) {
  return with_state([&](State& s) {
    if (i < 0 || static_cast<size_t>(i) >= s.params.set_calls.size()) return -1;
    const auto& call = s.params.set_calls[static_cast<size_t>(i)];
    if (index) *index = call.first;
    if (value) *value = call.second;
    return 0;
  });
}

void qvsub_script_vol2ratio(int mode, const int* values, int count) {
  with_state([&](State& s) {
    s.params.vol2ratio_mode = mode;
    s.params.vol2ratio_values.clear();
    if (values != nullptr && count > 0) s.params.vol2ratio_values.assign(values, values + count);
  });
}

int qvsub_vol2ratio_tables_handed_out(void) {
  return with_state([](State& s) { return s.params.tables_handed_out; });
}

int qvsub_loaded_vol2ratio(int* out, int cap) {
  return with_state([&](State& s) {
    if (!s.params.loaded_table) return -1;
    return copy_values(*s.params.loaded_table, out, cap);
  });
}

void qvsub_script_file_paths_set(int value) {
  with_state([&](State& s) { s.params.file_paths_set = value; });
}

void qvsub_script_build_model_set(int value) {
  with_state([&](State& s) { s.params.build_model_set = value; });
}

void qvsub_script_aec_delays(int tracked_ms, int init_ms) {
  with_state([&](State& s) {
    s.params.tracked_delay_ms = tracked_ms;
    s.params.init_delay_ms = init_ms;
  });
}

int qvsub_build_model(char* buf, int size) {
  return with_state([&](State& s) {
    const AudioParamsState& p = s.params;
    if (p.build_model_state < 0) return p.build_model_state;
    if (buf != nullptr && size > 0) {
      size_t n = std::min(p.build_model.size(), static_cast<size_t>(size - 1));
      p.build_model.copy(buf, n);
      buf[n] = '\0';
    }
    return static_cast<int>(p.build_model.size());
  });
}

int qvsub_bg_suppression(void) {
  return with_state([](State& s) { return s.params.bg_suppression; });
}

// --- Server lists ---------------------------------------------------------

int qvsub_server_count(int which) {
  if (which != QVSUB_SERVERS_PREPARE && which != QVSUB_SERVERS_UPDATE) return -1;
  return with_state(
      [&](State& s) { return s.servers[which] ? static_cast<int>(s.servers[which]->size()) : -1; });
}

int qvsub_server_get(int which, int i, int32_t* ip, int32_t* count_b, unsigned short* ports_b,
                     int cap_b, int32_t* count_a, unsigned short* ports_a, int cap_a) {
  if (which != QVSUB_SERVERS_PREPARE && which != QVSUB_SERVERS_UPDATE) return -1;
  return with_state([&](State& s) {
    const auto& list = s.servers[which];
    if (!list || i < 0 || static_cast<size_t>(i) >= list->size()) return -1;
    const qvsub::ServerRecord& record = (*list)[static_cast<size_t>(i)];
    if (ip) *ip = record.ip;
    int32_t b = copy_values(record.ports_b, ports_b, cap_b);
    int32_t a = copy_values(record.ports_a, ports_a, cap_a);
    if (count_b) *count_b = b;
    if (count_a) *count_a = a;
    return 0;
  });
}

}  // extern "C"
