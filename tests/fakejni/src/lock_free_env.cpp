// LockFreeEnv: each function reads and writes the model without a lock. The
// model's own atomics give only what a VM gives: a global reference slot is
// claimed and given back with acquire and release, a field or method ID is
// resolved once (acquire and release, as a VM resolves a member), a Java
// thread's stop is released to the joins it ends, and a test-made value is
// fixed before the threads start. Everything a reference or an ID stands for
// is plain memory, for TSan to check every use against.
#include "fakejni/lock_free_env.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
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

// The tag stands in for a run-time type: Entity has no virtual functions, so as() compares the
// kind before it casts down.
enum class Kind { kClass, kObject, kIntArray };

// The common base of whatever a reference can stand for. A local reference is the address of this
// base part, so code that makes or reads a handle must convert through Entity first.
struct Entity {
  explicit Entity(Kind k) : kind(k) {}
  Kind kind;
};

// A class and its statics. Objects hold it as const, hence the mutable counters, which any thread
// may raise through an object of the class.
struct ClassRecord : Entity {
  ClassRecord() : Entity(Kind::kClass) {}
  std::string name;
  const ClassRecord* super = nullptr;  // java/lang/Thread for a thread class
  int instanceFields = 0;
  std::vector<jvalue> statics;  // one per static field, in declaration order
  // Of a thread class, every thread.
  mutable std::atomic<int> constructed{0};
  mutable std::atomic<int> constructedWithTrue{0};
  mutable std::atomic<int> started{0};
  mutable std::atomic<int> stopped{0};
  mutable std::atomic<int> joined{0};

  // True for the class itself as well as for its superclasses; the walk ends at a class whose
  // super is null.
  bool is(const ClassRecord* other) const {
    for (const ClassRecord* c = this; c != nullptr; c = c->super) {
      if (c == other) return true;
    }
    return false;
  }
};

// An object. Made by the test before the threads start, or by NewObject and
// Thread.currentThread() on any thread, from a pool that never moves.
struct Object : Entity {
  Object() : Entity(Kind::kObject) {}
  const ClassRecord* cls = nullptr;  // plain: written when made, read at every use
  std::vector<jvalue> slots;         // one per instance field of the class
  jlong id = 0;                      // Thread.getId(): unique among the env's objects
  // A Java thread. The flag is fixed when it is made.
  bool flag = false;
  // Set by the first start(). A join looks at it first and returns at once for a thread that was
  // not started.
  std::atomic<bool> started{false};
  std::atomic<bool> stopAsked{false};  // it ends: released to the joins
};

struct IntArray : Entity {
  // One element more than the array holds, so that even an empty array has
  // elements to hand out.
  explicit IntArray(const std::vector<jint>& values)
      : Entity(Kind::kIntArray), length(static_cast<jsize>(values.size())), storage(values) {
    storage.push_back(0);
  }
  // The size Java sees. For an empty array it is 0 while storage has one element, so data() still
  // gives a pointer to real memory.
  jsize length;
  std::vector<jint> storage;
};

// A global reference. Its handle carries the slot and the generation it was
// made in; an odd generation is live, and Delete makes it even again.
struct GlobalSlot {
  // A slot goes 0, 1, 2, 3 and so on: free, live, free, live. A handle made at generation 1 no
  // longer matches once the slot is at 2 or 3, so a stale handle is told apart from a newer one in
  // the same slot.
  std::atomic<std::uint32_t> generation{0};
  Entity* target = nullptr;  // plain: written by New and Delete, read by every use
};

// A handle needs 32 bits of generation, 6 of slot index and 1 tag bit, 39 in all.
static_assert(sizeof(std::uintptr_t) >= 8, "global handles need 64-bit pointers");
constexpr unsigned kSlotBits = 6;
// The slot index is taken out of a handle with the mask kMaxGlobalRefs - 1, which works only for a
// power of two that fits kSlotBits.
static_assert(LockFreeEnv::kMaxGlobalRefs == 1 << kSlotBits, "slot bits");

// The low bit marks a global handle; entity addresses are aligned and have it clear. Slot 3 at
// generation 1 gives 1 << 7 | 3 << 1 | 1 = 135; reading back, 135 >> 1 & 63 is 3 and 135 >> 7 is
// 1.
jobject globalHandle(unsigned index, std::uint32_t generation) {
  const std::uintptr_t bits = (std::uintptr_t{generation} << (kSlotBits + 1)) | (index << 1) | 1;
  return reinterpret_cast<jobject>(bits);
}

// A member is resolved once, by whichever thread looks it up first.
struct Member {
  std::atomic<int> resolution{0};  // 0 never looked up, 1 being resolved, 2 resolved

  template <typename Write>
  void resolve(Write write) {
    // The acquire pairs with the release store of 2, so a thread that takes this short way also
    // sees the plain value that write() stored.
    if (resolution.load(std::memory_order_acquire) == 2) return;
    int unresolved = 0;
    // One thread moves 0 to 1 and does the write. The others fail here and wait below for 2, so a
    // lookup does not return an ID before its record is filled in. write() must not resolve the
    // same member again, as it would wait for itself.
    if (resolution.compare_exchange_strong(unresolved, 1, std::memory_order_acquire)) {
      write();
      resolution.store(2, std::memory_order_release);
      return;
    }
    while (resolution.load(std::memory_order_acquire) != 2) std::this_thread::yield();
  }
};

struct FieldRecord : Member {
  const ClassRecord* owner;
  std::string name;
  std::string signature;
  bool isStatic;
  // Known from the declaration on, while slot stays -1 until a lookup copies this value into it.
  // That keeps an access through an ID that was not looked up detectable.
  int declaredSlot;  // among the class's instance or static fields
  int slot = -1;     // plain: written when resolved, read by every access
};

// What a method does when called.
enum class Behaviour {
  kUnresolved,
  kNothing,  // a test-declared method
  kInit,
  kStart,
  kStop,
  kJoin,
  kCurrentThread,
  kGetId
};

// Works as FieldRecord does: declared is set up front, and behaviour takes its value only when the
// method is looked up. An ID used without a lookup is then found with kUnresolved.
struct MethodRecord : Member {
  const ClassRecord* owner;
  std::string name;
  std::string signature;
  bool isStatic;
  Behaviour declared;
  Behaviour behaviour = Behaviour::kUnresolved;  // plain: written when resolved, read by every call
  std::atomic<int> calls{0};

  // The character after the closing parenthesis: 'V' for "(Z)V", 'L' for "()Ljava/lang/Thread;".
  // Only the first character of an object type is compared.
  char returnType() const { return signature[signature.find(')') + 1]; }
};

