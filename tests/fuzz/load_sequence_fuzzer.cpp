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
//    their two classes are still referenced.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fakejni/fakejni.h"
#include "fuzz_support.h"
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
