// The media engine functions (qvmediasdk_*) other than the audio buffers:
// each journals its call, records what tests need to read back and answers
// as scripted.
#include <algorithm>
#include <memory>

#include "journal.h"
#include "qvmediasdk.h"
#include "sim.h"
#include "state.h"

using qvsub::Call;
using qvsub::Instance;
using qvsub::Registrations;
using qvsub::State;
using qvsub::state;

namespace {

// Journals a per-instance registration and keeps it both with its instance
// and as the most recent one of its kind.
template <class Fn>
void register_callback(const char* name, QVMEDIASDK_HANDLE handle, Fn Registrations::*member,
                       Fn callback) {
  // Journaled before the lock is taken, because done() may run the journal's observer, and that
  // may call functions which lock the same mutex.
  Call(name).h(handle).fn(callback).done();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // Stored even when the handle names no instance, since the fire functions use only this copy. A
  // null callback overwrites the earlier one, after which firing reports QVSUB_NOT_REGISTERED.
  s.latest.*member = callback;
  // Looked up and used under the same lock, so the instance list cannot change in between.
  if (Instance* instance = qvsub::find_instance(handle)) {
    instance->registrations.*member = callback;
  }
}

// The pair of outputs of the range and statistics queries.
void write_outputs(const char* name, int* first, int* second) {
  // The pair stays 0, 0 when nothing is scripted under `name`, so the outputs are always written
  // with a definite value.
  std::pair<int, int> values{0, 0};
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.outputs.find(name);
    if (it != s.outputs.end()) values = it->second;
  }
  // Either pointer may be null and is then skipped. The writes happen after the lock is released,
  // as they touch only the caller's memory.
  if (first) *first = values.first;
  if (second) *second = values.second;
}

// Looks the answer up under the name of the calling engine function, so callers pass their own
// __func__.
const char* scripted_string(const char* name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.strings[name];
}

std::vector<unsigned short> copy_ports(const unsigned short* ports, int32_t count) {
  // A null pointer or a count of 0 or less counts as an empty list, which keeps the pointer
  // arithmetic below within the caller's array.
  if (ports == nullptr || count <= 0) return {};
  return std::vector<unsigned short>(ports, ports + count);
}

// Copies the caller's records; nothing of them is kept after the call.
void record_servers(int which, const QVMEDIASDK_SERVER_ADDR* servers, int count) {
  std::vector<qvsub::ServerRecord> copy;
  // A null list or a count of 0 or less leaves `copy` empty, and that empty list still replaces
  // the earlier one.
  for (int k = 0; servers != nullptr && k < count; ++k) {
    // The B ports come before the A ports, in the record as in the journal entry; both are vectors
    // of the same type, so swapping them would compile unnoticed.
    copy.push_back({servers[k].ip, copy_ports(servers[k].portsB, servers[k].portCountB),
                    copy_ports(servers[k].portsA, servers[k].portCountA)});
  }
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // Replaces the whole list in this slot; qvmediasdk_prepare() uses slot 0 and
  // qvmediasdk_update_ms() slot 1. The copying was done before the lock, which covers only the
  // move.
  s.servers[which] = std::move(copy);
}

// Widens before multiplying, so 600000000 ints give 2400000000 bytes, which a 32-bit int could not
// hold. Negative counts give 0.
int64_t int_bytes(int count) { return count > 0 ? static_cast<int64_t>(count) * 4 : 0; }

}  // namespace