// The values index counts, firstFunction and kProblemText alike, so a new problem needs its text
// at the same position there, and kProblemCount has to stay last.
enum Problem {
  kDeletedRef,
  kUnknownRef,
  kNoSuchField,
  kWrongFieldId,
  kNoSuchMethod,
  kWrongMethodId,
  kWrongElements,
  kNoFreeSlot,
  kNoFreeObject,
  kPendingAtCall,
  kNotAttached,
  kPendingAtDetach,
  kDetachedUnattached,
  kEndedAttached,
  kStartedTwice,
  kJoinNeverStopped,
  kProblemCount
};

// In the order of Problem. A missing entry would still compile and leave a null pointer at the
// end, which violations() would then append to a string.
constexpr const char* kProblemText[kProblemCount] = {
    "a deleted global reference",
    "not a reference of this env",
    "no such field (NoSuchFieldError left pending)",
    "a field ID that is null, of another kind, or not resolved",
    "no such method (NoSuchMethodError left pending)",
    "a method ID that is null, of another class or kind, or not resolved",
    "elements not handed out for this array",
    "no free global reference slot",
    "no room for another object",
    "a JNI call with an exception pending",
    "an env used on a thread that is not attached",
    "a detach with an exception pending",
    "a detach of a thread that is not attached",
    "a thread that ended attached",
    "start() of a Java thread started before (IllegalThreadStateException)",
    "join() of a Java thread that no stop ends (it would never return)",
};

// The calling thread as the VM knows it (one env at a time): trivially
// destructible, so that it is still there while thread-exit destructors run.
struct ThreadState {
  // Compared with the env's own address by attachedHere(); null means attached to none.
  const LockFreeEnv::Impl* attachedTo = nullptr;
  bool exceptionPending = false;
  // Set once the exit key has a value on this thread, so that later attachments do not set it
  // again.
  bool watched = false;
  bool exitSecondPass = false;
  Object* currentThread = nullptr;  // its java.lang.Thread, made when first asked
};
thread_local ThreadState tThread;

// A fresh state for the calling thread, which stays watched at its end.
void resetThreadState() {
  // Both exit marks outlive a detach: the key's value is set per thread, not per attachment, and
  // clearing exitSecondPass during thread exit would put the final check off by another pass. The
  // pending exception and the cached Thread object are dropped.
  ThreadState fresh;
  fresh.watched = tThread.watched;
  fresh.exitSecondPass = tThread.exitSecondPass;
  tThread = fresh;
}

template <typename T>
jobject handleOf(const T* entity) {
  // The step through Entity makes the address the one deref() expects. The const is cast away
  // because a jobject carries none.
  return reinterpret_cast<jobject>(const_cast<Entity*>(static_cast<const Entity*>(entity)));
}

// The env whose attached threads are watched as they end; null between envs.
std::atomic<LockFreeEnv::Impl*> gWatchingEnv{nullptr};

void watchThreadEnd();

}  // namespace

struct LockFreeEnv::Impl {
  // The JNIEnv has to be the first member: of() turns the JNIEnv pointer that JNI passes in back
  // into a pointer to this box. The same holds for the JavaVM in VmBox.
  struct Box {
    JNIEnv env;
    Impl* impl;
    bool checked;  // uses on a thread that is not attached are recorded
  };
  struct VmBox {
    JavaVM vm;
    Impl* impl;
  };

  // Both boxes lead to the same Impl and function table. This one is what env() gives the test,
  // with checked left false; attachedBox is what attaching and GetEnv give out.
  Box box{};
  Box attachedBox{};
  VmBox vmBox{};
  // Addresses of these records serve as class references, field IDs and method IDs. A deque keeps
  // its elements in place when it grows at the end; a vector would move them and leave handles
  // dangling.
  std::deque<ClassRecord> classes;
  std::deque<FieldRecord> fields;
  std::deque<MethodRecord> methods;
  // A fixed block, allocated up front, so that threads can take objects by index alone and
  // pooled() can tell by arithmetic whether an address lies in it.
  std::unique_ptr<Object[]> objects{new Object[kMaxObjects]};
  std::atomic<int> objectsMade{0};
  std::deque<IntArray> arrays;
  std::unordered_set<const Entity*> made;  // classes and arrays: fixed once the threads start
  std::array<GlobalSlot, kMaxGlobalRefs> globals;
  std::atomic<int> lookups{0};
  std::atomic<int> attachments{0};
  std::atomic<int> endedAttached{0};
  std::chrono::milliseconds joinPatience{std::chrono::seconds(30)};
  // One counter for each problem, with the name of the function that met it first kept beside it
  // in firstFunction.
  std::array<std::atomic<int>, kProblemCount> counts{};
  std::array<std::atomic<const char*>, kProblemCount> firstFunction{};

  static Impl& of(JNIEnv* env) { return *reinterpret_cast<Box*>(env)->impl; }
  static Impl& of(JavaVM* vm) { return *reinterpret_cast<VmBox*>(vm)->impl; }

  bool attachedHere() const { return tThread.attachedTo == this; }

  // Every env function but those JNI allows with an exception pending.
  static Impl& enter(JNIEnv* env, const char* function) {
    // A pending exception is recorded, but the call still goes on and gives its usual result; the
    // test learns of it from violations().
    Impl& impl = enterPending(env, function);
    if (tThread.exceptionPending) impl.report(kPendingAtCall, function);
    return impl;
  }

  // For the functions that may run while an exception is pending. Only the box that attaching
  // hands out is checked for its thread, so the test can use env() without attaching.
  static Impl& enterPending(JNIEnv* env, const char* function) {
    Impl& impl = of(env);
    if (reinterpret_cast<Box*>(env)->checked && !impl.attachedHere()) {
      impl.report(kNotAttached, function);
    }
    return impl;
  }

  void report(Problem problem, const char* function) {
    const char* none = nullptr;
    // The exchange succeeds only while the entry is null, so later reports leave the first name in
    // place. The pointer itself is stored, so callers must pass text that outlives the env, such
    // as a literal.
    firstFunction[problem].compare_exchange_strong(none, function, std::memory_order_relaxed);
    counts[problem].fetch_add(1, std::memory_order_relaxed);
  }

  // For failures that throw in Java. The flag belongs to the calling thread and stays until
  // ExceptionClear, a detach or a fresh attachment.
  void raise(Problem problem, const char* function) {
    report(problem, function);
    tThread.exceptionPending = true;
  }

