// LockFreeEnv: each function reads and writes the model without a lock. The
// model's own atomics give only what a VM gives: a global reference slot is
// claimed and given back with acquire and release, a field ID is resolved
// once (acquire and release, as a VM resolves a member), and a test-made
// value is fixed before the threads start. Everything a reference or an ID
// stands for is plain memory, for TSan to check every use against.
#include "fakejni/lock_free_env.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <unordered_set>

#include "state.h"

namespace fakejni {
namespace {

enum class Kind { kClass, kObject, kIntArray };

struct Entity {
  explicit Entity(Kind k) : kind(k) {}
  Kind kind;
};

struct Object : Entity {
  explicit Object(std::size_t fields) : Entity(Kind::kObject), slots(fields, jvalue{}) {}
  std::vector<jvalue> slots;  // one per field of the class, in declaration order
};

struct IntArray : Entity {
  // One element more than the array holds, so that even an empty array has
  // elements to hand out.
  explicit IntArray(const std::vector<jint>& values)
      : Entity(Kind::kIntArray), length(static_cast<jsize>(values.size())), storage(values) {
    storage.push_back(0);
  }
  jsize length;
  std::vector<jint> storage;
};

// A global reference. Its handle carries the slot and the generation it was
// made in; an odd generation is live, and Delete makes it even again.
struct GlobalSlot {
  std::atomic<std::uint32_t> generation{0};
  Entity* target = nullptr;  // plain: written by New and Delete, read by every use
};

static_assert(sizeof(std::uintptr_t) >= 8, "global handles need 64-bit pointers");
constexpr unsigned kSlotBits = 6;
static_assert(LockFreeEnv::kMaxGlobalRefs == 1 << kSlotBits, "slot bits");

jobject globalHandle(unsigned index, std::uint32_t generation) {
  const std::uintptr_t bits = (std::uintptr_t{generation} << (kSlotBits + 1)) | (index << 1) | 1;
  return reinterpret_cast<jobject>(bits);
}

struct FieldRecord {
  std::string name;
  std::string signature;
  bool isStatic;
  int declaredSlot;
  std::atomic<int> resolution{0};  // 0 never looked up, 1 being resolved, 2 resolved
  int slot = -1;                   // plain: written when resolved, read by every access
};

enum Problem {
  kDeletedRef,
  kUnknownRef,
  kNoSuchField,
  kWrongFieldId,
  kWrongElements,
  kNoFreeSlot,
  kProblemCount
};

constexpr const char* kProblemText[kProblemCount] = {
    "a deleted global reference",
    "not a reference of this env",
    "no such field (NoSuchFieldError left pending)",
    "a field ID that is null, of another kind, or not resolved",
    "elements not handed out for this array",
    "no free global reference slot",
};

// An exception left pending by a failed lookup, per thread (one env at a time).
thread_local bool tExceptionPending = false;

}  // namespace

struct LockFreeEnv::Impl {
  struct Box {
    JNIEnv env;
    Impl* impl;
  };

  Box box{};
  Entity classEntity{Kind::kClass};
  std::deque<FieldRecord> fields;
  std::deque<Object> objects;
  std::deque<IntArray> arrays;
  std::unordered_set<const Entity*> made;  // fixed once the threads start
  std::array<GlobalSlot, kMaxGlobalRefs> globals;
  std::atomic<int> lookups{0};
  std::array<std::atomic<int>, kProblemCount> counts{};
  std::array<std::atomic<const char*>, kProblemCount> firstFunction{};

  static Impl& of(JNIEnv* env) { return *reinterpret_cast<Box*>(env)->impl; }

  void report(Problem problem, const char* function) {
    const char* none = nullptr;
    firstFunction[problem].compare_exchange_strong(none, function, std::memory_order_relaxed);
    counts[problem].fetch_add(1, std::memory_order_relaxed);
  }

  Entity* deref(jobject handle, const char* function) {
    const auto bits = reinterpret_cast<std::uintptr_t>(handle);
    if ((bits & 1) != 0) {
      GlobalSlot& slot = globals[(bits >> 1) & (kMaxGlobalRefs - 1)];
      Entity* target = slot.target;
      if (slot.generation.load(std::memory_order_relaxed) != (bits >> (kSlotBits + 1))) {
        report(kDeletedRef, function);
        return nullptr;
      }
      return target;
    }
    auto* entity = reinterpret_cast<Entity*>(handle);
    if (made.count(entity) == 0) {
      report(kUnknownRef, function);
      return nullptr;
    }
    return entity;
  }

  template <typename T>
  T* as(jobject handle, Kind kind, const char* function) {
    Entity* entity = deref(handle, function);
    if (entity == nullptr) return nullptr;
    if (entity->kind != kind) {
      report(kUnknownRef, function);
      return nullptr;
    }
    return static_cast<T*>(entity);
  }

  FieldRecord* named(const char* name) {
    for (FieldRecord& field : fields) {
      if (field.name == name) return &field;
    }
    return nullptr;
  }

