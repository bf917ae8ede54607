// JNI_OnLoad against a Java side that lacks any subset of what the library
// binds (or declares it with another signature), and a VM whose GetEnv may
// fail. On every input:
//  - the result is JNI_VERSION_1_4, or the failure value of the first item
//    missing in lookup order (-1, 6 or 7; -1 for a failed GetEnv);
//  - the failed lookup is the last JNI call, and its exception stays pending;
//  - at most one log line, and only the line of that item if it has one;
//  - local references: none after success, only the failing class's own
//    after a failed member lookup; global references exactly the classes
//    reached, plus each thread class whose unit bound completely;
//  - the thread units never decide the result, and after unloading only
//    their two classes are still referenced;
//  - after a load that succeeded, each unit started, stopped and joined once
//    on an engine thread: an unbound unit makes no JNI call at all and
//    writes one line for each of the three; a bound one constructs exactly
//    one Java thread, with its own constructor (and the playback flag),
//    keeps it globally and lets go of it at the join, leaving the thread
//    detached; with its NewGlobalRef refused the start makes nothing, keeps
//    nothing and writes one line, and stop and join one each.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "fakejni/fakejni.h"
#include "fuzz_support.h"
#include "library_exports.h"
#include "qvsub/engine_control.h"

namespace {

using fuzz::JavaItem;
using fuzz::Kind;

enum class Presence { kPresent, kMissing, kRetyped };

// Most bytes leave an item present, so inputs reach deep into the sequence.
Presence presenceOf(uint8_t byte) {
  switch (byte % 8) {
    case 6:
      return Presence::kMissing;
    case 7:
      return Presence::kRetyped;
    default:
      return Presence::kPresent;
  }
}

bool found(const fuzz::SdkShape& shape, const JavaItem& item) {
  if (shape.missing.count(item.cls) != 0) return false;
  if (item.kind == Kind::kClass) return true;
  const std::string key = fuzz::itemKey(item);
  return shape.missing.count(key) == 0 && shape.retyped.count(key) == 0;
}

// The JNI call with which the library looks the item up.
std::string lookupEntry(const JavaItem& item) {
  const char* function = "FindClass";
  switch (item.kind) {
    case Kind::kClass:
      return std::string("FindClass(") + item.cls + ")";
    case Kind::kField:
      function = "GetFieldID";
      break;
    case Kind::kStaticField:
      function = "GetStaticFieldID";
      break;
    case Kind::kMethod:
    case Kind::kConstructor:
      function = "GetMethodID";
      break;
    case Kind::kStaticMethod:
      function = "GetStaticMethodID";
      break;
  }
  return std::string(function) + "(" + item.cls + ", " + item.name + ", " + item.sig + ")";
}

// A thread unit keeps its class only when the class and all four of its
// methods were found.
bool unitBinds(const fuzz::SdkShape& shape, const char* cls) {
  for (const JavaItem& item : fuzz::threadUnitLookups()) {
    if (std::string(item.cls) == cls && !found(shape, item)) return false;
  }
  return true;
}

std::vector<std::string> expectedGlobals(const fuzz::SdkShape& shape,
                                         const JavaItem* firstMissing) {
  const std::vector<JavaItem>& registry = fuzz::registryLookups();
  auto reached = [&](const char* cls) {
    for (const JavaItem& item : registry) {
      if (&item == firstMissing) return false;
      if (item.kind == Kind::kClass && std::string(item.cls) == cls) return true;
    }
    return false;
  };
  std::vector<std::string> globals;
  for (const char* cls : {fuzz::kSdkEnvironmentClass, fuzz::kAudioParamsClass}) {
    if (reached(cls)) globals.push_back(cls);
  }
  if (firstMissing == nullptr) {
    for (const char* cls : {fuzz::kRecordThreadClass, fuzz::kPlayThreadClass}) {
      if (unitBinds(shape, cls)) globals.push_back(cls);
    }
  }
  return globals;
}

std::vector<std::string> threadClassGlobals(const fuzz::SdkShape& shape) {
  std::vector<std::string> globals;
  for (const char* cls : {fuzz::kRecordThreadClass, fuzz::kPlayThreadClass}) {
    if (unitBinds(shape, cls)) globals.push_back(cls);
  }
  return globals;
}

// One thread unit as the engine drives it, through the registrations of an
// instance: start, stop and join in turn on one new engine thread
// (qvsub_fire_thread_sequence's letters; the playback starts with flag false
// or true).
struct UnitDrive {
  const char* cls;
  const char* initSignature;
  const char* start;  // the functions' names, as their lines give them
  const char* stop;
  const char* join;
  const char* ops[2];  // by playback flag
};

const UnitDrive kUnits[] = {
    {fuzz::kRecordThreadClass,
     "()V",
     "AudioCaptureUnitJni::StartCaptureThread",
     "AudioCaptureUnitJni::StopCaptureThread",
     "AudioCaptureUnitJni::JoinCaptureThread",
     {"Ccj", "Ccj"}},
    {fuzz::kPlayThreadClass,
     "(Z)V",
     "AudioPlayUnitJni::StartPlayThread",
     "AudioPlayUnitJni::StopPlayThread",
     "AudioPlayUnitJni::JoinPlayThread",
     {"Ppk", "Qpk"}},
};

bool isCapture(const UnitDrive& unit) { return unit.initSignature[1] != 'Z'; }

// What the engine thread's drive of a unit leaves in the log: an unbound
// unit and a start that could not keep its thread leave stop and join with
// nothing to act on.
std::vector<std::string> expectedDriveLines(const UnitDrive& unit, bool bound, bool refused) {
  if (bound && !refused) return {};
  return {std::string(unit.start) +
              (bound ? ": fail to construct the Java thread" : ": Java thread class not bound"),
          std::string(unit.stop) + ": no Java thread held",
          std::string(unit.join) + ": no Java thread held"};
}

// With `refuseGlobal` the VM refuses the start's NewGlobalRef.
void driveUnit(fakejni::FakeJvm& jvm, const fuzz::SdkShape& shape, const UnitDrive& unit, bool flag,
               bool refuseGlobal) {
  const bool bound = unitBinds(shape, unit.cls);
  const std::vector<std::string> globalsBefore = jvm.globalRefTargets();
  jvm.clearJournal();
  qvsub_log_clear();
  if (refuseGlobal) jvm.inject(fakejni::Fault("NewGlobalRef").times(1));
  int startResult = -1;
  FUZZ_CHECK(qvsub_fire_thread_sequence(unit.ops[flag ? 1 : 0], QVSUB_NEW_THREAD, &startResult) ==
                 QVSUB_OK,
             "thread functions not registered");
  jvm.clearFaults();

  const std::vector<std::string> journal = jvm.journal();
  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(fuzz::logMessages() == expectedDriveLines(unit, bound, refuseGlobal),
             fuzz::joined(fuzz::logTexts()));
  FUZZ_CHECK(jvm.globalRefTargets() == globalsBefore, fuzz::joined(jvm.globalRefTargets()));
  FUZZ_CHECK(jvm.threadsEndedAttached() == 0, "the engine thread ended attached");
  if (isCapture(unit)) {
    FUZZ_CHECK(startResult == (bound && !refuseGlobal ? 0 : 2), std::to_string(startResult));
  }
  if (!bound) {
    FUZZ_CHECK(journal.empty(), "an unbound unit called JNI: " + fuzz::joined(journal));
    return;
  }
  const std::vector<std::string> constructed = jvm.journalMatching({"NewObject"});
  // The constructor's arguments as the fake VM journals them (a wrong
  // method ID would be its violation).
  const std::string constructor = std::string("NewObject(") + unit.cls + ", <init>" +
                                  (isCapture(unit) ? ""
                                   : flag          ? ", true"
                                                   : ", false") +
                                  ")";
  FUZZ_CHECK(constructed == std::vector<std::string>{constructor},
             fuzz::joined(constructed) + " instead of " + constructor);
  FUZZ_CHECK(jvm.journalMatching({"DeleteGlobalRef"}).size() == (refuseGlobal ? 0u : 1u),
             fuzz::joined(journal));
}

// The units keep what they bound for the life of the process, and a load
// whose FindClass of a thread class fails leaves a unit as it was. A process
// loads the library once (the units' class references keep its class loader,
// so it is never unloaded); each input here starts, as such a process does,
// from units that hold nothing: a binder that finds a thread class without
// its methods leaves its unit unbound.
void unbindUnits() {
  fakejni::FakeJvm bare;
  bare.defineClass(fuzz::kRecordThreadClass);
  bare.defineClass(fuzz::kPlayThreadClass);
  AudioCaptureUnit_JNI_OnLoad(bare.env(), nullptr);
  AudioPlayUnit_JNI_OnLoad(bare.env(), nullptr);
}

// The engine calls the units through the thread functions an instance
// registered; the substitute keeps the latest registrations (and every
// instance) until its full reset. So one instance, made and released at once,
// registers them for all inputs up to the next reset, and an input makes no
// memory it keeps.
void registerThreadFunctions(fakejni::FakeJvm& jvm) {
  if (qvsub_instance_handle(1) != nullptr) return;
  jobject proxy = jvm.newObject(fuzz::kProxyClass);
  Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1createSdkIns(jvm.env(), proxy);
  Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1releaseSdkIns(jvm.env(), proxy);
  jvm.dropLocalRefs();
}

// `choice` picks the playback flag and the unit, if any, whose start has
// its NewGlobalRef refused.
void driveUnits(fakejni::FakeJvm& jvm, const fuzz::SdkShape& shape, uint8_t choice) {
  registerThreadFunctions(jvm);
  for (size_t u = 0; u < std::size(kUnits); ++u) {
    driveUnit(jvm, shape, kUnits[u], (choice & 1) != 0, ((choice >> 1) & 3) == u + 1);
  }
}

void checkUnload(fakejni::FakeJvm& jvm, const fuzz::SdkShape& shape) {
  qvsub_journal_clear();
  JNI_OnUnload(jvm.vm(), nullptr);
  FUZZ_CHECK(jvm.globalRefTargets() == threadClassGlobals(shape),
             fuzz::joined(jvm.globalRefTargets()));
  FUZZ_CHECK(fuzz::engineJournal() == std::vector<std::string>{"qvmobile::DeInitAecmEnv()"},
             fuzz::joined(fuzz::engineJournal()));
  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  fuzz::InputScope scope;
  unbindUnits();
  fakejni::FakeJvm jvm;

  const bool getEnvFails = input.ConsumeIntegral<uint8_t>() == 0xFF;
  fuzz::SdkShape shape;
  for (const auto* items : {&fuzz::registryLookups(), &fuzz::threadUnitLookups()}) {
    for (const JavaItem& item : *items) {
      const Presence presence = presenceOf(input.ConsumeIntegral<uint8_t>());
      if (presence == Presence::kMissing) shape.missing.insert(fuzz::itemKey(item));
      if (presence == Presence::kRetyped && item.kind != Kind::kClass) {
        shape.retyped.insert(fuzz::itemKey(item));
      }
    }
  }
  fuzz::defineSdk(jvm, shape);
  if (getEnvFails) jvm.failGetEnv(input.ConsumeBool() ? JNI_EVERSION : JNI_EDETACHED);
  jvm.clearJournal();

  const JavaItem* firstMissing = nullptr;
  for (const JavaItem& item : fuzz::registryLookups()) {
    if (!found(shape, item)) {
      firstMissing = &item;
      break;
    }
  }

  const jint result = JNI_OnLoad(jvm.vm(), nullptr);
  const std::vector<std::string> journal = jvm.journal();
  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(fuzz::allLinesAreErrors(), fuzz::joined(fuzz::logTexts()));

  if (getEnvFails) {
    FUZZ_CHECK(result == JNI_ERR, std::to_string(result));
    FUZZ_CHECK(journal == std::vector<std::string>{"GetEnv(JNI_VERSION_1_4)"},
               fuzz::joined(journal));
    FUZZ_CHECK(fuzz::logTexts().empty(), fuzz::joined(fuzz::logTexts()));
    return 0;
  }

  const jint expected = firstMissing != nullptr ? firstMissing->loadFailure : JNI_VERSION_1_4;
  FUZZ_CHECK(result == expected,
             std::to_string(result) + " instead of " + std::to_string(expected));

  std::vector<std::string> expectedLog;
  if (firstMissing != nullptr && firstMissing->loggedLine != 0) {
    expectedLog.push_back(fuzz::expectedLogText(fuzz::kProxySource, firstMissing->loggedLine,
                                                firstMissing->loggedMessage));
  }
  FUZZ_CHECK(fuzz::logTexts() == expectedLog, fuzz::joined(fuzz::logTexts()));

  FUZZ_CHECK(jvm.globalRefTargets() == expectedGlobals(shape, firstMissing),
             fuzz::joined(jvm.globalRefTargets()));

  if (firstMissing == nullptr) {
    FUZZ_CHECK(!jvm.pendingException().has_value(), *jvm.pendingException());
    FUZZ_CHECK(jvm.liveLocalRefs() == 0, std::to_string(jvm.liveLocalRefs()));
    driveUnits(jvm, shape, input.ConsumeIntegral<uint8_t>());
    checkUnload(jvm, shape);
    return 0;
  }

  FUZZ_CHECK(!journal.empty() && journal.back() == lookupEntry(*firstMissing),
             "last call: " + (journal.empty() ? std::string("none") : journal.back()));
  FUZZ_CHECK(jvm.pendingException().has_value(), "the failed lookup's exception was cleared");
  const size_t ownClassRef = firstMissing->kind == Kind::kClass ? 0 : 1;
  FUZZ_CHECK(jvm.liveLocalRefs() == ownClassRef, std::to_string(jvm.liveLocalRefs()));
  jvm.clearException();
  return 0;
}