  // The pool's object at `entity`, when one was made there.
  Object* pooled(const Entity* entity) {
    // Compared as integers, since the handle may be any value. The remainder test turns down
    // addresses inside an object, so only the start of an array element passes.
    const auto first = reinterpret_cast<std::uintptr_t>(objects.get());
    const auto at = reinterpret_cast<std::uintptr_t>(entity);
    if (at < first || (at - first) % sizeof(Object) != 0) return nullptr;
    const std::uintptr_t index = (at - first) / sizeof(Object);
    // make() counts on after the pool is full, so the total can pass kMaxObjects and has to be
    // capped before it bounds an index.
    const int madeSoFar = std::min(objectsMade.load(std::memory_order_relaxed), kMaxObjects);
    if (index >= static_cast<std::uintptr_t>(madeSoFar)) return nullptr;
    return &objects[index];
  }

  // Turns a reference into its entity, or reports and returns null. An odd handle is global and
  // goes through its slot; an even one must be a known class or array or an object of the pool. A
  // null handle is in none of these and is reported as unknown.
  Entity* deref(jobject handle, const char* function) {
    const auto bits = reinterpret_cast<std::uintptr_t>(handle);
    if ((bits & 1) != 0) {
      GlobalSlot& slot = globals[(bits >> 1) & (kMaxGlobalRefs - 1)];
      // The target is read even for a handle that turns out stale, and the relaxed load below adds
      // no ordering. A use that the code under test has not ordered against the New or Delete thus
      // stays a plain data race on target, which TSan can see.
      Entity* target = slot.target;
      if (slot.generation.load(std::memory_order_relaxed) != (bits >> (kSlotBits + 1))) {
        report(kDeletedRef, function);
        return nullptr;
      }
      return target;
    }
    auto* entity = reinterpret_cast<Entity*>(handle);
    // Searching the set without a lock is possible only because nothing is inserted once threads
    // run.
    if (made.count(entity) != 0) return entity;
    Object* object = pooled(entity);
    // An index is claimed before its object is filled in, so a null cls means that the object is
    // not ready to be used.
    if (object == nullptr || object->cls == nullptr) {
      report(kUnknownRef, function);
      return nullptr;
    }
    return object;
  }

  // The one way from a handle to a typed entity. It returns null only after a report, so callers
  // just return their own zero value.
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

  // An exact match of the whole name, with slashes as in "java/lang/Thread". Of two classes with
  // the same name the first added is found.
  ClassRecord* classNamed(const char* name) {
    for (ClassRecord& cls : classes) {
      if (cls.name == name) return &cls;
    }
    return nullptr;
  }

  ClassRecord& addClass(const char* name) {
    ClassRecord& cls = classes.emplace_back();
    cls.name = name;
    made.insert(&cls);
    return cls;
  }

  // Static and instance fields are numbered apart: a static, then two instance fields get slots 0,
  // 0 and 1. Fields must be added before objects of the class are made, because make() sizes their
  // slots from instanceFields.
  void addField(ClassRecord& cls, const LockFreeEnv::Field& field) {
    FieldRecord& record = fields.emplace_back();
    record.owner = &cls;
    record.name = field.name;
    record.signature = field.signature;
    record.isStatic = field.isStatic;
    if (field.isStatic) {
      record.declaredSlot = static_cast<int>(cls.statics.size());
      cls.statics.push_back(jvalue{});
    } else {
      record.declaredSlot = cls.instanceFields++;
    }
  }

  void addMethod(ClassRecord& cls, const char* name, const char* signature, bool isStatic,
                 Behaviour behaviour) {
    MethodRecord& record = methods.emplace_back();
    record.owner = &cls;
    record.name = name;
    record.signature = signature;
    record.isStatic = isStatic;
    record.declared = behaviour;
  }

  // A VM has java.lang.Thread.
  ClassRecord& addThreadClass() {
    ClassRecord& thread = addClass("java/lang/Thread");
    addMethod(thread, "currentThread", "()Ljava/lang/Thread;", true, Behaviour::kCurrentThread);
    addMethod(thread, "getId", "()J", false, Behaviour::kGetId);
    return thread;
  }

  // The link to the Thread class is what lets getId be looked up and called through a subclass.
  // Each method gets the behaviour that the call functions later switch on.
  void addJavaThreadClass(const ClassRecord& thread, const LockFreeEnv::ThreadClass& java) {
    ClassRecord& cls = addClass(java.name);
    cls.super = &thread;
    addMethod(cls, "<init>", java.initSignature, false, Behaviour::kInit);
    addMethod(cls, "start", "()V", false, Behaviour::kStart);
    addMethod(cls, java.stopName, "()V", false, Behaviour::kStop);
    addMethod(cls, "join", "()V", false, Behaviour::kJoin);
  }

  // Looks in this class only, not in its superclasses, and ignores the signature.
  FieldRecord* fieldNamed(const ClassRecord* cls, const char* name) {
    for (FieldRecord& field : fields) {
      if (field.owner == cls && field.name == name) return &field;
    }
    return nullptr;
  }

  jfieldID lookUp(jclass cls, const char* name, const char* signature, bool isStatic,
                  const char* function) {
    // Counted before any check, so failed and repeated lookups count too; that shows whether the
    // code under test caches its IDs.
    lookups.fetch_add(1, std::memory_order_relaxed);
    const auto* owner = as<ClassRecord>(cls, Kind::kClass, function);
    if (owner == nullptr) return nullptr;
    FieldRecord* field = memberOf(fields, owner, name, signature, isStatic);
    if (field == nullptr) {
      raise(kNoSuchField, function);
      return nullptr;
    }
    // Runs for the first lookup only. Later ones get the same ID without writing slot again, which
    // would race with accesses already under way.
    field->resolve([field] { field->slot = field->declaredSlot; });
    return reinterpret_cast<jfieldID>(field);
  }

  // The member that `owner` or a superclass of it declares, as a VM finds it.
  template <typename Record>
  static Record* memberOf(std::deque<Record>& records, const ClassRecord* owner, const char* name,
                          const char* signature, bool isStatic) {
    // The subclass is searched in full before its superclass, so its own member hides an inherited
    // one of the same name and signature. A member of the other kind, static or instance, is
    // passed over.
    for (const ClassRecord* c = owner; c != nullptr; c = c->super) {
      for (Record& record : records) {
        if (record.owner == c && record.name == name && record.signature == signature &&
            record.isStatic == isStatic) {
          return &record;
        }
      }
    }
    return nullptr;
  }