extern "C" {

// --- Process-wide ---------------------------------------------------------

void qvmediasdk_set_debug_output_dir(const char* dir) { Call(__func__).s(dir).done(); }

void qvmediasdk_set_set_thread_priority_cb(QVMEDIASDK_THREAD_PRIORITY_CB cb) {
  // Process-wide, so the entry has no handle and the callback is kept in the state itself, apart
  // from the per-instance Registrations.
  Call(__func__).fn(cb).done();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.thread_priority = cb;
}

void qvmediasdk_set_misc_stat_provider(qvmobile::PAL_MiscStat* provider) {
  Call(__func__).obj(provider).done();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // Only the pointer is kept, so the provider must stay alive until another one or null replaces
  // it.
  s.misc_stat = provider;
}

const char* qvmediasdk_get_version() {
  // The string functions end with done(), as their answer comes from the table of strings and not
  // from the integer results.
  Call(__func__).done();
  return scripted_string(__func__);
}

// Answers 1 when nothing is scripted; the other integer functions here fall back to 0.
int qvmediasdk_get_version_code() { return Call(__func__).result(1); }

const char* qvmediasdk_get_version_tag() {
  Call(__func__).done();
  return scripted_string(__func__);
}

int qvmediasdk_setFixCompactHeader(int enable) { return Call(__func__).i(enable).result(); }

int qvmediasdk_set_proxy_info(int enable, int a, int b) {
  return Call(__func__).i(enable).i(a).i(b).result();
}

void qvmediasdk_enable_proxy_name_auth(int enable, const char* name, const char* password) {
  Call(__func__).i(enable).s(name).s(password).done();
}

void qvmediasdk_set_mediasdk_buildinfo(int code, const char* first, const char* second, int flag,
                                       int constant) {
  Call(__func__).i(code).s(first).s(second).i(flag).i(constant).done();
}

int qvmediasdk_get_statistics_by_type(int type) { return Call(__func__).i(type).result(); }

const char* qvmediasdk_NetworkStatusBoard_getdebugmsg() {
  Call(__func__).done();
  return scripted_string(__func__);
}

void qvmediasdk_networkstatusboard_toggletestbutton() { Call(__func__).done(); }

// --- Instance lifecycle ---------------------------------------------------

int qvmediasdk_createSdkIns(QVMEDIASDK_HANDLE* handle) {
  Call call(__func__);
  // Reads `*handle` for the entry before it is overwritten below, so the caller's variable must
  // hold a value already, and the entry shows that old value.
  call.out_handle(handle).done();
  Instance* made = nullptr;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    // With create_null set no instance is made and the caller gets a null handle, but the scripted
    // result is returned all the same. The two are scripted independently, so a test can pair a
    // null handle with any result.
    if (!s.create_null) {
      auto instance = std::make_unique<Instance>();
      // Numbers start at 1. A released instance stays in the list, so releasing does not free its
      // number: create, release, create gives 1 and then 2.
      instance->serial = static_cast<int>(s.instances.size()) + 1;
      // Taken before the unique_ptr moves into the list; moving the owner does not move the
      // object, so the address stays valid as the handle.
      made = instance.get();
      s.instances.push_back(std::move(instance));
    }
  }
  // With a null `handle` the instance is still made and kept in the list, though the caller never
  // learns of it.
  if (handle) *handle = made;
  return call.result();
}

int qvmediasdk_releaseSdkIns(QVMEDIASDK_HANDLE* handle) {
  Call call(__func__);
  // Must come before the handle is set to null below, or the entry would not show which instance
  // was released.
  call.out_handle(handle).done();
  // A null pointer is journaled and answered like any call, but nothing is stopped.
  if (handle == nullptr) return call.result();
  // Stopped before the instance is marked as no longer live, and with the state's mutex free. It
  // passes false where qvmediasdk_stop() passes true.
  qvsub::sim::stop(*handle, false);
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    // Only the flag changes. The record stays in the list, and qvmediasdk_start() then refuses to
    // run it.
    if (Instance* instance = qvsub::find_instance(*handle)) instance->live = false;
  }
  *handle = nullptr;
  return call.result();
}

int qvmediasdk_start(QVMEDIASDK_HANDLE handle) {
  Call call(__func__);
  call.h(handle).done();
  Instance* instance = nullptr;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    instance = qvsub::find_instance(handle);
    // A released instance is treated like an unknown handle: the call is still journaled and
    // answered, but nothing starts.
    if (instance && !instance->live) instance = nullptr;
  }
  // Called after the lock is released, so code run by the start can lock the state itself.
  if (instance) qvsub::sim::start(instance);
  return call.result();
}

int qvmediasdk_stop(QVMEDIASDK_HANDLE handle) {
  Call call(__func__);
  call.h(handle).done();
  // The handle is passed on without the live check that qvmediasdk_start() makes.
  qvsub::sim::stop(handle, true);
  return call.result();
}

// --- Per-instance registrations -------------------------------------------

