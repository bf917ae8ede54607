// The audio processing engine: qvmobile functions and the process-wide
// qvmobile::AudioParams object, whose state lives in AudioParamsState.
#include <string.h>

#include <algorithm>

#include "journal.h"
#include "qvmobile.h"
#include "qvsub/engine_control.h"
#include "state.h"

using qvsub::AudioParamsState;
using qvsub::Call;
using qvsub::State;
using qvsub::state;

namespace {

// The class declares no data and only the engine constructs it.
class ParamsObject : public qvmobile::AudioParams {};
// Holds no state of its own: the methods work on the shared state's params, and getAudioParams
// hands out this address. It has static storage, so callers must never delete it.
ParamsObject g_params_object;

// Runs `fn` on the parameter state with the lock held.
template <class Fn>
auto with_params(Fn fn) {
  // The lock is not recursive, so `fn` must not call with_params again or lock s.mu itself. The
  // plain `auto` return type hands results back by value, so none of them refers to state after
  // the lock is released.
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return fn(s.params);
}

// QVSUB_AUTO lets the tracked state decide; other numbers force the answer, 0 for false and the
// rest for true.
bool answer(int scripted, bool auto_value) {
  return scripted == QVSUB_AUTO ? auto_value : scripted != 0;
}

// Writes `*count` in every mode. A returned array comes from new[] and belongs to the caller, who
// releases it with delete[].
int* make_table(const AudioParamsState& p, int* count) {
  switch (p.vol2ratio_mode) {
    case QVSUB_TABLE_VALUES: {
      int* table = new int[p.vol2ratio_values.size()];
      std::copy(p.vol2ratio_values.begin(), p.vol2ratio_values.end(), table);
      *count = static_cast<int>(p.vol2ratio_values.size());
      return table;
    }
    case QVSUB_TABLE_EMPTY:
      *count = 0;
      // A zero-length new[] gives a non-null pointer, which keeps this case distinct from the null
      // table below. It still needs delete[].
      return new int[0];
    default:
      *count = 0;
      return nullptr;
  }
}

}  // namespace