  // The field that `id` names, resolved and of `type` and kind; null after a report.
  FieldRecord* fieldOf(jfieldID id, char type, bool isStatic, const char* function) {
    // The ID is compared with known addresses and is not followed, so a stray value ends in a
    // report instead of a bad read.
    for (FieldRecord& field : fields) {
      if (reinterpret_cast<jfieldID>(&field) != id) continue;
      // The record is the right one but the use is wrong, so the search stops and falls to the
      // report. The type is the first character of the signature: 'I', 'J', 'L', or '[' for any
      // array.
      if (field.isStatic != isStatic || field.signature[0] != type || field.slot < 0) break;
      return &field;
    }
    report(kWrongFieldId, function);
    return nullptr;
  }

  // The value slot that `id` names in `object`, or null after a report.
  jvalue* slotOf(jobject object, jfieldID id, char type, const char* function) {
    Object* target = as<Object>(object, Kind::kObject, function);
    if (target == nullptr) return nullptr;
    FieldRecord* field = fieldOf(id, type, false, function);
    if (field == nullptr) return nullptr;
    // A field of a superclass is accepted, one of an unrelated class is not; its slot number would
    // index the wrong values.
    if (!target->cls->is(field->owner)) {
      report(kWrongFieldId, function);
      return nullptr;
    }
    return &target->slots[field->slot];
  }

  jvalue* staticSlotOf(jclass cls, jfieldID id, char type, const char* function) {
    auto* owner = as<ClassRecord>(cls, Kind::kClass, function);
    if (owner == nullptr) return nullptr;
    FieldRecord* field = fieldOf(id, type, true, function);
    if (field == nullptr) return nullptr;
    // Unlike an instance field, a static one needs the declaring class itself, since the slot
    // indexes that class's own statics.
    if (field->owner != owner) {
      report(kWrongFieldId, function);
      return nullptr;
    }
    return &owner->statics[field->slot];
  }

  // Follows lookUp() for methods, but leaves the lookups counter alone, so fieldLookups() stays a
  // count of fields.
  jmethodID lookUpMethod(jclass cls, const char* name, const char* signature, bool isStatic,
                         const char* function) {
    const auto* owner = as<ClassRecord>(cls, Kind::kClass, function);
    if (owner == nullptr) return nullptr;
    MethodRecord* method = memberOf(methods, owner, name, signature, isStatic);
    if (method == nullptr) {
      raise(kNoSuchMethod, function);
      return nullptr;
    }
    method->resolve([method] { method->behaviour = method->declared; });
    return reinterpret_cast<jmethodID>(method);
  }

  // The method that `id` names, resolved, of the kind and return type asked,
  // declared by `cls` or a superclass of it; null after a report.
  MethodRecord* methodOf(const ClassRecord* cls, jmethodID id, bool isStatic, char returnType,
                         const char* function) {
    for (MethodRecord& method : methods) {
      if (reinterpret_cast<jmethodID>(&method) != id) continue;
      if (method.behaviour == Behaviour::kUnresolved || method.isStatic != isStatic ||
          method.returnType() != returnType || !cls->is(method.owner)) {
        break;
      }
      // Counted once the ID has passed the checks above and before the method acts. A start() that
      // is then reported as a second start is counted as a call as well.
      method.calls.fetch_add(1, std::memory_order_relaxed);
      return &method;
    }
    report(kWrongMethodId, function);
    return nullptr;
  }

  // An object of `cls` from the pool, as a local reference; null after a report.
  Object* make(const ClassRecord& cls, const char* function) {
    // The addition gives each caller an index of its own, so the plain writes below have one
    // writer. Relaxed is enough for that. It does not publish the object: handing it to another
    // thread needs ordering from the code under test.
    const int index = objectsMade.fetch_add(1, std::memory_order_relaxed);
    if (index >= kMaxObjects) {
      report(kNoFreeObject, function);
      return nullptr;
    }
    Object& object = objects[index];
    // Fields start zeroed as in Java: 0 for numbers and null for references.
    object.slots.assign(cls.instanceFields, jvalue{});
    // Index 0 gets id 1, so an id differs from the 0 that a failed CallLongMethod returns.
    object.id = index + 1;
    object.cls = &cls;
    return &object;
  }

  // Thread.join: returns once a stop has ended the thread, ordered after it.
  void join(Object& thread) {
    // As in Java, joining a thread that was not started returns at once. It is not counted as
    // joined.
    if (!thread.started.load(std::memory_order_acquire)) return;
    const auto deadline = std::chrono::steady_clock::now() + joinPatience;
    // The acquire sees the release in stop(), so whatever the stopping thread did before is
    // visible after the join. The deadline turns a join that would hang the test into a report,
    // and that join is not counted.
    while (!thread.stopAsked.load(std::memory_order_acquire)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        report(kJoinNeverStopped, "CallVoidMethod");
        return;
      }
      std::this_thread::yield();
    }
    thread.cls->joined.fetch_add(1, std::memory_order_relaxed);
  }

  void start(Object& thread) {
    // Of several callers exactly one gets false from the exchange and counts as the start; the
    // others are reported. No exception is left pending for them.
    if (thread.started.exchange(true, std::memory_order_release)) {
      report(kStartedTwice, "CallVoidMethod");
      return;
    }
    thread.cls->started.fetch_add(1, std::memory_order_relaxed);
  }

  void stop(Object& thread) {
    // Counted before the release store, so a thread that has come back from join() sees this stop
    // in the counter. Whether the thread was started is not asked.
    thread.cls->stopped.fetch_add(1, std::memory_order_relaxed);
    thread.stopAsked.store(true, std::memory_order_release);
  }

  // The calling thread's java.lang.Thread, one per attachment.
  Object* currentThread(const char* function) {
    // The object is kept in thread state, so repeated calls on one attachment give the same
    // reference. If the pool is full the result is null, and the next call tries again.
    if (tThread.currentThread == nullptr) {
      tThread.currentThread = make(*classNamed("java/lang/Thread"), function);
    }
    return tThread.currentThread;
  }

  // Daemon or not is the same here: nothing waits for a VM's threads.
  jint attach(void** penv) {
    // Attaching again changes nothing: the env is handed out, the attachment is not counted, and a
    // pending exception stays. Each first attachment starts from a fresh state and calls for one
    // detach before the thread ends.
    if (!attachedHere()) {
      resetThreadState();
      tThread.attachedTo = this;
      attachments.fetch_add(1, std::memory_order_relaxed);
      watchThreadEnd();
    }
    *penv = &attachedBox.env;
    return JNI_OK;
  }

  // Misuse shows up only in the report, as the result is JNI_OK either way. A pending exception is
  // reported before the reset drops it.
  jint detach() {
    if (!attachedHere()) {
      report(kDetachedUnattached, "DetachCurrentThread");
      return JNI_OK;
    }
    if (tThread.exceptionPending) report(kPendingAtDetach, "DetachCurrentThread");
    resetThreadState();
    return JNI_OK;
  }

  // Called by the last exit check. A thread that has detached, or that belongs to another env,
  // passes without a trace.
  void threadEnded() {
    if (!attachedHere()) return;
    report(kEndedAttached, "thread end");
    endedAttached.fetch_add(1, std::memory_order_relaxed);
  }
};

