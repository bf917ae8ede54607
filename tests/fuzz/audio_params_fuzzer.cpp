// Exchanges of setAudioParams and getAudioParams, up to four per input on one
// Java AudioParams object whose fields change between them: indices
// inside and outside `params`, any changedParamNum, arrays of any length or
// null, fields missing from the class, volume tables of any size on both
// sides, elements the VM cannot provide, and no engine object. The field IDs
// are either resolved before the first exchange or left to it (the first-use
// path of the natives), and are resolved again only while the mark field is
// missing. The fake VM
// hands out exact-size copies of the elements, so AddressSanitizer sees any
// read or write outside a Java array. On every input the outcome equals a
// reference computed here, for each exchange:
//  - set: the engine's setParamFromIndex calls are exactly the in-range
//    entries, in order, with SwitchMixAecType after index 0 and the volume
//    table (never more than the Java array holds) after index 4; the Java
//    arrays are unchanged; file paths and build model as the engine asks;
//  - get: getParamFromIndex is asked only for in-range indices (and 3 once
//    at the end); `params` and `mVolumnInfoArray` end as the reference says
//    (a table longer than the Java array copies nothing and leaves the VM's
//    ArrayIndexOutOfBoundsException pending; later tables then make no JNI
//    call); every table the engine handed out is freed;
//  - unusable input costs one error line per refusal, and an exception stays
//    pending only where the VM raised one that the code passes on to Java;
//  - the six field lookups made exactly in the exchanges that find the IDs
//    unresolved;
//  - always: no pins, no JNI misuse.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioParams.h"
#include "fakejni/fakejni.h"
#include "fuzz_support.h"
#include "library_exports.h"
#include "qvsub/engine_control.h"

