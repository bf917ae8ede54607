// What the fuzz targets share: the SDK's Java classes modelled in a fake VM
// (every class and member the library looks up, in its lookup order), the
// substitutes' log and journal as strings, and the check that stops a run.
//
// Each input gets a fresh fakejni::FakeJvm and a cleared substitute (see
// InputScope), so inputs do not influence each other. The library keeps what
// it resolved for the life of the process; a target that calls natives
// therefore binds the library to the new VM first (JNI_OnLoad, loadField).
#ifndef REDAVIVU_TESTS_FUZZ_SUPPORT_H
#define REDAVIVU_TESTS_FUZZ_SUPPORT_H

#include <jni.h>

#include <set>
#include <string>
#include <vector>

#include "fakejni/fakejni.h"
#include "substitute_records.h"

// A property of the library that must hold for every input. A breach prints
// the message and aborts, so libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition, what)                                     \
  do {                                                                  \
    if (!(condition)) fuzz::fail(__FILE__, __LINE__, #condition, what); \
  } while (0)

namespace fuzz {

[[noreturn]] void fail(const char* file, int line, const char* condition, const std::string& what);

inline constexpr char kProxyClass[] = "com/qvsdk/mobile/mediasdk/QVMediaJniProxy";
inline constexpr char kSdkEnvironmentClass[] = "com/qvsdk/mobile/util/SdkEnvironment";
inline constexpr char kAudioParamsClass[] = "com/qvsdk/mobile/audio/cap/AudioParams";
inline constexpr char kRecordThreadClass[] = "com/qvsdk/mobile/audio/cap/AudioRecordThread";
inline constexpr char kPlayThreadClass[] = "com/qvsdk/mobile/audio/render/AudioPlayThread";

enum class Kind { kClass, kField, kStaticField, kMethod, kStaticMethod, kConstructor };

// One class or member of the SDK as the library names it.
struct JavaItem {
  const char* cls;
  const char* name;  // null for the class itself
  const char* sig;
  Kind kind;
  // For what JNI_OnLoad resolves: its result when this item is the first
  // one missing, and the source line and message of the error line it
  // writes (line 0: none).
  jint loadFailure;
  int loggedLine;
  const char* loggedMessage;
};

// The source file of the registry's lookups.
inline constexpr char kProxySource[] = "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.cpp";

// What JNI_OnLoad looks up, in order: the registry, then the two thread
// units (whose lookups never decide the result).
const std::vector<JavaItem>& registryLookups();
const std::vector<JavaItem>& threadUnitLookups();

// Members resolved later, by natives: debugOutputDir and the AudioParams
// fields.
const std::vector<JavaItem>& lateLookups();

// "cls" for a class, "cls.name" for a member.
std::string itemKey(const JavaItem& item);

// How the modelled SDK differs from the real one: items left out, and
// members declared with another signature (which a lookup cannot find
// either).
struct SdkShape {
  std::set<std::string> missing;
  std::set<std::string> retyped;
};

void defineSdk(fakejni::FakeJvm& jvm, const SdkShape& shape = {});

// The whole SDK defined in `jvm` and the library loaded into it (a load
// that fails breaks the run), its local references gone.
void loadBridge(fakejni::FakeJvm& jvm);

// One input's view of the substitutes: their journal and log are cleared
// when the input starts and again when it ends, so that what the input made
// there is freed within it. libFuzzer checks for leaks on every input that
// allocates more than it frees; a full qvsub_reset() keeps a few strings for
// the life of the process, so it runs only between inputs (fuzz_support.cpp),
// once every kInputsPerReset mutations, where libFuzzer neither records
// coverage nor counts allocations. Between two full resets a target undoes
// its own scripts.
class InputScope {
 public:
  static constexpr int kInputsPerReset = 4096;
  InputScope();
  ~InputScope();
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;
};

// While it lives, every engine call is also noted in the fake VM's journal
// at the moment it is made, so that one list shows the bridge's JNI calls
// and the engine calls in their order.
class EngineCallsInJournal {
 public:
  explicit EngineCallsInJournal(fakejni::FakeJvm& jvm);
  ~EngineCallsInJournal();
  EngineCallsInJournal(const EngineCallsInJournal&) = delete;
  EngineCallsInJournal& operator=(const EngineCallsInJournal&) = delete;
};

// The engine instance that the proxy objects of all inputs name in their
// handle field. It is made anew after each full reset of the substitute,
// which keeps every instance it made until then, so that an input makes
// none.
void* engineInstance();

// The substitute log's texts and messages, the engine substitute's journal
// and the line the library writes (tests/shared).
using records::engineJournal;
using records::expectedLogText;
using records::logMessages;
using records::logTexts;

// Whether every line of the substitute log has the library's priority
// (error) and tag.
bool allLinesAreErrors();

// Lines joined into one, for a failure message.
std::string joined(const std::vector<std::string>& lines);

}  // namespace fuzz

#endif  // REDAVIVU_TESTS_FUZZ_SUPPORT_H