namespace {

using Impl = LockFreeEnv::Impl;

// The thread-exit check: a thread-specific value rather than a thread_local
// object, as C++ thread_local objects die before any pthread key destructor
// runs. It passes once more, so that it sees the thread after every
// destructor of the first pass.
void onThreadExit(void*);

pthread_key_t exitKey() {
  // The static makes one key for the whole process even if threads race to be first. It is not
  // deleted, so it serves one env after another.
  static const pthread_key_t key = [] {
    pthread_key_t made;
    if (pthread_key_create(&made, onThreadExit) != 0) {
      std::fprintf(stderr, "LockFreeEnv: no thread-exit key\n");
      std::abort();
    }
    return made;
  }();
  return key;
}

char gWatched;  // the key's value: anything but null

void onThreadExit(void*) {
  // pthread clears the value before it calls a key's destructor. Setting it again asks for another
  // round, and the check runs then, after a destructor of the first round has had its chance to
  // detach.
  if (!tThread.exitSecondPass) {
    tThread.exitSecondPass = true;
    pthread_setspecific(exitKey(), &gWatched);
    return;
  }
  // Null when no env is alive, which leaves a thread that outlasts its env without a check.
  if (Impl* impl = gWatchingEnv.load(std::memory_order_acquire)) impl->threadEnded();
}

void watchThreadEnd() {
  if (tThread.watched) return;
  tThread.watched = true;
  pthread_setspecific(exitKey(), &gWatched);
}

// --- Invocation interface --------------------------------------------------

template <typename Slot>
struct SecondParameter;
// JNI headers differ in the type of this parameter, void** in some and JNIEnv** in others. Taking
// it from the table's own function pointer lets the functions below fit either one.
template <typename R, typename A, typename B, typename C>
struct SecondParameter<R (*)(A, B, C)> {
  using type = B;
};
using EnvOut = SecondParameter<decltype(detail::VmTable::AttachCurrentThread)>::type;

bool supportedVersion(jint version) {
  return version == JNI_VERSION_1_1 || version == JNI_VERSION_1_2 || version == JNI_VERSION_1_4 ||
         version == JNI_VERSION_1_6;
}

// The version is judged before the attachment, so an unsupported one gives JNI_EVERSION even on an
// attached thread. On either failure the caller's pointer has already been set to null.
jint JNICALL getEnv(JavaVM* vm, void** penv, jint version) {
  Impl& impl = Impl::of(vm);
  *penv = nullptr;
  if (!supportedVersion(version)) return JNI_EVERSION;
  if (!impl.attachedHere()) return JNI_EDETACHED;
  *penv = &impl.attachedBox.env;
  return JNI_OK;
}

jint JNICALL attachCurrentThread(JavaVM* vm, EnvOut penv, void*) {
  return Impl::of(vm).attach(reinterpret_cast<void**>(penv));
}

jint JNICALL attachCurrentThreadAsDaemon(JavaVM* vm, EnvOut penv, void*) {
  return Impl::of(vm).attach(reinterpret_cast<void**>(penv));
}

jint JNICALL detachCurrentThread(JavaVM* vm) { return Impl::of(vm).detach(); }

jint JNICALL destroyJavaVm(JavaVM*) { return JNI_ERR; }

const detail::VmTable& invocationTable() {
  // Built once, on first use, and shared by every env. The braces zero the table, so an entry that
  // is not assigned here stays null.
  static const detail::VmTable functions = [] {
    detail::VmTable t{};
    t.DestroyJavaVM = destroyJavaVm;
    t.AttachCurrentThread = attachCurrentThread;
    t.DetachCurrentThread = detachCurrentThread;
    t.GetEnv = getEnv;
    t.AttachCurrentThreadAsDaemon = attachCurrentThreadAsDaemon;
    return t;
  }();
  return functions;
}

// --- Classes, members and fields -------------------------------------------

jclass JNICALL findClass(JNIEnv* env, const char* name) {
  // An unknown name leaves an exception pending but is not itself a violation. If the caller goes
  // on without clearing it, the next function that goes through enter() reports that.
  Impl& impl = Impl::enter(env, "FindClass");
  ClassRecord* cls = impl.classNamed(name);
  if (cls == nullptr) tThread.exceptionPending = true;  // NoClassDefFoundError
  return reinterpret_cast<jclass>(static_cast<Entity*>(cls));
}

jclass JNICALL getObjectClass(JNIEnv* env, jobject object) {
  Impl& impl = Impl::enter(env, "GetObjectClass");
  Object* target = impl.as<Object>(object, Kind::kObject, "GetObjectClass");
  if (target == nullptr) return nullptr;
  // The class record itself is the reference, so asking twice gives equal handles and uses up
  // nothing from the pool.
  return static_cast<jclass>(handleOf(target->cls));
}

jfieldID JNICALL getFieldID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  return Impl::enter(env, "GetFieldID").lookUp(cls, name, signature, false, "GetFieldID");
}

jfieldID JNICALL getStaticFieldID(JNIEnv* env, jclass cls, const char* name,
                                  const char* signature) {
  return Impl::enter(env, "GetStaticFieldID")
      .lookUp(cls, name, signature, true, "GetStaticFieldID");
}

jmethodID JNICALL getMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  return Impl::enter(env, "GetMethodID").lookUpMethod(cls, name, signature, false, "GetMethodID");
}

jmethodID JNICALL getStaticMethodID(JNIEnv* env, jclass cls, const char* name,
                                    const char* signature) {
  return Impl::enter(env, "GetStaticMethodID")
      .lookUpMethod(cls, name, signature, true, "GetStaticMethodID");
}

jobject JNICALL getObjectField(JNIEnv* env, jobject object, jfieldID id) {
  const char type = '[';  // the arrays are the only objects held in fields here
  // Instance fields of other object types are therefore reported as a wrong field ID, while the
  // static counterpart below takes 'L' and not '['.
  jvalue* slot = Impl::enter(env, "GetObjectField").slotOf(object, id, type, "GetObjectField");
  return slot != nullptr ? slot->l : nullptr;
}