void qvmediasdk_set_msg_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_CB cb) {
  // __func__ has to be taken here, in each wrapper, because inside register_callback() it would
  // name the helper and all registrations would journal alike.
  register_callback(__func__, handle, &Registrations::msg, cb);
}
void qvmediasdk_set_call_config_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_VECTORS_CB cb) {
  // This callback has the same type as the media parameters one below, so only the member pointer
  // tells them apart; the compiler would not notice a mix-up.
  register_callback(__func__, handle, &Registrations::call_config, cb);
}
void qvmediasdk_set_media_params_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_VECTORS_CB cb) {
  register_callback(__func__, handle, &Registrations::media_params, cb);
}
void qvmediasdk_set_speaker_change_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_VECTOR_CB cb) {
  register_callback(__func__, handle, &Registrations::speaker_change, cb);
}
void qvmediasdk_set_local_speak_change_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_CB cb) {
  // Shares its type with the message and the speaking volume callbacks, so the member has to be
  // matched to the function name by hand.
  register_callback(__func__, handle, &Registrations::local_speak_change, cb);
}
void qvmediasdk_set_stat_event_listener(QVMEDIASDK_HANDLE handle, QVMEDIASDK_STAT_EVENT_CB cb) {
  register_callback(__func__, handle, &Registrations::stat_event, cb);
}
void qvmediasdk_set_local_speak_vol_callback(QVMEDIASDK_HANDLE handle, QVMEDIASDK_INT_CB cb) {
  register_callback(__func__, handle, &Registrations::local_speak_vol, cb);
}
void qvmediasdk_set_caller_fee_useout_callback(QVMEDIASDK_HANDLE handle,
                                               QVMEDIASDK_INT_PAIR_CB cb) {
  register_callback(__func__, handle, &Registrations::fee_useout, cb);
}
void qvmediasdk_setCallback_AudioParams_getIntParamFromJava(QVMEDIASDK_HANDLE handle,
                                                            QVMEDIASDK_INT_QUERY_CB cb) {
  // The get and set queries have one type too, and each must land in its own member for
  // qvsub_fire_get_int_param() and qvsub_fire_set_int_param() to reach the right one.
  register_callback(__func__, handle, &Registrations::get_int_param, cb);
}
void qvmediasdk_setCallback_AudioParams_setIntParamToJava(QVMEDIASDK_HANDLE handle,
                                                          QVMEDIASDK_INT_QUERY_CB cb) {
  register_callback(__func__, handle, &Registrations::set_int_param, cb);
}
void qvmediasdk_set_start_audio_cap_thread_cb(QVMEDIASDK_HANDLE handle,
                                              QVMEDIASDK_START_CAP_THREAD_CB cb) {
  // The one thread function whose return value the fire functions report back.
  register_callback(__func__, handle, &Registrations::start_capture, cb);
}
void qvmediasdk_set_stop_audio_cap_thread_cb(QVMEDIASDK_HANDLE handle, QVMEDIASDK_THREAD_CB cb) {
  // The stop and join functions for capture and play all have one type, so these four
  // registrations also depend on the right member being named.
  register_callback(__func__, handle, &Registrations::stop_capture, cb);
}
void qvmediasdk_set_join_audio_cap_thread_cb(QVMEDIASDK_HANDLE handle, QVMEDIASDK_THREAD_CB cb) {
  register_callback(__func__, handle, &Registrations::join_capture, cb);
}
void qvmediasdk_set_start_audio_play_thread_cb(QVMEDIASDK_HANDLE handle,
                                               QVMEDIASDK_START_PLAY_THREAD_CB cb) {
  register_callback(__func__, handle, &Registrations::start_play, cb);
}
void qvmediasdk_set_stop_audio_play_thread_cb(QVMEDIASDK_HANDLE handle, QVMEDIASDK_THREAD_CB cb) {
  register_callback(__func__, handle, &Registrations::stop_play, cb);
}
void qvmediasdk_set_join_audio_play_thread_cb(QVMEDIASDK_HANDLE handle, QVMEDIASDK_THREAD_CB cb) {
  register_callback(__func__, handle, &Registrations::join_play, cb);
}

// --- Server lists ---------------------------------------------------------

