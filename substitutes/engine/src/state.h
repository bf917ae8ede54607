// Process-wide state of the substitute engine: instances and what was
// registered with them, the scripts tests set, and what the bridge handed in.
// One mutex guards it all; callbacks are always called with it released.
#ifndef QVSUB_ENGINE_STATE_H
#define QVSUB_ENGINE_STATE_H

#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qvmediasdk.h"
#include "qvmobile.h"

namespace qvsub {

// The functions registered per instance.
struct Registrations {
  QVMEDIASDK_INT_CB msg = nullptr;
  QVMEDIASDK_INT_VECTORS_CB call_config = nullptr;
  QVMEDIASDK_INT_VECTORS_CB media_params = nullptr;
  QVMEDIASDK_INT_VECTOR_CB speaker_change = nullptr;
  QVMEDIASDK_INT_CB local_speak_change = nullptr;
  QVMEDIASDK_STAT_EVENT_CB stat_event = nullptr;
  QVMEDIASDK_INT_CB local_speak_vol = nullptr;
  QVMEDIASDK_INT_PAIR_CB fee_useout = nullptr;
  QVMEDIASDK_INT_QUERY_CB get_int_param = nullptr;
  QVMEDIASDK_INT_QUERY_CB set_int_param = nullptr;
  QVMEDIASDK_START_CAP_THREAD_CB start_capture = nullptr;
  QVMEDIASDK_THREAD_CB stop_capture = nullptr;
  QVMEDIASDK_THREAD_CB join_capture = nullptr;
  QVMEDIASDK_START_PLAY_THREAD_CB start_play = nullptr;
  QVMEDIASDK_THREAD_CB stop_play = nullptr;
  QVMEDIASDK_THREAD_CB join_play = nullptr;
};

// One engine instance. Its address is the handle; instances are kept (not
// freed) until reset, so a released handle still prints as its serial.
struct Instance {
  int serial = 0;
  bool live = true;
  Registrations registrations;
};

struct ServerRecord {
  int32_t ip = 0;
  std::vector<unsigned short> ports_b;
  std::vector<unsigned short> ports_a;
};

struct PlayDelivery {
  std::vector<uint8_t> bytes;
  int result = 0;
};

// Answers and records of the qvmobile::AudioParams object.
struct AudioParamsState {
  bool null_object = false;
  std::map<int, int> scripted;  // getParamFromIndex answers
  std::map<int, int> last_set;  // what setParamFromIndex stored
  std::vector<std::pair<int, int>> set_calls;
  int vol2ratio_mode = 1;  // QVSUB_TABLE_NULL
  std::vector<int> vol2ratio_values;
  int tables_handed_out = 0;
  std::optional<std::vector<int>> loaded_table;
  int file_paths_set = 0;   // 0, 1 or QVSUB_AUTO
  int build_model_set = 0;  // 0, 1 or QVSUB_AUTO
  bool default_file_paths_set = false;
  int tracked_delay_ms = 0;
  int init_delay_ms = 0;
  int build_model_state = -2;  // -2 never called, -1 null, 0 a string
  std::string build_model;
  int bg_suppression = -1;
};

// Bytes kept of what the capture writes received.
constexpr size_t kCaptureKeepBytes = 4u << 20;

struct State {
  std::mutex mu;

  std::vector<std::unique_ptr<Instance>> instances;
  // The most recent registration of each kind, whatever handle it came with.
  Registrations latest;
  QVMEDIASDK_THREAD_PRIORITY_CB thread_priority = nullptr;
  qvmobile::PAL_MiscStat* misc_stat = nullptr;
  IRingtoneSdkCompletionListener* ringtone_listener = nullptr;
  IKaraokePlayerListener* karaoke_listener = nullptr;

  bool create_null = false;
  std::map<std::string, int> results;
  std::map<std::string, std::pair<int, int>> outputs;
  std::map<std::string, const char*> strings;
  std::map<std::string, std::vector<std::vector<uint8_t>>> write_backs;
  std::deque<PlayDelivery> play_deliveries;
  std::vector<uint8_t> captured;
  int64_t captured_total = 0;

  std::optional<std::vector<ServerRecord>> servers[2];
  AudioParamsState params;
};

State& state();
// Back to the initial state (the journal and the simulation are reset apart).
void reset_state();

// "H<serial>", "0" for null, "H?" for a pointer that is not an instance.
std::string handle_text(const void* handle);
// The instance behind a handle, or null (state().mu held by the caller).
Instance* find_instance(const void* handle);
// Scripted result of the named function, else `fallback`.
int scripted_result(const char* name, int fallback);
// Copies the scripted write-back bytes for argument `arg` of `name` into
// target[0 .. capacity). Called before the result is taken.
void apply_write_back(const char* name, int arg, void* target, int64_t capacity);
// A string that lives as long as the process (returned by engine getters).
const char* keep_string(const char* text);

}  // namespace qvsub

#endif  // QVSUB_ENGINE_STATE_H