jint JNICALL getIntField(JNIEnv* env, jobject object, jfieldID id) {
  jvalue* slot = Impl::enter(env, "GetIntField").slotOf(object, id, 'I', "GetIntField");
  // After a report the value is 0, the same as a field that holds 0; only violations() tells them
  // apart.
  return slot != nullptr ? slot->i : 0;
}

jlong JNICALL getLongField(JNIEnv* env, jobject object, jfieldID id) {
  jvalue* slot = Impl::enter(env, "GetLongField").slotOf(object, id, 'J', "GetLongField");
  return slot != nullptr ? slot->j : 0;
}

void JNICALL setLongField(JNIEnv* env, jobject object, jfieldID id, jlong value) {
  jvalue* slot = Impl::enter(env, "SetLongField").slotOf(object, id, 'J', "SetLongField");
  if (slot != nullptr) slot->j = value;
}

jobject JNICALL getStaticObjectField(JNIEnv* env, jclass cls, jfieldID id) {
  jvalue* slot =
      Impl::enter(env, "GetStaticObjectField").staticSlotOf(cls, id, 'L', "GetStaticObjectField");
  return slot != nullptr ? slot->l : nullptr;
}

// --- Arrays ----------------------------------------------------------------

jsize JNICALL getArrayLength(JNIEnv* env, jarray array) {
  IntArray* target =
      Impl::enter(env, "GetArrayLength").as<IntArray>(array, Kind::kIntArray, "GetArrayLength");
  return target != nullptr ? target->length : 0;
}

jint* JNICALL getIntArrayElements(JNIEnv* env, jintArray array, jboolean* isCopy) {
  IntArray* target = Impl::enter(env, "GetIntArrayElements")
                         .as<IntArray>(array, Kind::kIntArray, "GetIntArrayElements");
  if (target == nullptr) return nullptr;
  if (isCopy != nullptr) *isCopy = JNI_FALSE;
  // The storage itself is handed out, not a copy. Writes by native code reach the array at once,
  // and unordered accesses from two threads meet on the same memory.
  return target->storage.data();
}

void JNICALL releaseIntArrayElements(JNIEnv* env, jintArray array, jint* elements, jint) {
  // JNI allows a release with an exception pending, so the pending state is not reported here. The
  // mode is ignored because there is no copy to write back or free.
  Impl& impl = Impl::enterPending(env, "ReleaseIntArrayElements");
  IntArray* target = impl.as<IntArray>(array, Kind::kIntArray, "ReleaseIntArrayElements");
  if (target != nullptr && elements != target->storage.data()) {
    impl.report(kWrongElements, "ReleaseIntArrayElements");
  }
}

// --- Objects and calls -----------------------------------------------------

jobject JNICALL newObjectV(JNIEnv* env, jclass cls, jmethodID id, va_list args) {
  Impl& impl = Impl::enter(env, "NewObject");
  const auto* target = impl.as<ClassRecord>(cls, Kind::kClass, "NewObject");
  if (target == nullptr) return nullptr;
  // A constructor is looked up as an instance method that returns void, so the common checks apply
  // to it as well.
  MethodRecord* init = impl.methodOf(target, id, false, 'V', "NewObject");
  // Constructors are not inherited, so the owner must be the very class asked for. methodOf() has
  // already reported when it returned null; the inner test avoids a second report for the same
  // mistake.
  if (init == nullptr || init->behaviour != Behaviour::kInit || init->owner != target) {
    if (init != nullptr) impl.report(kWrongMethodId, "NewObject");
    return nullptr;
  }
  // A jboolean passed through "..." arrives promoted to int.
  const bool flag = init->signature == "(Z)V" && va_arg(args, int) != JNI_FALSE;
  // The class counters are raised only after this succeeds, so they count objects that exist and
  // not attempts.
  Object* object = impl.make(*target, "NewObject");
  if (object == nullptr) return nullptr;
  object->flag = flag;
  target->constructed.fetch_add(1, std::memory_order_relaxed);
  if (flag) target->constructedWithTrue.fetch_add(1, std::memory_order_relaxed);
  return handleOf(object);
}

// The form with "..." only packs its arguments. The work is done in the V form, so both give the
// same results and reports; the other pairs below follow the same pattern.
jobject JNICALL newObject(JNIEnv* env, jclass cls, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  jobject made = newObjectV(env, cls, id, args);
  va_end(args);
  return made;
}

void JNICALL callVoidMethodV(JNIEnv* env, jobject object, jmethodID id, va_list) {
  Impl& impl = Impl::enter(env, "CallVoidMethod");
  Object* target = impl.as<Object>(object, Kind::kObject, "CallVoidMethod");
  if (target == nullptr) return;
  MethodRecord* method = impl.methodOf(target->cls, id, false, 'V', "CallVoidMethod");
  if (method == nullptr) return;
  // methodOf() has already counted the call and checked kind and return type. What reaches default
  // is a method that fits those but is no plain call, such as "<init>".
  switch (method->behaviour) {
    case Behaviour::kStart:
      return impl.start(*target);
    case Behaviour::kStop:
      return impl.stop(*target);
    case Behaviour::kJoin:
      return impl.join(*target);
    case Behaviour::kNothing:
      return;
    default:
      impl.report(kWrongMethodId, "CallVoidMethod");
  }
}

void JNICALL callVoidMethod(JNIEnv* env, jobject object, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  callVoidMethodV(env, object, id, args);
  va_end(args);
}

jlong JNICALL callLongMethodV(JNIEnv* env, jobject object, jmethodID id, va_list) {
  Impl& impl = Impl::enter(env, "CallLongMethod");
  Object* target = impl.as<Object>(object, Kind::kObject, "CallLongMethod");
  if (target == nullptr) return 0;
  MethodRecord* method = impl.methodOf(target->cls, id, false, 'J', "CallLongMethod");
  if (method == nullptr) return 0;
  // A method declared by the test with a long result does nothing and gives 0.
  return method->behaviour == Behaviour::kGetId ? target->id : 0;
}

jlong JNICALL callLongMethod(JNIEnv* env, jobject object, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  const jlong result = callLongMethodV(env, object, id, args);
  va_end(args);
  return result;
}