int qvmediasdk_prepare(QVMEDIASDK_HANDLE handle, int a, int b, int c, void* block, int blockLength,
                       int d, int e, int8_t flag, QVMEDIASDK_SERVER_ADDR* servers, int count) {
  Call call(__func__);
  // The block is formatted before the write-back below can change it, so the entry shows what the
  // caller passed. Its length is added on its own because a long block is cut in the text.
  call.h(handle).i(a).i(b).i(c).bytes(block, blockLength).i(blockLength).i(d).i(e).i(flag);
  // Continues the same entry; nothing is journaled until result() closes it.
  call.servers(servers, count).i(count);
  // Slot 0, so that a later qvmediasdk_update_ms() does not overwrite the list given here.
  record_servers(0, servers, count);
  qvsub::apply_write_back(__func__, 0, block, blockLength);
  // The entry is appended only here, so an observer that it wakes already finds the server list
  // recorded.
  return call.result();
}

int qvmediasdk_update_ms(QVMEDIASDK_HANDLE handle, QVMEDIASDK_SERVER_ADDR* servers, int count) {
  Call call(__func__);
  call.h(handle).servers(servers, count).i(count);
  // Slot 1; the list from qvmediasdk_prepare() stays readable beside it.
  record_servers(1, servers, count);
  return call.result();
}

int qvmediasdk_pause_media_from_server(QVMEDIASDK_HANDLE handle, int a, int b, int* first,
                                       int* second, int count) {
  Call call(__func__);
  // Both arrays share `count` and go into the entry before either is written back.
  call.h(handle).i(a).i(b).ints(first, count).ints(second, count).i(count);
  // The index tells the two arrays apart, 0 for `first` and 1 for `second`. The size is in bytes:
  // a count of 3 gives 12 for each.
  qvsub::apply_write_back(__func__, 0, first, int_bytes(count));
  qvsub::apply_write_back(__func__, 1, second, int_bytes(count));
  return call.result();
}

int qvmediasdk_resume_media_from_server(QVMEDIASDK_HANDLE handle, int a, int b, int* first,
                                        int* second, int count) {
  Call call(__func__);
  call.h(handle).i(a).i(b).ints(first, count).ints(second, count).i(count);
  // Scripts go by function name, so what is set up for the pause call has no effect here.
  qvsub::apply_write_back(__func__, 0, first, int_bytes(count));
  qvsub::apply_write_back(__func__, 1, second, int_bytes(count));
  return call.result();
}

// --- Scalar controls and queries ------------------------------------------

