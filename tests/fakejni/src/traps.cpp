// Every JNIEnv slot starts as a trap that names itself and aborts, so native
// code that reaches a function the fake does not model fails loudly.
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "state.h"

namespace fakejni::detail {
namespace {

using AnyFunction = void (*)();
constexpr std::size_t kSlots = sizeof(EnvTable) / sizeof(AnyFunction);
static_assert(sizeof(EnvTable) % sizeof(AnyFunction) == 0, "JNIEnv table is not all pointers");

// Slot names common to the JDK's and Android's headers; a slot missing here
// (one only a newer header has) is reported by number.
// clang-format off
#define FAKEJNI_TYPED(X, P, S)                                                         \
  X(P##Object##S) X(P##Boolean##S) X(P##Byte##S) X(P##Char##S) X(P##Short##S)          \
  X(P##Int##S) X(P##Long##S) X(P##Float##S) X(P##Double##S)
#define FAKEJNI_PRIMITIVE(X, P, S)                                                     \
  X(P##Boolean##S) X(P##Byte##S) X(P##Char##S) X(P##Short##S) X(P##Int##S)             \
  X(P##Long##S) X(P##Float##S) X(P##Double##S)
#define FAKEJNI_CALLS(X, P)                                                            \
  FAKEJNI_TYPED(X, P, Method) FAKEJNI_TYPED(X, P, MethodV) FAKEJNI_TYPED(X, P, MethodA) \
  X(P##Void##Method) X(P##Void##MethodV) X(P##Void##MethodA)
#define FAKEJNI_ENV_SLOTS(X)                                                           \
  X(GetVersion) X(DefineClass) X(FindClass) X(FromReflectedMethod)                     \
  X(FromReflectedField) X(ToReflectedMethod) X(GetSuperclass) X(IsAssignableFrom)      \
  X(ToReflectedField) X(Throw) X(ThrowNew) X(ExceptionOccurred) X(ExceptionDescribe)   \
  X(ExceptionClear) X(FatalError) X(PushLocalFrame) X(PopLocalFrame) X(NewGlobalRef)   \
  X(DeleteGlobalRef) X(DeleteLocalRef) X(IsSameObject) X(NewLocalRef)                  \
  X(EnsureLocalCapacity) X(AllocObject) X(NewObject) X(NewObjectV) X(NewObjectA)       \
  X(GetObjectClass) X(IsInstanceOf) X(GetMethodID)                                     \
  FAKEJNI_CALLS(X, Call) FAKEJNI_CALLS(X, CallNonvirtual)                              \
  X(GetFieldID) FAKEJNI_TYPED(X, Get, Field) FAKEJNI_TYPED(X, Set, Field)              \
  X(GetStaticMethodID) FAKEJNI_CALLS(X, CallStatic)                                    \
  X(GetStaticFieldID) FAKEJNI_TYPED(X, GetStatic, Field)                               \
  FAKEJNI_TYPED(X, SetStatic, Field)                                                   \
  X(NewString) X(GetStringLength) X(GetStringChars) X(ReleaseStringChars)              \
  X(NewStringUTF) X(GetStringUTFLength) X(GetStringUTFChars) X(ReleaseStringUTFChars)  \
  X(GetArrayLength) X(NewObjectArray) X(GetObjectArrayElement)                         \
  X(SetObjectArrayElement) FAKEJNI_PRIMITIVE(X, New, Array)                            \
  FAKEJNI_PRIMITIVE(X, Get, ArrayElements) FAKEJNI_PRIMITIVE(X, Release, ArrayElements) \
  FAKEJNI_PRIMITIVE(X, Get, ArrayRegion) FAKEJNI_PRIMITIVE(X, Set, ArrayRegion)        \
  X(RegisterNatives) X(UnregisterNatives) X(MonitorEnter) X(MonitorExit) X(GetJavaVM)  \
  X(GetStringRegion) X(GetStringUTFRegion) X(GetPrimitiveArrayCritical)                \
  X(ReleasePrimitiveArrayCritical) X(GetStringCritical) X(ReleaseStringCritical)       \
  X(NewWeakGlobalRef) X(DeleteWeakGlobalRef) X(ExceptionCheck) X(NewDirectByteBuffer)  \
  X(GetDirectBufferAddress) X(GetDirectBufferCapacity) X(GetObjectRefType)
// clang-format on

const std::array<const char*, kSlots>& slotNames() {
  static const std::array<const char*, kSlots> names = [] {
    std::array<const char*, kSlots> n{};
#define FAKEJNI_NAME_SLOT(name) n[offsetof(EnvTable, name) / sizeof(AnyFunction)] = #name;
    FAKEJNI_ENV_SLOTS(FAKEJNI_NAME_SLOT)
#undef FAKEJNI_NAME_SLOT
    return n;
  }();
  return names;
}

}  // namespace

bool isEnvFunctionName(const std::string& name) {
  for (const char* slot : slotNames()) {
    if (slot != nullptr && name == slot) return true;
  }
  return false;
}

namespace {

[[noreturn]] void reportTrap(std::size_t slot) {
  const char* name = slotNames()[slot];
  std::fprintf(stderr, "fakejni: unexpected JNI call JNIEnv->%s (function table slot %zu)\n",
               name ? name : "?", slot);
  std::fflush(stderr);
  std::abort();
}

// Called through a pointer of the slot's own type; it reads no argument.
template <std::size_t kSlot>
void trap() {
  reportTrap(kSlot);
}

template <std::size_t... kSlot>
void fillWithTraps(EnvTable& table, std::index_sequence<kSlot...>) {
  const AnyFunction traps[] = {&trap<kSlot>...};
  std::memcpy(static_cast<void*>(&table), traps, sizeof traps);
}

}  // namespace

void fillEnvTraps(EnvTable& table) {
  fillWithTraps(table, std::make_index_sequence<kSlots>());
  table.reserved0 = nullptr;
  table.reserved1 = nullptr;
  table.reserved2 = nullptr;
  table.reserved3 = nullptr;
}

}  // namespace fakejni::detail