jobject JNICALL callStaticObjectMethodV(JNIEnv* env, jclass cls, jmethodID id, va_list) {
  Impl& impl = Impl::enter(env, "CallStaticObjectMethod");
  const auto* target = impl.as<ClassRecord>(cls, Kind::kClass, "CallStaticObjectMethod");
  if (target == nullptr) return nullptr;
  MethodRecord* method = impl.methodOf(target, id, true, 'L', "CallStaticObjectMethod");
  // Other static methods do nothing and give null, without a report.
  if (method == nullptr || method->behaviour != Behaviour::kCurrentThread) return nullptr;
  return handleOf(impl.currentThread("CallStaticObjectMethod"));
}

jobject JNICALL callStaticObjectMethod(JNIEnv* env, jclass cls, jmethodID id, ...) {
  va_list args;
  va_start(args, id);
  jobject result = callStaticObjectMethodV(env, cls, id, args);
  va_end(args);
  return result;
}

// --- References ------------------------------------------------------------

jobject JNICALL newGlobalRef(JNIEnv* env, jobject object) {
  Impl& impl = Impl::enter(env, "NewGlobalRef");
  // A null reference gives null and takes no slot, as in JNI.
  if (object == nullptr) return nullptr;
  // Resolved first, so a global reference made from another one points at the entity and lives on
  // when the first is deleted.
  Entity* target = impl.deref(object, "NewGlobalRef");
  if (target == nullptr) return nullptr;
  for (unsigned index = 0; index < impl.globals.size(); ++index) {
    GlobalSlot& slot = impl.globals[index];
    std::uint32_t generation = slot.generation.load(std::memory_order_relaxed);
    // The lowest free slot wins. If another thread takes it between the load and the exchange, the
    // search moves on to the next slot. The acquire pairs with the release in DeleteGlobalRef, so
    // the plain write of target below comes after the old owner's.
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
  Impl& impl = Impl::enterPending(env, "DeleteGlobalRef");
  const auto bits = reinterpret_cast<std::uintptr_t>(handle);
  if ((bits & 1) == 0) {
    impl.report(kUnknownRef, "DeleteGlobalRef");
    return;
  }
  GlobalSlot& slot = impl.globals[(bits >> 1) & (LockFreeEnv::kMaxGlobalRefs - 1)];
  std::uint32_t generation = static_cast<std::uint32_t>(bits >> (kSlotBits + 1));
  // A handle at generation 1 whose slot has moved on to 2 or 3 is turned down here, before target
  // is touched, so a late second delete does not clear the new owner's target.
  if (slot.generation.load(std::memory_order_relaxed) != generation) {
    impl.report(kDeletedRef, "DeleteGlobalRef");
    return;
  }
  // Cleared before the generation is given back; afterwards the slot may belong to another thread.
  // The plain write also clashes with any use that is not ordered before this delete, which TSan
  // can then show.
  slot.target = nullptr;
  // If two threads delete one handle at the same moment both may pass the first check, but only
  // one exchange succeeds and the other is reported.
  if (!slot.generation.compare_exchange_strong(
          generation, generation + 1, std::memory_order_release, std::memory_order_relaxed)) {
    impl.report(kDeletedRef, "DeleteGlobalRef");
  }
}

// Local references are the entities themselves: one that is deleted stays
// usable here, but a global one deleted as local is caught.
void JNICALL deleteLocalRef(JNIEnv* env, jobject handle) {
  if (handle == nullptr) return;
  Impl& impl = Impl::enterPending(env, "DeleteLocalRef");
  if ((reinterpret_cast<std::uintptr_t>(handle) & 1) != 0) {
    impl.report(kUnknownRef, "DeleteLocalRef");
    return;
  }
  // Called for its report only: an unknown even handle is recorded, and nothing is freed.
  impl.deref(handle, "DeleteLocalRef");
}

// --- Exceptions ------------------------------------------------------------

jboolean JNICALL exceptionCheck(JNIEnv* env) {
  Impl::enterPending(env, "ExceptionCheck");
  return tThread.exceptionPending ? JNI_TRUE : JNI_FALSE;
}

// The throwable itself is not modelled: a local reference that stands for
// the pending error, to be deleted.
jthrowable JNICALL exceptionOccurred(JNIEnv* env) {
  Impl& impl = Impl::enterPending(env, "ExceptionOccurred");
  if (!tThread.exceptionPending) return nullptr;
  // Each call takes another object from the pool, so code that asks very often can use it up; the
  // result is then null although the exception is still pending.
  return static_cast<jthrowable>(
      handleOf(impl.make(*impl.classNamed("java/lang/Thread"), "ExceptionOccurred")));
}

void JNICALL exceptionClear(JNIEnv* env) {
  Impl::enterPending(env, "ExceptionClear");
  tThread.exceptionPending = false;
}

const detail::EnvTable& table() {
  static const detail::EnvTable functions = [] {
    detail::EnvTable t;
    // The traps go in first so that the assignments below replace them for the modelled functions;
    // the other way round they could overwrite these. A newly modelled function needs its line
    // here, and a variadic one needs its V form too, which the C++ wrappers of JNIEnv call.
    detail::fillEnvTraps(t);
    t.FindClass = findClass;
    t.GetObjectClass = getObjectClass;
    t.GetFieldID = getFieldID;
    t.GetStaticFieldID = getStaticFieldID;
    t.GetMethodID = getMethodID;
    t.GetStaticMethodID = getStaticMethodID;
    t.GetObjectField = getObjectField;
    t.GetIntField = getIntField;
    t.GetLongField = getLongField;
    t.SetLongField = setLongField;
    t.GetStaticObjectField = getStaticObjectField;
    t.GetArrayLength = getArrayLength;
    t.GetIntArrayElements = getIntArrayElements;
    t.ReleaseIntArrayElements = releaseIntArrayElements;
    t.NewObject = newObject;
    t.NewObjectV = newObjectV;
    t.CallVoidMethod = callVoidMethod;
    t.CallVoidMethodV = callVoidMethodV;
    t.CallLongMethod = callLongMethod;
    t.CallLongMethodV = callLongMethodV;
    t.CallStaticObjectMethod = callStaticObjectMethod;
    t.CallStaticObjectMethodV = callStaticObjectMethodV;
    t.NewGlobalRef = newGlobalRef;
    t.DeleteGlobalRef = deleteGlobalRef;
    t.DeleteLocalRef = deleteLocalRef;
    t.ExceptionCheck = exceptionCheck;
    t.ExceptionOccurred = exceptionOccurred;
    t.ExceptionClear = exceptionClear;
    return t;
  }();
  return functions;
}

// Called last by both constructors, when the classes are in place. The boxes must be filled before
// the env is published to the exit check.
void setUp(Impl& impl) {
  impl.box.env.functions = &table();
  impl.box.impl = &impl;
  impl.attachedBox.env.functions = &table();
  impl.attachedBox.impl = &impl;
  impl.attachedBox.checked = true;
  impl.vmBox.vm.functions = &invocationTable();
  impl.vmBox.impl = &impl;
  // The constructing thread may carry state from an earlier env, even an attachment to one at the
  // same address, which would make this thread look attached to the new env.
  resetThreadState();
  gWatchingEnv.store(&impl, std::memory_order_release);
}

}  // namespace