  jfieldID lookUp(jclass cls, const char* name, const char* signature, bool isStatic,
                  const char* function) {
    lookups.fetch_add(1, std::memory_order_relaxed);
    if (as<Entity>(cls, Kind::kClass, function) == nullptr) return nullptr;
    for (FieldRecord& field : fields) {
      if (field.name == name && field.signature == signature && field.isStatic == isStatic) {
        resolve(field);
        return reinterpret_cast<jfieldID>(&field);
      }
    }
    report(kNoSuchField, function);
    tExceptionPending = true;
    return nullptr;
  }

  static void resolve(FieldRecord& field) {
    if (field.resolution.load(std::memory_order_acquire) == 2) return;
    int unresolved = 0;
    if (field.resolution.compare_exchange_strong(unresolved, 1, std::memory_order_acquire)) {
      field.slot = field.declaredSlot;
      field.resolution.store(2, std::memory_order_release);
      return;
    }
    while (field.resolution.load(std::memory_order_acquire) != 2) std::this_thread::yield();
  }

  // The value slot that `id` names in `object`, or null after a report.
  jvalue* slotOf(jobject object, jfieldID id, char type, const char* function) {
    Object* target = as<Object>(object, Kind::kObject, function);
    if (target == nullptr) return nullptr;
    for (FieldRecord& field : fields) {
      if (reinterpret_cast<jfieldID>(&field) != id) continue;
      const int slot = field.slot;
      if (field.isStatic || field.signature[0] != type || slot < 0 ||
          slot >= static_cast<int>(target->slots.size())) {
        break;
      }
      return &target->slots[slot];
    }
    report(kWrongFieldId, function);
    return nullptr;
  }
};

namespace {

using Impl = LockFreeEnv::Impl;

jclass JNICALL getObjectClass(JNIEnv* env, jobject object) {
  Impl& impl = Impl::of(env);
  if (impl.as<Object>(object, Kind::kObject, "GetObjectClass") == nullptr) return nullptr;
  return reinterpret_cast<jclass>(&impl.classEntity);
}

jfieldID JNICALL getFieldID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  return Impl::of(env).lookUp(cls, name, signature, false, "GetFieldID");
}

jfieldID JNICALL getStaticFieldID(JNIEnv* env, jclass cls, const char* name,
                                  const char* signature) {
  return Impl::of(env).lookUp(cls, name, signature, true, "GetStaticFieldID");
}

jobject JNICALL getObjectField(JNIEnv* env, jobject object, jfieldID id) {
  const char type = '[';  // the arrays are the only objects held in fields here
  jvalue* slot = Impl::of(env).slotOf(object, id, type, "GetObjectField");
  return slot != nullptr ? slot->l : nullptr;
}

jint JNICALL getIntField(JNIEnv* env, jobject object, jfieldID id) {
  jvalue* slot = Impl::of(env).slotOf(object, id, 'I', "GetIntField");
  return slot != nullptr ? slot->i : 0;
}

jlong JNICALL getLongField(JNIEnv* env, jobject object, jfieldID id) {
  jvalue* slot = Impl::of(env).slotOf(object, id, 'J', "GetLongField");
  return slot != nullptr ? slot->j : 0;
}

jsize JNICALL getArrayLength(JNIEnv* env, jarray array) {
  IntArray* target = Impl::of(env).as<IntArray>(array, Kind::kIntArray, "GetArrayLength");
  return target != nullptr ? target->length : 0;
}

jint* JNICALL getIntArrayElements(JNIEnv* env, jintArray array, jboolean* isCopy) {
  IntArray* target = Impl::of(env).as<IntArray>(array, Kind::kIntArray, "GetIntArrayElements");
  if (target == nullptr) return nullptr;
  if (isCopy != nullptr) *isCopy = JNI_FALSE;
  return target->storage.data();
}

void JNICALL releaseIntArrayElements(JNIEnv* env, jintArray array, jint* elements, jint) {
  Impl& impl = Impl::of(env);
  IntArray* target = impl.as<IntArray>(array, Kind::kIntArray, "ReleaseIntArrayElements");
  if (target != nullptr && elements != target->storage.data()) {
    impl.report(kWrongElements, "ReleaseIntArrayElements");
  }
}

jobject JNICALL newGlobalRef(JNIEnv* env, jobject object) {
  Impl& impl = Impl::of(env);
  if (object == nullptr) return nullptr;
  Entity* target = impl.deref(object, "NewGlobalRef");
  if (target == nullptr) return nullptr;
  for (unsigned index = 0; index < impl.globals.size(); ++index) {
    GlobalSlot& slot = impl.globals[index];
    std::uint32_t generation = slot.generation.load(std::memory_order_relaxed);
    if (generation % 2 == 0 &&
        slot.generation.compare_exchange_strong(
            generation, generation + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      slot.target = target;
      return globalHandle(index, generation + 1);
    }
  }
  impl.report(kNoFreeSlot, "NewGlobalRef");
  return nullptr;
}

void JNICALL deleteGlobalRef(JNIEnv* env, jobject handle) {
  if (handle == nullptr) return;  // allowed
  Impl& impl = Impl::of(env);
  const auto bits = reinterpret_cast<std::uintptr_t>(handle);
  if ((bits & 1) == 0) {
    impl.report(kUnknownRef, "DeleteGlobalRef");
    return;
  }
  GlobalSlot& slot = impl.globals[(bits >> 1) & (LockFreeEnv::kMaxGlobalRefs - 1)];
  std::uint32_t generation = static_cast<std::uint32_t>(bits >> (kSlotBits + 1));
  if (slot.generation.load(std::memory_order_relaxed) != generation) {
    impl.report(kDeletedRef, "DeleteGlobalRef");
    return;
  }
  slot.target = nullptr;
  if (!slot.generation.compare_exchange_strong(
          generation, generation + 1, std::memory_order_release, std::memory_order_relaxed)) {
    impl.report(kDeletedRef, "DeleteGlobalRef");
  }
}

jboolean JNICALL exceptionCheck(JNIEnv*) { return tExceptionPending ? JNI_TRUE : JNI_FALSE; }

void JNICALL exceptionClear(JNIEnv*) { tExceptionPending = false; }

const detail::EnvTable& table() {
  static const detail::EnvTable functions = [] {
    detail::EnvTable t;
    detail::fillEnvTraps(t);
    t.GetObjectClass = getObjectClass;
    t.GetFieldID = getFieldID;
    t.GetStaticFieldID = getStaticFieldID;
    t.GetObjectField = getObjectField;
    t.GetIntField = getIntField;
    t.GetLongField = getLongField;
    t.GetArrayLength = getArrayLength;
    t.GetIntArrayElements = getIntArrayElements;
    t.ReleaseIntArrayElements = releaseIntArrayElements;
    t.NewGlobalRef = newGlobalRef;
    t.DeleteGlobalRef = deleteGlobalRef;
    t.ExceptionCheck = exceptionCheck;
    t.ExceptionClear = exceptionClear;
    return t;
  }();
  return functions;
}

}  // namespace

LockFreeEnv::LockFreeEnv(const std::vector<Field>& fields) : impl_(new Impl) {
  impl_->box.env.functions = &table();
  impl_->box.impl = impl_.get();
  impl_->made.insert(&impl_->classEntity);
  for (const Field& field : fields) {
    FieldRecord& record = impl_->fields.emplace_back();
    record.name = field.name;
    record.signature = field.signature;
    record.isStatic = field.isStatic;
    record.declaredSlot = static_cast<int>(impl_->fields.size()) - 1;
  }
  tExceptionPending = false;
}

LockFreeEnv::~LockFreeEnv() = default;

JNIEnv* LockFreeEnv::env() { return &impl_->box.env; }

jobject LockFreeEnv::newObject() {
  Object& object = impl_->objects.emplace_back(impl_->fields.size());
  impl_->made.insert(&object);
  return reinterpret_cast<jobject>(static_cast<Entity*>(&object));
}

jintArray LockFreeEnv::newIntArray(const std::vector<jint>& values) {
  IntArray& array = impl_->arrays.emplace_back(values);
  impl_->made.insert(&array);
  return reinterpret_cast<jintArray>(static_cast<Entity*>(&array));
}

namespace {

jvalue& testSlot(Impl& impl, jobject object, const char* name) {
  Entity* entity = reinterpret_cast<Entity*>(object);
  FieldRecord* field = impl.named(name);
  if (field == nullptr || impl.made.count(entity) == 0 || entity->kind != Kind::kObject) {
    std::fprintf(stderr, "LockFreeEnv: no object field %s\n", name);
    std::abort();
  }
  return static_cast<Object*>(entity)->slots[field->declaredSlot];
}

}  // namespace

void LockFreeEnv::setIntField(jobject object, const char* name, jint value) {
  testSlot(*impl_, object, name).i = value;
}

void LockFreeEnv::setLongField(jobject object, const char* name, jlong value) {
  testSlot(*impl_, object, name).j = value;
}

void LockFreeEnv::setObjectField(jobject object, const char* name, jobject value) {
  testSlot(*impl_, object, name).l = value;
}

std::vector<jint> LockFreeEnv::intArray(jintArray array) const {
  const auto* target = static_cast<const IntArray*>(reinterpret_cast<Entity*>(array));
  return std::vector<jint>(target->storage.begin(), target->storage.begin() + target->length);
}

std::vector<std::string> LockFreeEnv::violations() const {
  std::vector<std::string> texts;
  for (int problem = 0; problem < kProblemCount; ++problem) {
    const int count = impl_->counts[problem].load();
    if (count == 0) continue;
    std::string text =
        std::string(impl_->firstFunction[problem].load()) + ": " + kProblemText[problem];
    if (count > 1) text += " (" + std::to_string(count) + " times)";
    texts.push_back(text);
  }
  return texts;
}

int LockFreeEnv::liveGlobalRefs() const {
  int live = 0;
  for (const GlobalSlot& slot : impl_->globals) live += slot.generation.load() % 2;
  return live;
}

int LockFreeEnv::fieldLookups() const { return impl_->lookups.load(); }

}  // namespace fakejni