int qvmediasdk_connect(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
// These one-line functions chain on a temporary Call, which lives until the whole return
// expression is done. result() journals the entry before it looks up the answer, so no separate
// done() is needed.
int qvmediasdk_disconnect(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_set_conn_number(QVMEDIASDK_HANDLE h, int n) {
  return Call(__func__).h(h).i(n).result();
}
// Calls none of the registered capture thread functions itself; a test fires those separately.
int qvmediasdk_start_capture(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_stop_capture(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
// Leaves the karaoke listener in the state, so its events can still be fired after this call.
int qvmediasdk_stop_karaoke(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_pause_karaoke(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_resume_karaoke(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_karaoke_file_duration(QVMEDIASDK_HANDLE h) {
  return Call(__func__).h(h).result();
}
int qvmediasdk_get_karaoke_current_play_position(QVMEDIASDK_HANDLE h) {
  return Call(__func__).h(h).result();
}
int qvmediasdk_set_karaoke_volume(QVMEDIASDK_HANDLE h, int v) {
  return Call(__func__).h(h).i(v).result();
}
int qvmediasdk_get_karaoke_volume(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_set_mic_volume(QVMEDIASDK_HANDLE h, int v) {
  return Call(__func__).h(h).i(v).result();
}
int qvmediasdk_get_mic_volume(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }

int qvmediasdk_get_mic_volume_range(QVMEDIASDK_HANDLE h, int* min, int* max) {
  Call call(__func__);
  // Added before write_outputs(), so the entry shows the values that were passed in: a `min` of 5
  // appears as "&5" whatever is written to it afterwards.
  call.h(h).out(min).out(max);
  write_outputs(__func__, min, max);
  // The return value is scripted apart from the two outputs, so a failing result can come together
  // with filled outputs.
  return call.result();
}
int qvmediasdk_get_karaoke_volume_range(QVMEDIASDK_HANDLE h, int* min, int* max) {
  Call call(__func__);
  call.h(h).out(min).out(max);
  // Looked up under this function's own name, so its range is scripted separately from that of the
  // microphone volume.
  write_outputs(__func__, min, max);
  return call.result();
}

int qvmediasdk_set_new_encoder_type(QVMEDIASDK_HANDLE h, int type) {
  return Call(__func__).h(h).i(type).result();
}
int qvmediasdk_send_callee_answered(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_set_jitter_config(QVMEDIASDK_HANDLE h, int a, int b, int c, int d) {
  // The chain order is the argument order of the entry, and all four are plain ints, so a swap
  // would show only in the journal text.
  return Call(__func__).h(h).i(a).i(b).i(c).i(d).result();
}
int qvmediasdk_switch_to_speaker(QVMEDIASDK_HANDLE h, int on) {
  // Flags are journaled as received and not reduced to 0 or 1, so a 2 passed by the bridge shows
  // up as 2.
  return Call(__func__).h(h).i(on).result();
}
int qvmediasdk_mute_me(QVMEDIASDK_HANDLE h, int mute) {
  return Call(__func__).h(h).i(mute).result();
}
int qvmediasdk_mute_player(QVMEDIASDK_HANDLE h, int mute) {
  return Call(__func__).h(h).i(mute).result();
}
int qvmediasdk_set_call_accepted(QVMEDIASDK_HANDLE h, int accepted) {
  return Call(__func__).h(h).i(accepted).result();
}
int qvmediasdk_pause_media(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_resume_media(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_enable_peer_alive_check(QVMEDIASDK_HANDLE h, int enable, int interval) {
  return Call(__func__).h(h).i(enable).i(interval).result();
}
int qvmediasdk_enable_agc(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
int qvmediasdk_enable_audio_loop(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
int qvmediasdk_enable_mic_test(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
int qvmediasdk_set_volume_level(QVMEDIASDK_HANDLE h, int level) {
  return Call(__func__).h(h).i(level).result();
}
int qvmediasdk_set_is_caller(QVMEDIASDK_HANDLE h, int is_caller) {
  return Call(__func__).h(h).i(is_caller).result();
}
int qvmediasdk_set_max_player_count(QVMEDIASDK_HANDLE h, int count) {
  return Call(__func__).h(h).i(count).result();
}
int qvmediasdk_enable_send_double_voice(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
int qvmediasdk_enable_compact_voice_header(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
int qvmediasdk_enable_p2p(QVMEDIASDK_HANDLE h, int enable, int second) {
  return Call(__func__).h(h).i(enable).i(second).result();
}
int qvmediasdk_enable_app_rs(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
// Any nonzero scripted result counts as true, -1 included; without a script the answer is false.
bool qvmediasdk_is_rs_enable(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result() != 0; }
int qvmediasdk_enable_support_fast_mode(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
bool qvmediasdk_is_fast_mode_enable(QVMEDIASDK_HANDLE h) {
  return Call(__func__).h(h).result() != 0;
}
int qvmediasdk_get_fast_stat(QVMEDIASDK_HANDLE h, int64_t a, int64_t b) {
  // Call::i() takes 64-bit values, so both arguments are printed without being cut to an int.
  return Call(__func__).h(h).i(a).i(b).result();
}
int qvmediasdk_enable_voip_call(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
int qvmediasdk_enable_multiframe_switch(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
int qvmediasdk_enable_app_cong_avoid(QVMEDIASDK_HANDLE h, int enable) {
  return Call(__func__).h(h).i(enable).result();
}
int qvmediasdk_start_audio_status_check(QVMEDIASDK_HANDLE h) {
  return Call(__func__).h(h).result();
}
int qvmediasdk_stop_audio_status_check(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
bool qvmediasdk_is_in_p2p_mode(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result() != 0; }
int qvmediasdk_get_rtt(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_rttMs(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_rttRs(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_bytes_read(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_bytes_write(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_bytes_read_per_second(QVMEDIASDK_HANDLE h) {
  return Call(__func__).h(h).result();
}
int qvmediasdk_get_bytes_write_per_second(QVMEDIASDK_HANDLE h) {
  return Call(__func__).h(h).result();
}
int qvmediasdk_get_total_bytes_read(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_total_bytes_write(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_play_loss_rate(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_stop_statistics(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_voice_broken_time(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_get_voice_broken_count(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }
int qvmediasdk_update_peers_network_type(QVMEDIASDK_HANDLE h, int local, int remote) {
  return Call(__func__).h(h).i(local).i(remote).result();
}
int qvmediasdk_update_localIp(QVMEDIASDK_HANDLE h, int ip) {
  return Call(__func__).h(h).i(ip).result();
}
int qvmediasdk_set_is_group_call(QVMEDIASDK_HANDLE h, int is_group) {
  return Call(__func__).h(h).i(is_group).result();
}
int qvmediasdk_set_use_stereo_player(QVMEDIASDK_HANDLE h, int stereo) {
  return Call(__func__).h(h).i(stereo).result();
}
int qvmediasdk_set_vad_config(QVMEDIASDK_HANDLE h, int a, int b) {
  return Call(__func__).h(h).i(a).i(b).result();
}
int qvmediasdk_set_local_vad_config(QVMEDIASDK_HANDLE h, int a, int b) {
  return Call(__func__).h(h).i(a).i(b).result();
}
int qvmediasdk_add_dtmf_event(QVMEDIASDK_HANDLE h, int event) {
  return Call(__func__).h(h).i(event).result();
}
int qvmediasdk_set_debug_mode(QVMEDIASDK_HANDLE h, int debug) {
  return Call(__func__).h(h).i(debug).result();
}

// --- Strings and buffers --------------------------------------------------

int qvmediasdk_set_model_info(QVMEDIASDK_HANDLE h, const void* info, int length) {
  Call call(__func__);
  // The length is journaled besides the bytes because the list stops after 64 elements: 100 bytes
  // print as 64 values and "...", followed by 100.
  call.h(h).bytes(info, length).i(length);
  // The bridge hands over the Java array's elements; the engine may write.
  qvsub::apply_write_back(__func__, 0, const_cast<void*>(info), length);
  return call.result();
}

int qvmediasdk_start_karaoke(QVMEDIASDK_HANDLE h, const char* path,
                             IKaraokePlayerListener* listener) {
  Call call(__func__);
  // The listener appears only as "obj" or "null", which keeps its address out of the entry.
  call.h(h).s(path).obj(listener);
  State& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Held once for the process, so a second start replaces the listener of the first, whichever
    // handle is used. A null listener makes later karaoke events report QVSUB_NOT_REGISTERED.
    s.karaoke_listener = listener;
  }
  // Outside the block above because result() may run the journal's observer, which could lock the
  // same mutex. By then the new listener is in place, so the observer can already fire it.
  return call.result();
}

int qvmediasdk_get_audio_play_stat(QVMEDIASDK_HANDLE h, int* first, int* second) {
  Call call(__func__);
  call.h(h).out(first).out(second);
  // Runs after out() has formatted the old values; unscripted, both outputs become 0.
  write_outputs(__func__, first, second);
  return call.result();
}

int qvmediasdk_get_audio_send_stat(QVMEDIASDK_HANDLE h, int* first, int* second) {
  Call call(__func__);
  call.h(h).out(first).out(second);
  // Uses its own name as the key, so send and play statistics can be scripted with different
  // pairs.
  write_outputs(__func__, first, second);
  return call.result();
}

int qvmediasdk_play_ringtone(QVMEDIASDK_HANDLE h, const void* data, int length,
                             IRingtoneSdkCompletionListener* listener, int loop) {
  Call call(__func__);
  // Formats the sound data before the write-back that follows can alter it.
  call.h(h).bytes(data, length).i(length).obj(listener).i(loop);
  qvsub::apply_write_back(__func__, 0, const_cast<void*>(data), length);
  State& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Replaces the listener of any earlier ringtone. Only the pointer is kept, so the object must
    // live for as long as a completion may be fired.
    s.ringtone_listener = listener;
  }
  return call.result();
}

// Does not clear the ringtone listener, so a completion can still be fired after the stop.
int qvmediasdk_stop_play_ringtone(QVMEDIASDK_HANDLE h) { return Call(__func__).h(h).result(); }

}  // extern "C"