LockFreeEnv::LockFreeEnv(const std::vector<Field>& fields) : impl_(new Impl) {
  // The single class has an empty name, and as the first one added it is what newObject() without
  // a name makes. The Thread class must therefore come after it.
  ClassRecord& cls = impl_->addClass("");
  for (const Field& field : fields) impl_->addField(cls, field);
  impl_->addThreadClass();
  setUp(*impl_);
}

LockFreeEnv::LockFreeEnv(const std::vector<Class>& classes,
                         const std::vector<ThreadClass>& threadClasses)
    : impl_(new Impl) {
  // Declared classes come first here too, so the unnamed newObject() takes the first of them, or
  // java/lang/Thread if the list is empty.
  for (const Class& declared : classes) {
    ClassRecord& cls = impl_->addClass(declared.name);
    for (const Field& field : declared.fields) impl_->addField(cls, field);
    for (const Method& method : declared.methods) {
      impl_->addMethod(cls, method.name, method.signature, method.isStatic, Behaviour::kNothing);
    }
  }
  const ClassRecord& thread = impl_->addThreadClass();
  for (const ThreadClass& java : threadClasses) impl_->addJavaThreadClass(thread, java);
  setUp(*impl_);
}

LockFreeEnv::~LockFreeEnv() {
  Impl* self = impl_.get();
  // Cleared only if this env is still the watched one; one built later stays watched. Threads that
  // could still call into this env must have finished before it is destroyed.
  gWatchingEnv.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

JNIEnv* LockFreeEnv::env() { return &impl_->box.env; }

JavaVM* LockFreeEnv::vm() { return &impl_->vmBox.vm; }

void LockFreeEnv::setJoinPatience(std::chrono::milliseconds patience) {
  // A plain write that join() reads on other threads, so it has to be set before they start.
  impl_->joinPatience = patience;
}

jobject LockFreeEnv::newObject() {
  return handleOf(impl_->make(impl_->classes.front(), "newObject"));
}

jobject LockFreeEnv::newObject(const char* className) {
  const ClassRecord* cls = impl_->classNamed(className);
  // A wrong name is a mistake in the test itself, so it stops the process instead of joining the
  // violations.
  if (cls == nullptr) {
    std::fprintf(stderr, "LockFreeEnv: no class %s\n", className);
    std::abort();
  }
  return handleOf(impl_->make(*cls, "newObject"));
}

jintArray LockFreeEnv::newIntArray(const std::vector<jint>& values) {
  IntArray& array = impl_->arrays.emplace_back(values);
  // Without this entry deref() would report the array as unknown. The set has no lock, so arrays
  // must be made before the threads start.
  impl_->made.insert(&array);
  return reinterpret_cast<jintArray>(static_cast<Entity*>(&array));
}

namespace {

jvalue& testSlot(Impl& impl, jobject object, const char* name) {
  // Takes only an object from the pool; a global handle is odd and fails the remainder test.
  Object* target = impl.pooled(reinterpret_cast<Entity*>(object));
  FieldRecord* field = target != nullptr ? impl.fieldNamed(target->cls, name) : nullptr;
  if (field == nullptr || field->isStatic) {
    std::fprintf(stderr, "LockFreeEnv: no object field %s\n", name);
    std::abort();
  }
  // Uses the declared slot, so the test can fill a field before anything has looked it up, and
  // does not touch the slot member that the threads share.
  return target->slots[field->declaredSlot];
}

}  // namespace

void LockFreeEnv::setIntField(jobject object, const char* name, jint value) {
  // The field's signature is not compared with the member written here, so the test must pick the
  // setter that fits the field; the same goes for the two below.
  testSlot(*impl_, object, name).i = value;
}

void LockFreeEnv::setLongField(jobject object, const char* name, jlong value) {
  testSlot(*impl_, object, name).j = value;
}

void LockFreeEnv::setObjectField(jobject object, const char* name, jobject value) {
  testSlot(*impl_, object, name).l = value;
}

std::vector<jint> LockFreeEnv::intArray(jintArray array) const {
  // The handle must be one that newIntArray() returned: it is cast without a check, and a global
  // reference is not followed.
  const auto* target = static_cast<const IntArray*>(reinterpret_cast<Entity*>(array));
  // Ends at length, which leaves out the extra element at the end of storage.
  return std::vector<jint>(target->storage.begin(), target->storage.begin() + target->length);
}

std::vector<std::string> LockFreeEnv::violations() const {
  std::vector<std::string> texts;
  // The texts come in the order of Problem, not in the order of events. Three failed lookups that
  // began in GetFieldID give one text, which starts with "GetFieldID: no such field" and ends with
  // " (3 times)"; later function names are not kept.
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
  // A live slot has an odd generation and adds 1, a free one adds 0.
  for (const GlobalSlot& slot : impl_->globals) live += slot.generation.load() % 2;
  return live;
}

int LockFreeEnv::fieldLookups() const { return impl_->lookups.load(); }

LockFreeEnv::ThreadCounts LockFreeEnv::javaThreads(const char* className) const {
  ThreadCounts counts;
  const ClassRecord* cls = impl_->classNamed(className);
  // An unknown name is not an error here and gives the counts as they were initialized.
  if (cls == nullptr) return counts;
  counts.constructed = cls->constructed.load();
  counts.constructedWithTrue = cls->constructedWithTrue.load();
  counts.started = cls->started.load();
  counts.stopped = cls->stopped.load();
  counts.joined = cls->joined.load();
  return counts;
}

int LockFreeEnv::calls(const char* className, const char* methodName) const {
  int total = 0;
  for (const MethodRecord& method : impl_->methods) {
    // Overloads and static and instance methods of one name are added together. An inherited
    // method counts for the class that declares it, so asking with the subclass name does not find
    // those calls.
    if (method.owner->name == className && method.name == methodName) total += method.calls.load();
  }
  return total;
}

// Attachments that took effect; attaching a thread that is already attached adds nothing.
int LockFreeEnv::attaches() const { return impl_->attachments.load(); }

int LockFreeEnv::threadsEndedAttached() const { return impl_->endedAttached.load(); }

}  // namespace fakejni
