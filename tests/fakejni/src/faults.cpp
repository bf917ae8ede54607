/*
 * Decides which JNI calls fail on demand, and on which occurrence. A Fault is checked against the
 * failable names as it is built. takeFault then walks the registered faults in order and returns
 * the first whose subject matches and whose skip and count window is open.
 */
#include <stdexcept>

#include "state.h"

namespace fakejni {

namespace {
// Calls that can be made to fail, and the status a failing GetEnv returns by default.
const char* const kFailableCalls[] = {
    "GetEnv",
    "AttachCurrentThread",
    "AttachCurrentThreadAsDaemon",
    "FindClass",
    "GetFieldID",
    "GetStaticFieldID",
    "GetMethodID",
    "GetStaticMethodID",
    "GetByteArrayElements",
    "GetShortArrayElements",
    "GetIntArrayElements",
    "GetStringUTFChars",
    "NewByteArray",
    "NewShortArray",
    "NewIntArray",
    "NewObjectArray",
    "NewObject",
    "NewGlobalRef",
    "NewStringUTF",
};

bool isFailable(const std::string& call) {
  for (const char* c : kFailableCalls) {
    if (call == c) return true;
  }
  return false;
}
}  // namespace

Fault::Fault(std::string call_name, std::string subject_text)
    : call(std::move(call_name)), subject(std::move(subject_text)) {
  if (!isFailable(call)) throw std::invalid_argument("fakejni: cannot fail " + call);
  if (call == "GetEnv") status = JNI_EDETACHED;
}

namespace detail {
namespace {

// "cls.member" matches "cls.member (I)V": a subject without signature covers all.
bool subjectMatches(const std::string& wanted, const std::string& actual) {
  if (wanted.empty() || wanted == actual) return true;
  // The space must follow the match: "A.f" takes "A.f (I)V" but not "A.fg (I)V".
  return actual.size() > wanted.size() && actual.compare(0, wanted.size(), wanted) == 0 &&
         actual[wanted.size()] == ' ';
}

}  // namespace

const Fault* Impl::takeFault(const char* call, const std::string& subject) {
  for (FaultState& f : faults) {
    if (f.fault.call != call || !subjectMatches(f.fault.subject, subject)) continue;
    // Matching calls count even when they pass: with skip 1 and count 2, indexes 1 and 2 fail
    // while 0 and 3 pass. A negative count leaves the window open for good.
    const int index = f.seen++;
    if (index < f.fault.skip) continue;
    if (f.fault.count >= 0 && index >= f.fault.skip + f.fault.count) continue;
    return &f.fault;
  }
  return nullptr;
}

}  // namespace detail
}  // namespace fakejni
