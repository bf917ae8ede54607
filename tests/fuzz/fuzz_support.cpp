/*
 * Holds tables of the Java classes and members the library looks up, and turns them into a fake
 * SDK that a target can deform item by item. The same tables serve as the expected lookup order,
 * so a row drives both what the fake VM declares and what a target predicts. The rest manages the
 * substitutes' process-wide state: light clearing at both ends of an input, full resets from the
 * libFuzzer hooks at the bottom. The engine instance is kept between inputs and has to be remade
 * after a full reset.
 */
#include "fuzz_support.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "qvmediasdk.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"

namespace fuzz {

void fail(const char* file, int line, const char* condition, const std::string& what) {
  fprintf(stderr, "\n%s:%d: property broken: %s\n  %s\n", file, line, condition, what.c_str());
  abort();
}

// Row order matters: the load target walks it to find the first missing item and takes the
// expected result from that row, such as 6 for the proxy class or JNI_ERR for its first field. The
// vector is static, so pointers to rows stay valid and can be compared by address.
const std::vector<JavaItem>& registryLookups() {
  static const std::vector<JavaItem> items = {
      {kProxyClass, nullptr, nullptr, Kind::kClass, 6, 0, nullptr},
      {kProxyClass, "native_mediaHandler", "J", Kind::kField, JNI_ERR, 0, nullptr},
      {kProxyClass, "native_mediaSdkHelper", "J", Kind::kField, JNI_ERR, 0, nullptr},
      {kProxyClass, "onCallConfig", "([I[I)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onMediaParams", "([I[I)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onMsgCallBack", "(I)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onSpeakerChange", "([II)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onLocalSpeakChange", "(I)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onLocalSpeakVol", "(I)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onCallerFeeUseoutCallBack", "(II)V", Kind::kMethod, JNI_ERR, 89,
       "AudioClient::mCallerFeeUseoutCallBack: fail to get onCallerFeeUseoutCallBack ID"},
      {kProxyClass, "onRingtoneCompletion", "()V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "getMemoryUsage", "()I", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "getCPUUsage", "()I", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onKaraokePlayerStart", "(I)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onKaraokePlayerStop", "(I)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "onStatEvent", "(IF)V", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kProxyClass, "setThreadPriority", "(I)Z", Kind::kMethod, JNI_ERR, 0, nullptr},
      {kSdkEnvironmentClass, nullptr, nullptr, Kind::kClass, 6, 0, nullptr},
      {kSdkEnvironmentClass, "localNetType", "I", Kind::kStaticField, JNI_ERR, 0, nullptr},
      {kSdkEnvironmentClass, "remoteNetType", "I", Kind::kStaticField, JNI_ERR, 0, nullptr},
      {kAudioParamsClass, nullptr, nullptr, Kind::kClass, 7, 0, nullptr},
      {kAudioParamsClass, "getIntParamFromJava", "(II)I", Kind::kStaticMethod, JNI_ERR, 164,
       "AudioParams:mAudioParamsGetIntParamFromJava failed to get ID"},
      {kAudioParamsClass, "setIntParamToJava", "(II)I", Kind::kStaticMethod, JNI_ERR, 169,
       "AudioParams:mAudioParamsSetIntParamToJava failed to get ID"},
  };
  return items;
}

// The result and log columns are zero because a failed lookup here does not change what JNI_OnLoad
// returns. A class's rows together decide whether its unit counts as bound.
const std::vector<JavaItem>& threadUnitLookups() {
  static const std::vector<JavaItem> items = {
      {kRecordThreadClass, nullptr, nullptr, Kind::kClass, 0, 0, nullptr},
      {kRecordThreadClass, "<init>", "()V", Kind::kConstructor, 0, 0, nullptr},
      {kRecordThreadClass, "start", "()V", Kind::kMethod, 0, 0, nullptr},
      {kRecordThreadClass, "stopRecord", "()V", Kind::kMethod, 0, 0, nullptr},
      {kRecordThreadClass, "join", "()V", Kind::kMethod, 0, 0, nullptr},
      {kPlayThreadClass, nullptr, nullptr, Kind::kClass, 0, 0, nullptr},
      {kPlayThreadClass, "<init>", "(Z)V", Kind::kConstructor, 0, 0, nullptr},
      {kPlayThreadClass, "start", "()V", Kind::kMethod, 0, 0, nullptr},
      {kPlayThreadClass, "stopPlay", "()V", Kind::kMethod, 0, 0, nullptr},
      {kPlayThreadClass, "join", "()V", Kind::kMethod, 0, 0, nullptr},
  };
  return items;
}

const std::vector<JavaItem>& lateLookups() {
  static const std::vector<JavaItem> items = {
      {kSdkEnvironmentClass, "debugOutputDir", "Ljava/lang/String;", Kind::kStaticField, 0, 0,
       nullptr},
      {kAudioParamsClass, "useOpenslPlay", "Z", Kind::kField, 0, 0, nullptr},
      {kAudioParamsClass, "mVolumnInfoArray", "[I", Kind::kField, 0, 0, nullptr},
      {kAudioParamsClass, "mBuildModel", "Ljava/lang/String;", Kind::kStaticField, 0, 0, nullptr},
      {kAudioParamsClass, "params", "[I", Kind::kField, 0, 0, nullptr},
      {kAudioParamsClass, "changedParamIndices", "[I", Kind::kField, 0, 0, nullptr},
      {kAudioParamsClass, "changedParamNum", "I", Kind::kField, 0, 0, nullptr},
  };
  return items;
}

// The member key leaves out the signature, so overloads in one class would share a key and be
// dropped or retyped together. A constructor's key ends in ".<init>".
std::string itemKey(const JavaItem& item) {
  return item.name == nullptr ? std::string(item.cls) : std::string(item.cls) + "." + item.name;
}

namespace {

// A signature no lookup of the library asks for.
const char* otherSignature(Kind kind) {
  // A field needs a type descriptor and a method a parenthesised one, so the replacement stays
  // well formed for its kind and differs only in not matching.
  switch (kind) {
    case Kind::kField:
    case Kind::kStaticField:
      return "Ljava/lang/Object;";
    default:
      return "(Ljava/lang/Object;)V";
  }
}

void declare(fakejni::JavaClass& cls, Kind kind, const char* name, const char* sig) {
  switch (kind) {
    case Kind::kField:
      cls.field(name, sig);
      break;
    case Kind::kStaticField:
      // The initial value follows the signature actually declared: an int field retyped to Object
      // starts as null, not 0. Only a leading 'L' selects null, which suffices for the static
      // fields in the tables, int or String.
      cls.staticField(name, sig, sig[0] == 'L' ? fakejni::Init(nullptr) : fakejni::Init(0));
      break;
    case Kind::kMethod:
      cls.method(name, sig);
      break;
    case Kind::kStaticMethod:
      cls.staticMethod(name, sig);
      break;
    case Kind::kConstructor:
      cls.constructor(sig);
      break;
    case Kind::kClass:
      break;
  }
}

}  // namespace

void defineSdk(fakejni::FakeJvm& jvm, const SdkShape& shape) {
  for (const auto* items : {&registryLookups(), &threadUnitLookups(), &lateLookups()}) {
    for (const JavaItem& item : *items) {
      // Skipping before defineClass keeps a missing class wholly absent; otherwise its first
      // member row would define it.
      if (shape.missing.count(item.cls) != 0) continue;
      fakejni::JavaClass cls = jvm.defineClass(item.cls);
      // The class is already defined here, so leaving out a member still lets the lookup of its
      // class succeed.
      if (item.kind == Kind::kClass || shape.missing.count(itemKey(item)) != 0) continue;
      const bool retyped = shape.retyped.count(itemKey(item)) != 0;
      declare(cls, item.kind, item.name, retyped ? otherSignature(item.kind) : item.sig);
    }
  }
}

// The classes must be defined first, since JNI_OnLoad looks them up while it runs. The load sits
// inside the check's condition, which the macro evaluates exactly once in any build.
void loadBridge(fakejni::FakeJvm& jvm) {
  defineSdk(jvm);
  FUZZ_CHECK(JNI_OnLoad(jvm.vm(), nullptr) == JNI_VERSION_1_4, "load failed");
  jvm.dropLocalRefs();
}

namespace {

// Instances and registered thread functions outlive this; only fullReset ends them.
void clearRecords() {
  qvsub_journal_clear();
  qvsub_log_clear();
  qvsub_captured_clear();
}

void fullReset() {
  qvsub_reset();
  // Set after the reset, so echo is off whatever state the reset leaves.
  qvsub_log_echo(0);
}

void noteEngineCall(const char* entry, void* jvm) {
  static_cast<fakejni::FakeJvm*>(jvm)->note(entry);
}

}  // namespace

InputScope::InputScope() { clearRecords(); }

InputScope::~InputScope() { clearRecords(); }

// The observer holds the VM's bare address, so the VM must outlive this object: declare it first.
// The destructor installs null, not an earlier observer, so nested objects don't restore one
// another.
EngineCallsInJournal::EngineCallsInJournal(fakejni::FakeJvm& jvm) {
  qvsub_journal_set_observer(noteEngineCall, &jvm);
}

EngineCallsInJournal::~EngineCallsInJournal() { qvsub_journal_set_observer(nullptr, nullptr); }

void* engineInstance() {
  static QVMEDIASDK_HANDLE handle = nullptr;
  // After a full reset the static handle is stale, and the count of zero triggers its replacement.
  // The count doesn't tell whose instance is live: if another exists before the first call, the
  // handle stays null.
  if (qvsub_live_instances() == 0) qvmediasdk_createSdkIns(&handle);
  return handle;
}

// An empty log passes, so a target expecting a line must check for it separately.
bool allLinesAreErrors() {
  for (const records::LogLine& line : records::logLines()) {
    if (line.priority != 6 || line.tag != "qvaudio") return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  // The separator depends on the text so far: "a" and "b" give "a | b", while empty leading lines
  // vanish without one.
  for (const std::string& line : lines) text += (text.empty() ? "" : " | ") + line;
  return text;
}

}  // namespace fuzz

// The full reset of the substitutes runs outside every input: libFuzzer
// records coverage and counts allocations only while LLVMFuzzerTestOneInput
// runs, so the reset's own code (which takes other paths as the state it
// frees grows) never counts as an input's new coverage. Once before the first
// input, then every kInputsPerReset mutations; replaying or merging a corpus
// mutates nothing and runs on the first reset alone.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::fullReset();
  return 0;
}

// libFuzzer's own mutations, for a custom mutator to call.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int /*seed*/) {
  static unsigned mutations = 0;
  // Incrementing first puts the first reset at mutation 4096, not at the start, where
  // LLVMFuzzerInitialize has just done one. The counter's wrap keeps the interval, as 4096 divides
  // its range.
  if (++mutations % fuzz::InputScope::kInputsPerReset == 0) fuzz::fullReset();
  return LLVMFuzzerMutate(data, size, maxSize);
}
