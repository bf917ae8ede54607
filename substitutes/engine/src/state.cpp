/*
 * Holds the one process-wide State, built with its default strings on first use and emptied in
 * place by reset_state, so references to it stay good. Scripts are looked up by function name,
 * with a fallback or no effect when none is set. Functions that lock s.mu must not be called with
 * it held, as std::mutex is not recursive; find_instance takes no lock and relies on its caller.
 */
#include "state.h"

#include <string.h>

#include <algorithm>
#include <list>

namespace qvsub {
namespace {

// Scripted strings are handed to the bridge, which copies them at its own
// pace; they are never freed.
std::list<std::string>& kept_strings() {
  static std::list<std::string>* kept = new std::list<std::string>;
  return *kept;
}
std::mutex& kept_strings_mu() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}

// Takes the State as an argument because it also runs inside the initializer of the static in
// state(), where calling state() would re-enter that initialization.
void install_default_strings(State& s) {
  s.strings["qvmediasdk_get_version"] = keep_string("sub-1.0");
  s.strings["qvmediasdk_get_version_tag"] = keep_string("sub");
  s.strings["qvmediasdk_NetworkStatusBoard_getdebugmsg"] = keep_string("");
}

}  // namespace

State& state() {
  static State* s = [] {
    State* fresh = new State;
    install_default_strings(*fresh);
    return fresh;
  }();
  return *s;
}

void reset_state() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.instances.clear();
  s.latest = Registrations();
  s.thread_priority = nullptr;
  s.misc_stat = nullptr;
  s.ringtone_listener = nullptr;
  s.karaoke_listener = nullptr;
  s.create_null = false;
  s.results.clear();
  s.outputs.clear();
  s.strings.clear();
  install_default_strings(s);
  s.write_backs.clear();
  s.play_deliveries.clear();
  s.captured.clear();
  s.captured_total = 0;
  s.servers[0].reset();
  s.servers[1].reset();
  s.params = AudioParamsState();
}

// Compares addresses without dereferencing the handle, so a foreign pointer just yields null.
Instance* find_instance(const void* handle) {
  if (handle == nullptr) return nullptr;
  for (auto& instance : state().instances) {
    if (instance.get() == handle) return instance.get();
  }
  return nullptr;
}

std::string handle_text(const void* handle) {
  if (handle == nullptr) return "0";
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  Instance* instance = find_instance(handle);
  return instance ? "H" + std::to_string(instance->serial) : "H?";
}

int scripted_result(const char* name, int fallback) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.results.find(name);
  return it == s.results.end() ? fallback : it->second;
}

void apply_write_back(const char* name, int arg, void* target, int64_t capacity) {
  if (target == nullptr || capacity <= 0) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.write_backs.find(name);
  if (it == s.write_backs.end() || arg < 0 || static_cast<size_t>(arg) >= it->second.size()) return;
  const std::vector<uint8_t>& bytes = it->second[static_cast<size_t>(arg)];
  // The shorter of script and buffer wins: 8 scripted bytes with a capacity of 4 copy 4.
  size_t n = std::min(bytes.size(), static_cast<size_t>(capacity));
  if (n > 0) memcpy(target, bytes.data(), n);
}

const char* keep_string(const char* text) {
  if (text == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(kept_strings_mu());
  // List nodes do not move, so pointers returned earlier stay valid as strings are added.
  kept_strings().emplace_back(text);
  return kept_strings().back().c_str();
}

}  // namespace qvsub