namespace {

constexpr int kMaxValues = 24;
constexpr int kMaxTable = 16;
constexpr int kVolumeTableCount = 4;

// An int[] field of the Java object.
struct IntArray {
  bool isNull = false;
  bool unavailable = false;  // the VM cannot provide its elements
  std::vector<jint> values;
};

struct Input {
  bool set = true;
  bool noEngine = false;
  std::vector<bool> omitted;  // per AudioParams field, in lateLookups() order
  IntArray params, indices, volume;
  jint changedNum = 0;
  bool modelNull = false;
  std::string model;
  // The engine.
  std::vector<int> answers;  // getParamFromIndex, for every index a Java array may hold
  int tableMode = QVSUB_TABLE_NULL;
  std::vector<int> table;
  bool filePathsSet = false;
  bool buildModelSet = false;
  int trackedDelay = 0;
};

int smallOrAny(FuzzedDataProvider& input, int low, int high) {
  if (input.ConsumeIntegralInRange(0, 7) == 0) return input.ConsumeIntegral<int>();
  return input.ConsumeIntegralInRange(low, high);
}

IntArray arrayFrom(FuzzedDataProvider& input, int maxLength, int low, int high) {
  IntArray array;
  const int shape = input.ConsumeIntegralInRange(0, 31);
  array.isNull = shape == 0;
  array.unavailable = shape == 1;
  array.values.resize(input.ConsumeIntegralInRange<size_t>(0, maxLength));
  for (jint& value : array.values) value = smallOrAny(input, low, high);
  return array;
}

constexpr int kMaxExchanges = 4;

// What stays the same over an input's exchanges: the class, and when the
// field IDs are resolved.
struct Layout {
  std::vector<bool> omitted;
  bool resolveOnFirstUse = false;
  int exchanges = 1;
};

Layout layoutFrom(FuzzedDataProvider& input) {
  Layout layout;
  for (size_t i = 1; i < fuzz::lateLookups().size(); ++i) {
    layout.omitted.push_back(input.ConsumeIntegralInRange(0, 31) == 0);
  }
  layout.resolveOnFirstUse = input.ConsumeBool();
  layout.exchanges = input.ConsumeIntegralInRange(1, kMaxExchanges);
  return layout;
}

Input exchangeFrom(FuzzedDataProvider& input, const Layout& layout) {
  Input in;
  in.omitted = layout.omitted;
  in.set = input.ConsumeBool();
  in.noEngine = input.ConsumeIntegralInRange(0, 31) == 0;
  in.params = arrayFrom(input, kMaxValues, -2, kMaxTable + 2);
  const int paramCount = static_cast<int>(in.params.values.size());
  in.indices = arrayFrom(input, kMaxValues, -2, paramCount + 2);
  in.changedNum = smallOrAny(input, -2, static_cast<int>(in.indices.values.size()) + 3);
  in.volume = arrayFrom(input, kMaxTable, -100, 100);
  in.modelNull = input.ConsumeIntegralInRange(0, 7) == 0;
  in.model = input.ConsumeRandomLengthString(32);
  std::replace(in.model.begin(), in.model.end(), '\0', '.');
  in.answers.resize(kMaxValues);
  for (int& answer : in.answers) answer = input.ConsumeBool() ? input.ConsumeIntegral<int>() : 0;
  in.tableMode = input.ConsumeIntegralInRange(QVSUB_TABLE_VALUES, QVSUB_TABLE_EMPTY);
  in.table.resize(input.ConsumeIntegralInRange<size_t>(0, kMaxTable + 8));
  for (int& entry : in.table) entry = input.ConsumeIntegral<int>();
  in.filePathsSet = input.ConsumeBool();
  in.buildModelSet = input.ConsumeBool();
  in.trackedDelay = input.ConsumeIntegral<int>();
  return in;
}

bool omitted(const Input& in, const char* field) {
  for (size_t i = 1; i < fuzz::lateLookups().size(); ++i) {
    if (in.omitted[i - 1] && std::string(fuzz::lateLookups()[i].name) == field) return true;
  }
  return false;
}

fuzz::SdkShape shapeOf(const Input& in) {
  fuzz::SdkShape shape;
  for (size_t i = 1; i < fuzz::lateLookups().size(); ++i) {
    if (in.omitted[i - 1]) shape.missing.insert(fuzz::itemKey(fuzz::lateLookups()[i]));
  }
  return shape;
}

// ---------------------------------------------------------------------------
// What the code makes of the input.

struct Expected {
  int lines = 0;
  bool exceptionPending = false;
  std::vector<std::pair<int, int>> sets;
  std::vector<std::string> switches;
  std::optional<std::vector<int>> loadedTable;
  bool defaultFilePaths = false;
  std::optional<std::string> buildModel;  // set when setBuildModel is called
  bool buildModelNull = false;
  std::vector<int> gets;
  int tablesHandedOut = 0;
  std::vector<jint> params;
  std::vector<jint> volume;
};

// What the Java array holds: nothing when the field holds null.
std::vector<jint> javaContents(const IntArray& array) {
  return array.isNull ? std::vector<jint>{} : array.values;
}

// The part both directions share: false when the exchange cannot start.
bool exchangeStarts(const Input& in, Expected& out) {
  if (omitted(in, "params") || omitted(in, "changedParamIndices") ||
      omitted(in, "changedParamNum")) {
    out.lines = 1;
    return false;
  }
  if (in.params.isNull || in.params.unavailable || in.indices.isNull || in.indices.unavailable) {
    out.lines = 1;
    // The VM's out-of-memory error goes back to Java with the refusal.
    out.exceptionPending = (!in.params.isNull && in.params.unavailable) ||
                           (!in.params.isNull && !in.params.unavailable && !in.indices.isNull &&
                            in.indices.unavailable);
    return false;
  }
  return true;
}

std::vector<int> changedIndices(const Input& in) {
  const jint count =
      in.changedNum < 0
          ? 0
          : std::min<jint>(in.changedNum, static_cast<jint>(in.indices.values.size()));
  std::vector<int> inRange;
  for (jint i = 0; i < count; ++i) {
    const jint k = in.indices.values[static_cast<size_t>(i)];
    if (k >= 0 && k < static_cast<jint>(in.params.values.size())) inRange.push_back(k);
  }
  return inRange;
}

bool volumeMissing(const Input& in) { return omitted(in, "mVolumnInfoArray") || in.volume.isNull; }

Expected expectSet(const Input& in) {
  Expected out;
  out.params = javaContents(in.params);
  out.volume = javaContents(in.volume);
  if (in.noEngine || !exchangeStarts(in, out)) return out;
  for (int k : changedIndices(in)) {
    const jint value = in.params.values[static_cast<size_t>(k)];
    out.sets.emplace_back(k, value);
    if (k == 0) out.switches.push_back("SwitchMixAecType(" + std::to_string(value) + ")");
    if (k != kVolumeTableCount || value < 1) continue;
    if (volumeMissing(in)) {
      ++out.lines;
      continue;
    }
    const jint usable = std::min<jint>(value, static_cast<jint>(in.volume.values.size()));
    if (usable < 1) continue;
    if (in.volume.unavailable) {
      ++out.lines;
      continue;
    }
    out.loadedTable = std::vector<int>(in.volume.values.begin(), in.volume.values.begin() + usable);
  }
  out.defaultFilePaths = !in.filePathsSet;
  if (omitted(in, "mBuildModel")) {
    out.buildModel = " ";
  } else if (!in.buildModelSet) {
    out.buildModelNull = in.modelNull;
    if (!in.modelNull) out.buildModel = in.model;
  }
  return out;
}

Expected expectGet(const Input& in) {
  Expected out;
  out.params = javaContents(in.params);
  out.volume = javaContents(in.volume);
  if (in.noEngine || !exchangeStarts(in, out)) return out;
  for (int k : changedIndices(in)) {
    out.gets.push_back(k);
    out.params[static_cast<size_t>(k)] = in.answers[static_cast<size_t>(k)];
    if (k != kVolumeTableCount) continue;
    ++out.tablesHandedOut;
    const int count = in.tableMode == QVSUB_TABLE_VALUES ? static_cast<int>(in.table.size()) : 0;
    if (count < 1) continue;
    if (volumeMissing(in)) {
      ++out.lines;
    } else if (in.table.size() > out.volume.size()) {
      out.exceptionPending = true;  // the VM refuses the region
    } else {
      std::copy(in.table.begin(), in.table.end(), out.volume.begin());
    }
    out.params[kVolumeTableCount] = count;
  }
  out.gets.push_back(3);
  if (out.params.size() > 3) out.params[3] = in.answers[3];
  if (out.params.size() > 1) out.params[1] = in.trackedDelay;
  return out;
}

// ---------------------------------------------------------------------------
// The Java object and the engine.

jintArray makeArray(fakejni::FakeJvm& jvm, const IntArray& array) {
  if (array.isNull) return nullptr;
  jintArray made = jvm.newIntArray(array.values);
  if (array.unavailable) jvm.inject(fakejni::Fault("GetIntArrayElements", jvm.label(made)));
  return made;
}

struct JavaSide {
  jobject object = nullptr;
  jintArray params = nullptr;
  jintArray indices = nullptr;
  jintArray volume = nullptr;
};

// The object's fields as the exchange's input has them, in new arrays.
JavaSide fillJavaSide(fakejni::FakeJvm& jvm, jobject object, const Input& in) {
  JavaSide java;
  java.object = object;
  java.params = makeArray(jvm, in.params);
  java.indices = makeArray(jvm, in.indices);
  java.volume = makeArray(jvm, in.volume);
  const std::pair<const char*, fakejni::Init> fields[] = {{"params", java.params},
                                                          {"changedParamIndices", java.indices},
                                                          {"changedParamNum", in.changedNum},
                                                          {"mVolumnInfoArray", java.volume}};
  for (const auto& [name, value] : fields) {
    if (!omitted(in, name)) jvm.setField(java.object, name, value);
  }
  if (!omitted(in, "mBuildModel")) {
    jvm.setStaticField(fuzz::kAudioParamsClass, "mBuildModel",
                       in.modelNull ? nullptr : jvm.newString(in.model.c_str()));
  }
  return java;
}

// Every answer is scripted on every input: the substitute keeps scripts
// until it is reset.
void scriptEngine(const Input& in) {
  qvsub_script_audio_params_null(in.noEngine ? 1 : 0);
  for (int k = 0; k < kMaxValues; ++k) qvsub_script_param(k, in.answers[static_cast<size_t>(k)]);
  qvsub_script_vol2ratio(in.tableMode, in.table.data(), static_cast<int>(in.table.size()));
  qvsub_script_file_paths_set(in.filePathsSet ? 1 : 0);
  qvsub_script_build_model_set(in.buildModelSet ? 1 : 0);
  qvsub_script_aec_delays(in.trackedDelay, 0);
}

// The substitute counts from its last reset; an input looks at what came
// after `before`.
std::vector<std::pair<int, int>> engineSets(int before) {
  std::vector<std::pair<int, int>> sets;
  for (int i = before; i < qvsub_params_set_count(); ++i) {
    int index = 0, value = 0;
    qvsub_params_set_entry(i, &index, &value);
    sets.emplace_back(index, value);
  }
  return sets;
}

std::vector<int> engineGets() {
  std::vector<int> gets;
  const std::string prefix = "AudioParams::getParamFromIndex(";
  for (const std::string& entry : fuzz::engineJournal(prefix)) {
    gets.push_back(std::stoi(entry.substr(prefix.size())));
  }
  return gets;
}

// The last table loaded in this input.
std::optional<std::vector<int>> loadedTable() {
  if (fuzz::engineJournal("AudioParams::loadVol2Ratio(").empty()) return std::nullopt;
  std::vector<int> table(kMaxTable);
  const int count = qvsub_loaded_vol2ratio(table.data(), kMaxTable);
  if (count < 0) return std::nullopt;
  table.resize(static_cast<size_t>(count));
  return table;
}

void checkBuildModel(const Expected& expected) {
  if (fuzz::engineJournal("AudioParams::setBuildModel(").empty()) {
    FUZZ_CHECK(!expected.buildModel && !expected.buildModelNull, "build model not handed over");
    return;
  }
  char model[64] = {};
  const int state = qvsub_build_model(model, sizeof model);
  if (expected.buildModelNull) {
    FUZZ_CHECK(state == -1, "build model not null: " + std::to_string(state));
  } else if (expected.buildModel) {
    FUZZ_CHECK(state >= 0 && std::string(model) == *expected.buildModel, model);
  } else {
    FUZZ_CHECK(false, "build model handed over again");
  }
}

// What the substitute had counted before the native ran.
struct Before {
  int sets = qvsub_params_set_count();
  int tables = qvsub_vol2ratio_tables_handed_out();
};

void checkSet(const Expected& expected, const Before& before) {
  FUZZ_CHECK(engineSets(before.sets) == expected.sets, "setParamFromIndex calls differ");
  FUZZ_CHECK(fuzz::engineJournal("SwitchMixAecType(") == expected.switches,
             fuzz::joined(fuzz::engineJournal("SwitchMixAecType(")));
  FUZZ_CHECK(loadedTable() == expected.loadedTable, "loaded volume table differs");
  FUZZ_CHECK(fuzz::engineJournal("AudioParams::setDefaultFilePaths").size() ==
                 (expected.defaultFilePaths ? 1u : 0u),
             "default file paths");
  checkBuildModel(expected);
}

void checkGet(const Expected& expected, const Before& before) {
  FUZZ_CHECK(engineGets() == expected.gets, fuzz::joined(fuzz::engineJournal("AudioParams::get")));
  const int tables = qvsub_vol2ratio_tables_handed_out() - before.tables;
  FUZZ_CHECK(tables == expected.tablesHandedOut, std::to_string(tables));
}

std::vector<jint> contents(fakejni::FakeJvm& jvm, jintArray array) {
  return array == nullptr ? std::vector<jint>{} : jvm.intArray(array);
}

// The field lookups of one resolution of the IDs.
size_t fieldLookups(fakejni::FakeJvm& jvm) {
  return jvm.journalMatching({"GetFieldID(", "GetStaticFieldID("}).size();
}

void exchange(fakejni::FakeJvm& jvm, jobject object, const Input& in, bool resolves) {
  const JavaSide java = fillJavaSide(jvm, object, in);
  scriptEngine(in);
  const Expected expected = in.set ? expectSet(in) : expectGet(in);
  qvsub_journal_clear();
  qvsub_log_clear();
  jvm.clearJournal();
  const Before before;
  if (in.set) {
    Java_com_qvsdk_mobile_audio_cap_AudioParams_setAudioParams(jvm.env(), java.object);
  } else {
    Java_com_qvsdk_mobile_audio_cap_AudioParams_getAudioParams(jvm.env(), java.object);
  }

  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(jvm.livePins() == 0, std::to_string(jvm.livePins()));
  FUZZ_CHECK(fieldLookups(jvm) == (resolves ? fuzz::lateLookups().size() - 1 : 0),
             fuzz::joined(jvm.journalMatching({"GetFieldID(", "GetStaticFieldID("})));
  FUZZ_CHECK(fuzz::allLinesAreErrors(), fuzz::joined(fuzz::logTexts()));
  FUZZ_CHECK(static_cast<int>(fuzz::logTexts().size()) == expected.lines,
             fuzz::joined(fuzz::logTexts()));
  FUZZ_CHECK(jvm.pendingException().has_value() == expected.exceptionPending,
             jvm.pendingException().value_or("no exception pending"));
  if (in.set) {
    checkSet(expected, before);
  } else {
    checkGet(expected, before);
  }
  FUZZ_CHECK(contents(jvm, java.params) == expected.params, "params differ from the reference");
  FUZZ_CHECK(contents(jvm, java.volume) == expected.volume, "volume table differs");
  FUZZ_CHECK(contents(jvm, java.indices) == javaContents(in.indices), "indices changed");
  // What Java does between two calls: the exception is thrown, the native's
  // local references go with its frame.
  jvm.clearException();
  jvm.dropLocalRefs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const Layout layout = layoutFrom(provider);
  std::vector<Input> exchanges;
  for (int i = 0; i < layout.exchanges; ++i) exchanges.push_back(exchangeFrom(provider, layout));
  fuzz::InputScope scope;
  fakejni::FakeJvm jvm;
  fuzz::defineSdk(jvm, shapeOf(exchanges[0]));
  jobject object = jvm.newObject(fuzz::kAudioParamsClass);
  // The library keeps the IDs for the life of the process: bind it to this
  // VM, or leave every ID null (an object of a class without the fields) so
  // that the first exchange resolves them.
  loadField(jvm.env(), layout.resolveOnFirstUse ? jvm.newObject("java/lang/Object") : object);
  jvm.clearViolations();
  jvm.dropLocalRefs();

  // The mark is the indices field: while it is missing, every exchange that
  // reaches the engine resolves again.
  const bool markMissing = omitted(exchanges[0], "changedParamIndices");
  bool resolved = !layout.resolveOnFirstUse && !markMissing;
  for (const Input& in : exchanges) {
    const bool resolves = !in.noEngine && !resolved;
    exchange(jvm, object, in, resolves);
    resolved = resolved || (resolves && !markMissing);
  }
  return 0;
}