namespace qvmobile {

void AudioParams::setParamFromIndex(int index, int value) {
  Call("AudioParams::setParamFromIndex").i(index).i(value).done();
  with_params([&](AudioParamsState& p) {
    // set_calls keeps the whole sequence while last_set keeps the latest value per index: after
    // (3, 1) and (3, 5) there are two entries in set_calls, and last_set[3] is 5.
    p.set_calls.emplace_back(index, value);
    p.last_set[index] = value;
  });
}

int AudioParams::getParamFromIndex(int index) {
  Call("AudioParams::getParamFromIndex").i(index).done();
  return with_params([&](AudioParamsState& p) {
    // A scripted value wins over one that was set, so setting a scripted index is recorded but
    // does not change what is read back. An index with neither reads as 0.
    auto scripted = p.scripted.find(index);
    if (scripted != p.scripted.end()) return scripted->second;
    auto stored = p.last_set.find(index);
    return stored != p.last_set.end() ? stored->second : 0;
  });
}

void AudioParams::loadVol2Ratio(int* table, int count) {
  Call("AudioParams::loadVol2Ratio").ints(table, count).i(count).done();
  with_params([&](AudioParamsState& p) {
    // Replaces any earlier table with an empty one before the arguments are checked, so a load
    // with a null table or a count of 0 or less still registers as a load.
    p.loaded_table.emplace();
    if (table != nullptr && count > 0) p.loaded_table->assign(table, table + count);
  });
}

void AudioParams::saveVol2Ratio(int** table, int& count) {
  Call call("AudioParams::saveVol2Ratio");
  if (table == nullptr) {
    call.word("null");
  } else {
    // Reads the caller's pointer before it is overwritten below, so `*table` has to be initialized
    // even though it is an output.
    call.word(*table ? "&obj" : "&null");
  }
  call.out(&count).done();
  with_params([&](AudioParamsState& p) {
    int handed = 0;
    int* made = make_table(p, &handed);
    // With nowhere to store the pointer, the new array is freed here, `count` keeps its value and
    // nothing is added to tables_handed_out.
    if (table == nullptr) {
      delete[] made;
      return;
    }
    *table = made;
    count = handed;
    // Also counts the mode that hands out a null pointer with count 0.
    ++p.tables_handed_out;
  });
}

void AudioParams::setBuildModel(const char* model) {
  Call("AudioParams::setBuildModel").s(model).done();
  with_params([&](AudioParamsState& p) {
    // Only a null model counts as not set. An empty string gives state 0, so isBuildModelSet
    // answers true for it unless its answer is scripted.
    p.build_model_state = model ? 0 : -1;
    p.build_model = model ? model : "";
  });
}

bool AudioParams::isFilePathsSet() {
  Call("AudioParams::isFilePathsSet").done();
  return with_params(
      [](AudioParamsState& p) { return answer(p.file_paths_set, p.default_file_paths_set); });
}

bool AudioParams::isBuildModelSet() {
  Call("AudioParams::isBuildModelSet").done();
  return with_params(
      [](AudioParamsState& p) { return answer(p.build_model_set, p.build_model_state == 0); });
}

void AudioParams::setDefaultFilePaths() {
  Call("AudioParams::setDefaultFilePaths").done();
  with_params([](AudioParamsState& p) { p.default_file_paths_set = true; });
}

void AudioParams::fetchAecInfo() { Call("AudioParams::fetchAecInfo").done(); }

int AudioParams::getAecTrackedDelayInMs() {
  Call("AudioParams::getAecTrackedDelayInMs").done();
  return with_params([](AudioParamsState& p) { return p.tracked_delay_ms; });
}

int AudioParams::getAecInitDelayInMs() {
  Call("AudioParams::getAecInitDelayInMs").done();
  return with_params([](AudioParamsState& p) { return p.init_delay_ms; });
}

void AudioParams::setBGVoiceSuppressionEnable(bool enable) {
  Call("AudioParams::setBGVoiceSuppressionEnable").i(enable).done();
  with_params([&](AudioParamsState& p) { p.bg_suppression = enable ? 1 : 0; });
}

void SetAgcMode(int mode, int targetLevelDbfs, int compressionGainDb) {
  Call("qvmobile::SetAgcMode").i(mode).i(targetLevelDbfs).i(compressionGainDb).done();
}

void SetAecmRoutingMode(RoutingMode mode) {
  Call("qvmobile::SetAecmRoutingMode").i(static_cast<int>(mode)).done();
}

void SetSoundTouchEffect(bool enable, float value) {
  Call("qvmobile::SetSoundTouchEffect").i(enable).f(value).done();
}

void EnableDumpEncode(bool enable) { Call("qvmobile::EnableDumpEncode").i(enable).done(); }

void EnableNearendAudioProcessing(bool enable) {
  Call("qvmobile::EnableNearendAudioProcessing").i(enable).done();
}

int CreateMixAecmAecChannel() { return Call("qvmobile::CreateMixAecmAecChannel").result(); }

int ReleaseMixAecmAecChannel() { return Call("qvmobile::ReleaseMixAecmAecChannel").result(); }

void DeInitAecmEnv() { Call("qvmobile::DeInitAecmEnv").done(); }

void decodeSilkFile(const char* inputPath, const char* outputPath) {
  Call("qvmobile::decodeSilkFile").s(inputPath).s(outputPath).done();
}

}  // namespace qvmobile

extern "C" {

qvmobile::AudioParams* getAudioParams() {
  Call(__func__).done();
  // The flag is copied out under the lock and decides per call, so one process can see both null
  // and the real object.
  bool null_object = with_params([](AudioParamsState& p) { return p.null_object; });
  return null_object ? nullptr : &g_params_object;
}

void EnableAecm(bool enable) { Call(__func__).i(enable).done(); }

void SwitchMixAecType(int type) { Call(__func__).i(type).done(); }

}  // extern "C"
