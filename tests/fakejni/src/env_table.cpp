// The JNIEnv function table. Each function opens a Call (lock + checks), writes
// its one journal entry, then acts on the model. Slots not set here trap.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "call.h"
#include "format.h"
#include "signature.h"

namespace fakejni::detail {
namespace {

// --- Java types -------------------------------------------------------------

template <class T, char K>
struct JavaType {
  using J = T;
  // The kind letter ties a type to field, method and array descriptors, and also marks which Get
  // function handed out a buffer.
  static constexpr char kKind = K;
};
// The traits are found by token pasting in the table macros: the word Boolean selects BooleanT as
// well as the slot names. The struct name and kName must therefore keep the spelling used in the
// JNI function names.
struct BooleanT : JavaType<jboolean, 'Z'> {
  using Array = jbooleanArray;
  static constexpr const char* kName = "Boolean";
};
struct ByteT : JavaType<jbyte, 'B'> {
  using Array = jbyteArray;
  static constexpr const char* kName = "Byte";
};
struct CharT : JavaType<jchar, 'C'> {
  using Array = jcharArray;
  static constexpr const char* kName = "Char";
};
struct ShortT : JavaType<jshort, 'S'> {
  using Array = jshortArray;
  static constexpr const char* kName = "Short";
};
struct IntT : JavaType<jint, 'I'> {
  using Array = jintArray;
  static constexpr const char* kName = "Int";
};
struct LongT : JavaType<jlong, 'J'> {
  using Array = jlongArray;
  static constexpr const char* kName = "Long";
};
struct FloatT : JavaType<jfloat, 'F'> {
  using Array = jfloatArray;
  static constexpr const char* kName = "Float";
};
struct DoubleT : JavaType<jdouble, 'D'> {
  using Array = jdoubleArray;
  static constexpr const char* kName = "Double";
};
// Has no Array alias, because object arrays have functions of their own and are left out of the
// primitive array macro.
struct ObjectT : JavaType<jobject, 'L'> {
  static constexpr const char* kName = "Object";
};
// A void result has no jvalue member, so code that is generic over the traits must branch before
// calling member().
struct VoidT : JavaType<void, 'V'> {
  static constexpr const char* kName = "Void";
};

// The jvalue member that holds a T.
inline jboolean& member(jvalue& v, jboolean*) { return v.z; }
inline jbyte& member(jvalue& v, jbyte*) { return v.b; }
inline jchar& member(jvalue& v, jchar*) { return v.c; }
inline jshort& member(jvalue& v, jshort*) { return v.s; }
inline jint& member(jvalue& v, jint*) { return v.i; }
inline jlong& member(jvalue& v, jlong*) { return v.j; }
inline jfloat& member(jvalue& v, jfloat*) { return v.f; }
inline jdouble& member(jvalue& v, jdouble*) { return v.d; }
inline jobject& member(jvalue& v, jobject*) { return v.l; }
// The null pointer is only a tag for overload resolution and is never read. For T = jint it
// selects the overload that returns v.i.
template <class T>
T& member(jvalue& v) {
  return member(v, static_cast<T*>(nullptr));
}

// Journal names such as "GetIntField", built once per instantiation.
template <class Tr>
struct Names {
  // Call keeps only a const char* to its name. These strings have static storage, so the pointer
  // from c_str() outlives every call.
  static inline const std::string kGetField = std::string("Get") + Tr::kName + "Field";
  static inline const std::string kSetField = std::string("Set") + Tr::kName + "Field";
  static inline const std::string kGetStatic = std::string("GetStatic") + Tr::kName + "Field";
  static inline const std::string kSetStatic = std::string("SetStatic") + Tr::kName + "Field";
  static inline const std::string kCall = std::string("Call") + Tr::kName + "Method";
  static inline const std::string kCallStatic = std::string("CallStatic") + Tr::kName + "Method";
  static inline const std::string kNewArray = std::string("New") + Tr::kName + "Array";
  static inline const std::string kGetElements = std::string("Get") + Tr::kName + "ArrayElements";
  static inline const std::string kReleaseElements =
      std::string("Release") + Tr::kName + "ArrayElements";
  static inline const std::string kGetRegion = std::string("Get") + Tr::kName + "ArrayRegion";
  static inline const std::string kSetRegion = std::string("Set") + Tr::kName + "ArrayRegion";
};

// Compares the kind letter only. A field of one class read through GetObjectField passes whatever
// class its descriptor names.
bool kindMatches(const std::string& descriptor, char kind) { return kindOf(descriptor) == kind; }

// --- Version, classes, exceptions ------------------------------------------

jint GetVersion(JNIEnv* env) {
  Call c(env, "GetVersion");
  c.log({});
  return c.impl.version;
}

jclass FindClass(JNIEnv* env, const char* name) {
  Call c(env, "FindClass");
  c.log({name ? name : "null"});
  if (name == nullptr) {
    c.violation("null class name");
    return nullptr;
  }
  // A planned fault is looked up before the model, so a test can make even a defined class fail.
  // Without raise the function returns null and leaves no exception pending.
  if (const Fault* f = c.fault(name)) {
    if (f->raise) c.raise("java/lang/NoClassDefFoundError", name);
    return nullptr;
  }
  ClassInfo* cls = c.impl.model.findClass(name);
  if (cls == nullptr) {
    c.raise("java/lang/NoClassDefFoundError", name);
    return nullptr;
  }
  return static_cast<jclass>(c.local(cls->entity));
}

jclass GetObjectClass(JNIEnv* env, jobject obj) {
  Call c(env, "GetObjectClass");
  c.log({c.describe(obj)});
  Entity* e = c.resolveNonNull(obj, "object");
  if (e == nullptr) return nullptr;
  // The cls of a class entity is the class it stands for, not its type. The class of a class
  // object is therefore java/lang/Class, which is defined on demand.
  ClassInfo& cls =
      e->kind == EntityKind::kClass ? c.impl.model.classOrDefine("java/lang/Class") : *e->cls;
  return static_cast<jclass>(c.local(cls.entity));
}

jint Throw(JNIEnv* env, jthrowable obj) {
  Call c(env, "Throw");
  c.log({c.describe(obj)});
  Entity* e = c.resolveNonNull(obj, "throwable");
  if (e == nullptr) return JNI_ERR;
  // The entity is stored, not the handle, so native code may delete its reference and the
  // exception stays pending.
  c.thread.pending = e;
  return JNI_OK;
}

jint ThrowNew(JNIEnv* env, jclass cls, const char* message) {
  Call c(env, "ThrowNew");
  c.log({c.describe(cls), quoted(message)});
  Entity* e = c.resolveClass(cls);
  if (e == nullptr) return JNI_ERR;
  // For a class entity, cls is the class it represents, so that is the type thrown. A null message
  // is thrown as an empty one.
  c.raise(e->cls->name, message ? message : "");
  return JNI_OK;
}

jthrowable ExceptionOccurred(JNIEnv* env) {
  Call c(env, "ExceptionOccurred", WithPending::kAllowed);
  c.log({});
  // Every call gives the caller one more local reference to delete, or null when nothing is
  // pending. The exception stays pending until it is cleared.
  return static_cast<jthrowable>(c.local(c.thread.pending));
}

void ExceptionDescribe(JNIEnv* env) {
  Call c(env, "ExceptionDescribe", WithPending::kAllowed);
  c.log({});
  if (Entity* e = c.thread.pending) {
    std::fprintf(stderr, "fakejni: exception in thread %s: %s: %s\n", c.thread.label.c_str(),
                 e->cls->name.c_str(), e->message.c_str());
  }
  // Describing also clears the exception, as JNI does, so an ExceptionCheck right afterwards
  // returns false.
  c.thread.pending = nullptr;
}

void ExceptionClear(JNIEnv* env) {
  Call c(env, "ExceptionClear", WithPending::kAllowed);
  c.log({});
  c.thread.pending = nullptr;
}

jboolean ExceptionCheck(JNIEnv* env) {
  Call c(env, "ExceptionCheck", WithPending::kAllowed);
  c.log({});
  // Answers without creating a reference, unlike ExceptionOccurred.
  return c.thread.pending ? JNI_TRUE : JNI_FALSE;
}

jint GetJavaVM(JNIEnv* env, JavaVM** vm) {
  Call c(env, "GetJavaVM");
  c.log({});
  *vm = &c.impl.vm_block.vm;
  return JNI_OK;
}

// --- References -------------------------------------------------------------

jobject NewGlobalRef(JNIEnv* env, jobject obj) {
  Call c(env, "NewGlobalRef");
  c.log({c.describe(obj)});
  Entity* e = c.resolve(obj);
  if (e == nullptr) return nullptr;
  // A planned fault gives null and never throws, whatever its raise flag says. The flag matters
  // only where failAllocation or an explicit raise is used.
  if (c.fault(e->label)) return nullptr;
  // No thread owns a global reference, so it can be used anywhere and survives the detach of the
  // thread that made it.
  return c.impl.makeRef(e, RefKind::kGlobal, nullptr);
}

jobject NewLocalRef(JNIEnv* env, jobject obj) {
  Call c(env, "NewLocalRef");
  c.log({c.describe(obj)});
  // A null argument resolves to no entity and the result is null, without a violation.
  return c.local(c.resolve(obj));
}

void DeleteGlobalRef(JNIEnv* env, jobject obj) {
  Call c(env, "DeleteGlobalRef", WithPending::kAllowed);
  c.log({c.describe(obj)});
  if (obj == nullptr) return;
  // Goes to the slot directly instead of through resolve(), which would report a dead handle as a
  // use and not as a second deletion. The kind is tested before liveness, so a local reference
  // passed here is called the wrong kind even if it is already deleted.
  RefSlot* slot = c.impl.slotOf(obj);
  if (slot == nullptr) {
    c.violation("not a reference");
  } else if (slot->kind != RefKind::kGlobal) {
    c.violation(slot->entity->label + " is not a global reference");
  } else if (!slot->live) {
    c.violation("global reference to " + slot->entity->label + " deleted twice");
  } else {
    c.impl.killRef(slot);
  }
}

void DeleteLocalRef(JNIEnv* env, jobject obj) {
  Call c(env, "DeleteLocalRef", WithPending::kAllowed);
  c.log({c.describe(obj)});
  if (obj == nullptr) return;
  // The order of the tests decides the message: unknown handle, test handle, wrong kind, already
  // deleted, wrong thread. Only a live local reference of the calling thread reaches killRef.
  RefSlot* slot = c.impl.slotOf(obj);
  if (slot == nullptr) {
    c.violation("not a reference");
  } else if (slot->kind == RefKind::kTest) {
    // A Java caller's argument: deleting it is legal and the test keeps its handle.
  } else if (slot->kind != RefKind::kLocal) {
    c.violation(slot->entity->label + " is not a local reference");
  } else if (!slot->live) {
    c.violation("local reference to " + slot->entity->label + " deleted twice");
  } else if (slot->owner != &c.thread) {
    c.violation("local reference to " + slot->entity->label + " of thread " + slot->owner->label +
                " deleted on thread " + c.thread.label);
  } else {
    c.impl.killRef(slot);
  }
}

jboolean IsSameObject(JNIEnv* env, jobject a, jobject b) {
  Call c(env, "IsSameObject");
  c.log({c.describe(a), c.describe(b)});
  // Compares entities rather than handles, so a local and a global reference to one object are
  // equal, and so are two nulls.
  return c.resolve(a) == c.resolve(b) ? JNI_TRUE : JNI_FALSE;
}

// --- Member lookup ----------------------------------------------------------

template <bool kStatic>
jfieldID GetFieldIDImpl(JNIEnv* env, jclass cls, const char* name, const char* sig) {
  Call c(env, kStatic ? "GetStaticFieldID" : "GetFieldID");
  c.log({c.describe(cls), name ? name : "null", sig ? sig : "null"});
  Entity* e = c.resolveClass(cls);
  if (e == nullptr || name == nullptr || sig == nullptr) {
    // Reported only when the class was resolved; otherwise resolveClass has already recorded the
    // violation for this call.
    if (e) c.violation("null name or signature");
    return nullptr;
  }
  // Class, member and signature form the key for planned faults, for example "a/B.obj
  // Ljava/lang/Object;" for the field obj of class a/B.
  const std::string subject = e->cls->name + "." + name + " " + sig;
  const Fault* f = c.fault(subject);
  // A planned fault skips the lookup and leaves field null, so it shares the failure path with a
  // field that does not exist. A missing field always throws, a fault only if it has raise set.
  FieldInfo* field = f ? nullptr : e->cls->findField(name, sig, kStatic);
  if (field == nullptr) {
    if (!f || f->raise) c.raise("java/lang/NoSuchFieldError", name);
    return nullptr;
  }
  // The ID is the address of the model's record. Later calls check it with isFieldId before they
  // cast it back.
  return reinterpret_cast<jfieldID>(field);
}

// Follows the same steps as the field lookup. Constructors are found here too, in the non-static
// form, under the name <init>.
template <bool kStatic>
jmethodID GetMethodIDImpl(JNIEnv* env, jclass cls, const char* name, const char* sig) {
  Call c(env, kStatic ? "GetStaticMethodID" : "GetMethodID");
  c.log({c.describe(cls), name ? name : "null", sig ? sig : "null"});
  Entity* e = c.resolveClass(cls);
  if (e == nullptr || name == nullptr || sig == nullptr) {
    if (e) c.violation("null name or signature");
    return nullptr;
  }
  const std::string subject = e->cls->name + "." + name + " " + sig;
  const Fault* f = c.fault(subject);
  // The static flag is part of the lookup, so asking for a static method with GetMethodID ends in
  // NoSuchMethodError and not in an ID of the wrong sort.
  MethodInfo* m = f ? nullptr : e->cls->findMethod(name, sig, kStatic);
  if (m == nullptr) {
    if (!f || f->raise) c.raise("java/lang/NoSuchMethodError", name);
    return nullptr;
  }
  return reinterpret_cast<jmethodID>(m);
}

// --- Fields -----------------------------------------------------------------

// The field `id` of `target` (an object, or the class for a static field), checked.
FieldInfo* checkedField(Call& c, Entity* target, jfieldID id, bool isStatic, char kind) {
  // Both the ID and the target have been checked by the time the function goes on, so a call with
  // two bad arguments records both violations before it gives up.
  FieldInfo* f = c.field(id, isStatic);
  if (target == nullptr || f == nullptr) return nullptr;
  // An object and its class entity share the same cls, so the entity kind must be tested as well.
  // Without it an instance field could be read from the class object. The owner must be the
  // target's class itself; superclasses are not searched.
  const bool owned = isStatic ? target->kind == EntityKind::kClass && target->cls == f->owner
                              : target->kind != EntityKind::kClass && target->cls == f->owner;
  if (!owned) {
    c.violation("field " + f->name + " is not a field of " + target->label);
    return nullptr;
  }
  // Reading an int field through GetLongField is refused here, before the value is taken from the
  // wrong jvalue member.
  if (!kindMatches(f->sig, kind)) {
    c.violation("field " + f->name + " has type " + f->sig);
    return nullptr;
  }
  return f;
}

template <class Tr, bool kStatic>
typename Tr::J GetFieldImpl(JNIEnv* env, std::conditional_t<kStatic, jclass, jobject> target,
                            jfieldID id) {
  Call c(env, (kStatic ? Names<Tr>::kGetStatic : Names<Tr>::kGetField).c_str());
  c.log({c.describe(target), c.describe(id)});
  Entity* e =
      kStatic ? c.resolveClass(static_cast<jclass>(target)) : c.resolveNonNull(target, "object");
  FieldInfo* f = checkedField(c, e, id, kStatic, Tr::kKind);
  // Stays zero when a check fails, so the caller gets 0, false or null together with the recorded
  // violation.
  jvalue v{};
  if (f != nullptr) {
    // A static value lives in the field record itself, an instance value belongs to the object and
    // is asked from the model.
    const Value value = kStatic ? f->value : c.impl.model.fieldValue(*e, *f);
    v = value.prim;
    // Object fields keep an entity, not a handle. Every read makes a new local reference that the
    // caller owns, and an unset field gives null without one.
    if constexpr (Tr::kKind == 'L') v.l = c.local(value.ref);
  }
  return member<typename Tr::J>(v);
}

template <class Tr, bool kStatic>
void SetFieldImpl(JNIEnv* env, std::conditional_t<kStatic, jclass, jobject> target, jfieldID id,
                  typename Tr::J value) {
  Call c(env, (kStatic ? Names<Tr>::kSetStatic : Names<Tr>::kSetField).c_str());
  jvalue v{};
  // Wrapped before any check, because the journal entry shows the value even when the store is
  // then refused.
  member<typename Tr::J>(v) = value;
  c.log({c.describe(target), c.describe(id), valueText(c.impl, Tr::kKind, v)});
  Entity* e =
      kStatic ? c.resolveClass(static_cast<jclass>(target)) : c.resolveNonNull(target, "object");
  FieldInfo* f = checkedField(c, e, id, kStatic, Tr::kKind);
  if (f == nullptr) return;
  Value stored;
  stored.prim = v;
  // The caller's handle may be deleted right after this call, so it is cleared and the entity
  // behind it is stored instead. The next read makes a fresh local reference from that entity.
  if constexpr (Tr::kKind == 'L') {
    stored.prim.l = nullptr;
    stored.ref = c.resolve(value);
  }
  if (kStatic) {
    f->value = stored;
  } else {
    // Keyed by the address of the field record, so each object holds its own value for the same
    // field.
    e->fields[f] = stored;
  }
}

// --- Method calls -----------------------------------------------------------

// Where a call's arguments come from: C varargs (the variadic and the V forms)
// or a jvalue array (the A forms).
struct ArgSource {
  va_list* ap = nullptr;
  const jvalue* array = nullptr;

  std::vector<jvalue> read(const std::vector<std::string>& params) const {
    // Reading uses up the va_list, so read() may be called only once per source. The owner of the
    // list afterwards does nothing but va_end.
    if (ap != nullptr) return decodeArgs(params, *ap);
    // A null jvalue array gives one zero value per parameter, so handlers can still index every
    // declared argument.
    if (array == nullptr) return std::vector<jvalue>(params.size());
    // The caller's array must hold at least as many values as the method has parameters; its real
    // length cannot be known here.
    return std::vector<jvalue>(array, array + params.size());
  }
};

// The journal arguments of a call: receiver, method, then each argument.
std::vector<std::string> callArgsText(Call& c, const void* target, jmethodID id,
                                      const MethodInfo* m, const std::vector<jvalue>& args) {
  std::vector<std::string> text{c.describe(target), c.describe(id)};
  // Without a valid method there are no parameter descriptors, so the text stops after receiver
  // and ID. Otherwise args was read from the same params and the indexes match.
  for (std::size_t i = 0; m != nullptr && i < args.size(); ++i) {
    text.push_back(valueText(c.impl, kindOf(m->params[i]), args[i]));
  }
  return text;
}

jvalue invoke(JNIEnv* env, const char* name, jobject target, jmethodID id, char kind, bool isStatic,
              const ArgSource& source) {
  Call c(env, name);
  // Looked up before logging, unlike most checks, because the arguments cannot be decoded without
  // the method's parameters. A bad ID is therefore recorded as a violation before the journal
  // entry is written.
  MethodInfo* m = c.method(id, isStatic);
  const std::vector<jvalue> args = m ? source.read(m->params) : std::vector<jvalue>{};
  c.log(callArgsText(c, target, id, m, args));
  Entity* e = c.resolveNonNull(target, isStatic ? "class" : "object");
  if (m == nullptr || e == nullptr) return jvalue{};
  // A class object's instance methods are those of java/lang/Class.
  const ClassInfo* instanceClass =
      e->kind == EntityKind::kClass ? &c.impl.model.classOrDefine("java/lang/Class") : e->cls;
  const bool owned =
      isStatic ? e->kind == EntityKind::kClass && e->cls == m->owner : instanceClass == m->owner;
  // With a static method the target must be the owning class; with an instance method the class of
  // the object must be the owner. Running a handler on the wrong receiver is avoided by returning
  // zero here.
  if (!owned) {
    c.violation("method " + m->name + " is not a method of " + e->label);
    return jvalue{};
  }
  // Constructors run only through the NewObject functions, which create the object first.
  if (m->name == "<init>") {
    c.violation("constructor called as a method");
    return jvalue{};
  }
  // The function called must fit the declared result: CallIntMethod on a method with signature ()V
  // is reported and its handler does not run.
  if (kindOf(m->result) != kind) {
    c.violation("method " + m->name + m->sig + " called as returning " +
                (kind == 'V'   ? "void"
                 : kind == 'L' ? "an object"
                               : primitiveName(kind)));
    return jvalue{};
  }
  return c.runJava(*m, target, args);
}

// For void the whole return statement is discarded at compile time, since member() has no overload
// for it. This lets the call templates share one body for every result type.
template <class Tr>
typename Tr::J resultOf(jvalue r) {
  if constexpr (!std::is_void_v<typename Tr::J>) return member<typename Tr::J>(r);
}

// The C++ wrappers of both headers turn env->CallXMethod(...) into the V form,
// so the variadic and the V forms share one journal name.
template <class Tr, bool kStatic>
using Receiver = std::conditional_t<kStatic, jclass, jobject>;

template <class Tr, bool kStatic>
const char* callName() {
  return (kStatic ? Names<Tr>::kCallStatic : Names<Tr>::kCall).c_str();
}

template <class Tr, bool kStatic>
typename Tr::J CallVariadic(JNIEnv* env, Receiver<Tr, kStatic> target, jmethodID id, ...) {
  va_list ap;
  va_start(ap, id);
  const jvalue r =
      invoke(env, callName<Tr, kStatic>(), target, id, Tr::kKind, kStatic, ArgSource{&ap, nullptr});
  va_end(ap);
  return resultOf<Tr>(r);
}

template <class Tr, bool kStatic>
typename Tr::J CallV(JNIEnv* env, Receiver<Tr, kStatic> target, jmethodID id, va_list args) {
  // On some platforms va_list is an array type, and a parameter of that type is really a pointer,
  // so &args would not be a va_list*. The local copy is a true va_list whose address can be taken,
  // and the caller's list is not advanced.
  va_list ap;
  va_copy(ap, args);
  const jvalue r =
      invoke(env, callName<Tr, kStatic>(), target, id, Tr::kKind, kStatic, ArgSource{&ap, nullptr});
  va_end(ap);
  return resultOf<Tr>(r);
}

template <class Tr, bool kStatic>
typename Tr::J CallA(JNIEnv* env, Receiver<Tr, kStatic> target, jmethodID id, const jvalue* args) {
  // Built once per instantiation, giving names such as CallIntMethodA. It is static because Call
  // keeps only the pointer.
  static const std::string name = std::string(callName<Tr, kStatic>()) + "A";
  return resultOf<Tr>(
      invoke(env, name.c_str(), target, id, Tr::kKind, kStatic, ArgSource{nullptr, args}));
}

jobject newObject(JNIEnv* env, const char* name, jclass cls, jmethodID id,
                  const ArgSource& source) {
  Call c(env, name);
  MethodInfo* m = c.method(id, false);
  const std::vector<jvalue> args = m ? source.read(m->params) : std::vector<jvalue>{};
  c.log(callArgsText(c, cls, id, m, args));
  Entity* e = c.resolveClass(cls);
  if (m == nullptr || e == nullptr) return nullptr;
  // The ID must be a constructor of exactly the class being created. One that belongs to another
  // class is refused before an object exists.
  if (m->name != "<init>" || m->owner != e->cls) {
    c.violation(m->name + " is not a constructor of " + e->label);
    return nullptr;
  }
  // The key is always NewObject, so a planned fault also hits NewObjectA. Using c.fault would look
  // under the name of the form that was called.
  if (const Fault* f = c.impl.takeFault("NewObject", e->cls->name)) {
    c.failAllocation(*f);
    return nullptr;
  }
  // The local reference is made before the constructor runs, because the handler needs a handle to
  // the new object as its receiver.
  jobject obj = c.local(c.impl.model.newObject(*e->cls));
  c.runJava(*m, obj, args);
  if (c.thread.pending != nullptr) {
    // A constructor that throws leaves no object to the caller. Dropping the reference keeps it
    // from being counted as live or leaked, while the exception stays pending.
    c.impl.killRef(c.impl.slotOf(obj));
    return nullptr;
  }
  return obj;
}

jobject NewObject(JNIEnv* env, jclass cls, jmethodID id, ...) {
  va_list ap;
  va_start(ap, id);
  jobject obj = newObject(env, "NewObject", cls, id, ArgSource{&ap, nullptr});
  va_end(ap);
  return obj;
}

jobject NewObjectV(JNIEnv* env, jclass cls, jmethodID id, va_list args) {
  va_list ap;
  // Copied for the same reason as in CallV.
  va_copy(ap, args);
  jobject obj = newObject(env, "NewObject", cls, id, ArgSource{&ap, nullptr});
  va_end(ap);
  return obj;
}

jobject NewObjectA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* args) {
  return newObject(env, "NewObjectA", cls, id, ArgSource{nullptr, args});
}

// --- Strings ----------------------------------------------------------------

// What ART's CheckJNI refuses in NewStringUTF's bytes, and also any 4-byte
// sequence, which older ART refuses (current ART takes it for a surrogate
// pair); empty for bytes every runtime takes.
std::string modifiedUtf8Fault(const char* bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  auto at = [](const char* what, unsigned char byte, size_t offset) {
    char text[80];
    std::snprintf(text, sizeof text, "%s 0x%02X at offset %zu", what, byte, offset);
    return std::string(text);
  };
  for (size_t i = 0; p[i] != 0;) {
    const unsigned char lead = p[i];
    // Gives the number of continuation bytes for a start byte: 0x41 needs 0, 0xC3 needs 1, 0xE2
    // needs 2. A value from 0x80 to 0xBF cannot start a sequence and gives -1, as does everything
    // from 0xF0 up.
    const int more = lead < 0x80 ? 0 : lead < 0xC0 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : -1;
    // Must precede the general test, since these bytes also have more set to -1 and would
    // otherwise be reported as illegal start bytes.
    if (lead >= 0xF0 && lead < 0xF8) return at("4-byte sequence, start byte", lead, i);
    if (more < 0) return at("illegal start byte", lead, i);
    for (int k = 1; k <= more; ++k) {
      // The terminating zero is not a continuation byte, so a sequence cut short stops here and
      // the loop never reads past the end. The bytes C3 00 are reported as 0x00 at offset 1.
      if ((p[i + k] & 0xC0) != 0x80) return at("illegal continuation byte", p[i + k], i + k);
    }
    // For the three bytes E2 82 AC, more is 2 and i moves on by 3 to the next start byte.
    i += 1 + more;
  }
  return "";
}

jstring NewStringUTF(JNIEnv* env, const char* bytes) {
  Call c(env, "NewStringUTF");
  c.log({quoted(bytes)});
  if (bytes == nullptr) return nullptr;
  const std::string fault = modifiedUtf8Fault(bytes);
  // Only recorded: the string is still created from the bytes as given, so the code under test
  // continues as it would with a lenient runtime.
  if (!fault.empty()) c.violation(fault);
  if (const Fault* f = c.fault("")) {
    c.failAllocation(*f);
    return nullptr;
  }
  return static_cast<jstring>(c.local(c.impl.model.newString(bytes)));
}

// UTF-16 units in modified UTF-8: every byte that does not continue a sequence
// starts one unit (supplementary characters are two 3-byte surrogates).
jsize utf16Length(const std::string& utf) {
  jsize n = 0;
  // Bytes of the form 10xxxxxx are skipped. The six bytes 41 C3 A9 E2 82 AC have the start bytes
  // 41, C3 and E2 and so count as 3 units.
  for (unsigned char ch : utf) n += (ch & 0xC0) != 0x80;
  return n;
}

jsize GetStringLength(JNIEnv* env, jstring str) {
  Call c(env, "GetStringLength");
  c.log({c.describe(str)});
  Entity* e = c.resolveString(str);
  return e ? utf16Length(e->utf) : 0;
}

jsize GetStringUTFLength(JNIEnv* env, jstring str) {
  Call c(env, "GetStringUTFLength");
  c.log({c.describe(str)});
  Entity* e = c.resolveString(str);
  // Counts bytes without the terminating zero, so that same string has length 6 here and 3 in
  // GetStringLength.
  return e ? static_cast<jsize>(e->utf.size()) : 0;
}

const char* GetStringUTFChars(JNIEnv* env, jstring str, jboolean* isCopy) {
  Call c(env, "GetStringUTFChars");
  c.log({c.describe(str)});
  Entity* e = c.resolveString(str);
  if (e == nullptr) return nullptr;
  if (const Fault* f = c.fault(e->label)) {
    c.failAllocation(*f);
    return nullptr;
  }
  // One extra byte holds the terminating zero, which the copy below takes from c_str().
  char* chars = static_cast<char*>(std::malloc(e->utf.size() + 1));
  std::memcpy(chars, e->utf.c_str(), e->utf.size() + 1);
  // The pin records which string the buffer came from. The kind 's' differs from every array
  // letter, so a buffer from here is rejected by the array release functions and the other way
  // round.
  c.impl.pins[chars] = Pin{e, 's'};
  if (isCopy) *isCopy = JNI_TRUE;
  return chars;
}

void ReleaseStringUTFChars(JNIEnv* env, jstring str, const char* chars) {
  Call c(env, "ReleaseStringUTFChars", WithPending::kAllowed);
  c.log({c.describe(str)});
  Entity* e = c.resolveString(str);
  // The buffer is found by address alone. Once released it has no pin, so a second release is
  // reported and not freed again, unless the address has been handed out anew in between.
  auto it = c.impl.pins.find(chars);
  if (it == c.impl.pins.end() || it->second.kind != 's') {
    c.violation("chars were not handed out by GetStringUTFChars");
    return;
  }
  // Releasing with the wrong string is recorded, but the buffer is freed all the same, as its own
  // pin identifies it.
  if (e != nullptr && it->second.entity != e) {
    c.violation("chars of " + it->second.entity->label + " released with " + e->label);
  }
  std::free(const_cast<char*>(chars));
  c.impl.pins.erase(it);
}

// --- Arrays -----------------------------------------------------------------

jsize GetArrayLength(JNIEnv* env, jarray array) {
  Call c(env, "GetArrayLength");
  c.log({c.describe(array)});
  Entity* e = c.resolveNonNull(array, "array");
  // Accepts both sorts of array, so it cannot use resolveArray, which insists on one element kind.
  if (e && e->kind != EntityKind::kPrimitiveArray && e->kind != EntityKind::kObjectArray) {
    c.violation(e->label + " is not an array");
    return 0;
  }
  return e ? static_cast<jsize>(e->length()) : 0;
}

// True when [start, start+len) lies within `e`; otherwise throws as a VM does.
bool checkRange(Call& c, const Entity& e, jsize start, jsize len) {
  const long long n = static_cast<long long>(e.length());
  // Added in 64 bits, because a start of 2147483647 with a length of 1 would overflow a jsize. In
  // an array of 4, start 2 with length 2 passes, start 3 with length 2 throws, and start 4 with
  // length 0 passes.
  if (start < 0 || len < 0 || static_cast<long long>(start) + len > n) {
    c.raise("java/lang/ArrayIndexOutOfBoundsException", "[" + std::to_string(start) + ", +" +
                                                            std::to_string(len) + ") of length " +
                                                            std::to_string(n));
    return false;
  }
  return true;
}

jobjectArray NewObjectArray(JNIEnv* env, jsize length, jclass elementClass, jobject initial) {
  Call c(env, "NewObjectArray");
  c.log({std::to_string(length), c.describe(elementClass), c.describe(initial)});
  // Both handles are resolved before either result is tested, so a bad class and a bad initial
  // element are both reported.
  Entity* cls = c.resolveClass(elementClass);
  Entity* init = c.resolve(initial);
  if (cls == nullptr) return nullptr;
  // Must come before the cast to size_t, which would turn -1 into a huge length.
  if (length < 0) {
    c.raise("java/lang/NegativeArraySizeException", std::to_string(length));
    return nullptr;
  }
  if (const Fault* f = c.fault("")) {
    c.failAllocation(*f);
    return nullptr;
  }
  Entity* array = c.impl.model.newObjectArray(cls->cls->name, static_cast<size_t>(length), init);
  return static_cast<jobjectArray>(c.local(array));
}

jobject GetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
  Call c(env, "GetObjectArrayElement");
  c.log({c.describe(array), std::to_string(index)});
  Entity* e = c.resolveArray(array, 'L');
  if (e == nullptr || !checkRange(c, *e, index, 1)) return nullptr;
  // The array holds entities, so every read returns a new local reference, or null for an empty
  // slot.
  return c.local(e->elements[static_cast<size_t>(index)]);
}

void SetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value) {
  Call c(env, "SetObjectArrayElement");
  c.log({c.describe(array), std::to_string(index), c.describe(value)});
  Entity* e = c.resolveArray(array, 'L');
  Entity* v = c.resolve(value);
  if (e == nullptr || !checkRange(c, *e, index, 1)) return;
  // Stores the entity, so the caller can delete its handle to the value afterwards.
  e->elements[static_cast<size_t>(index)] = v;
}

template <class Tr>
typename Tr::Array NewArrayImpl(JNIEnv* env, jsize length) {
  Call c(env, Names<Tr>::kNewArray.c_str());
  c.log({std::to_string(length)});
  // Checked before a planned fault is taken, so a negative length does not use one up. It also
  // protects the cast to size_t below.
  if (length < 0) {
    c.raise("java/lang/NegativeArraySizeException", std::to_string(length));
    return nullptr;
  }
  if (const Fault* f = c.fault("")) {
    c.failAllocation(*f);
    return nullptr;
  }
  Entity* e = c.impl.model.newPrimitiveArray(Tr::kKind, static_cast<size_t>(length));
  return static_cast<typename Tr::Array>(c.local(e));
}

// A fresh heap copy every time, sized exactly, so overruns show under ASan.
template <class Tr>
typename Tr::J* GetElementsImpl(JNIEnv* env, typename Tr::Array array, jboolean* isCopy) {
  Call c(env, Names<Tr>::kGetElements.c_str());
  c.log({c.describe(array)});
  Entity* e = c.resolveArray(array, Tr::kKind);
  if (e == nullptr) return nullptr;
  if (const Fault* f = c.fault(e->label)) {
    c.failAllocation(*f);
    return nullptr;
  }
  // An empty array still gets a one-byte block. malloc(0) may return null, which the caller would
  // read as failure and which could not serve as the key of a pin.
  void* copy = std::malloc(e->raw.empty() ? 1 : e->raw.size());
  if (!e->raw.empty()) std::memcpy(copy, e->raw.data(), e->raw.size());
  // The element letter is kept with the buffer, so releasing an int buffer through
  // ReleaseByteArrayElements is caught.
  c.impl.pins[copy] = Pin{e, Tr::kKind};
  if (isCopy) *isCopy = JNI_TRUE;
  return static_cast<typename Tr::J*>(copy);
}

template <class Tr>
void ReleaseElementsImpl(JNIEnv* env, typename Tr::Array array, typename Tr::J* elems, jint mode) {
  Call c(env, Names<Tr>::kReleaseElements.c_str(), WithPending::kAllowed);
  c.log({c.describe(array), releaseModeName(mode)});
  Entity* e = c.resolveArray(array, Tr::kKind);
  auto it = c.impl.pins.find(elems);
  // Tested before elems is used in any way, so a pointer that was not handed out is neither copied
  // from nor freed.
  if (it == c.impl.pins.end() || it->second.kind != Tr::kKind) {
    c.violation("elements were not handed out by " + Names<Tr>::kGetElements);
    return;
  }
  // The pin decides where the data goes. If a different array is passed, the mismatch is recorded
  // and the elements are still copied back to the array they came from.
  Entity* owner = it->second.entity;
  if (e != nullptr && e != owner) {
    c.violation("elements of " + owner->label + " released with " + e->label);
  }
  if (mode != 0 && mode != JNI_COMMIT && mode != JNI_ABORT) {
    c.violation("unknown release mode " + std::to_string(mode));
    // An unknown mode leaves the buffer pinned and unchanged, so a later release with a valid mode
    // still works.
    return;
  }
  // Mode 0 copies back and frees, JNI_COMMIT copies back and keeps the buffer pinned for further
  // use, and JNI_ABORT frees without copying.
  if (mode != JNI_ABORT && !owner->raw.empty()) {
    std::memcpy(owner->raw.data(), elems, owner->raw.size());
  }
  if (mode != JNI_COMMIT) {
    std::free(elems);
    c.impl.pins.erase(it);
  }
}

template <class Tr>
void GetRegionImpl(JNIEnv* env, typename Tr::Array array, jsize start, jsize len,
                   typename Tr::J* buf) {
  Call c(env, Names<Tr>::kGetRegion.c_str());
  c.log({c.describe(array), std::to_string(start), std::to_string(len)});
  Entity* e = c.resolveArray(array, Tr::kKind);
  // The range is checked before the zero length is let through, so a start beyond the end throws
  // even for no elements. With a length of 0, buf is not touched and may be null.
  if (e == nullptr || !checkRange(c, *e, start, len) || len == 0) return;
  // Offsets into raw are in bytes: for jint, start 1 and length 2 copy 8 bytes from offset 4.
  std::memcpy(buf, e->raw.data() + start * sizeof(typename Tr::J), len * sizeof(typename Tr::J));
}

template <class Tr>
void SetRegionImpl(JNIEnv* env, typename Tr::Array array, jsize start, jsize len,
                   const typename Tr::J* buf) {
  Call c(env, Names<Tr>::kSetRegion.c_str());
  c.log({c.describe(array), std::to_string(start), std::to_string(len)});
  Entity* e = c.resolveArray(array, Tr::kKind);
  // A bad range throws before anything is written, so the array is never partly updated.
  if (e == nullptr || !checkRange(c, *e, start, len) || len == 0) return;
  std::memcpy(e->raw.data() + start * sizeof(typename Tr::J), buf, len * sizeof(typename Tr::J));
}

// --- The table --------------------------------------------------------------

EnvTable buildEnvTable() {
  EnvTable t;
  // Has to run first: it fills the slots with traps, and the assignments below then replace those
  // that are implemented. Running it later would overwrite them.
  fillEnvTraps(t);

  t.GetVersion = GetVersion;
  t.FindClass = FindClass;
  t.GetObjectClass = GetObjectClass;
  t.Throw = Throw;
  t.ThrowNew = ThrowNew;
  t.ExceptionOccurred = ExceptionOccurred;
  t.ExceptionDescribe = ExceptionDescribe;
  t.ExceptionClear = ExceptionClear;
  t.ExceptionCheck = ExceptionCheck;
  t.GetJavaVM = GetJavaVM;

  t.NewGlobalRef = NewGlobalRef;
  t.DeleteGlobalRef = DeleteGlobalRef;
  t.NewLocalRef = NewLocalRef;
  t.DeleteLocalRef = DeleteLocalRef;
  t.IsSameObject = IsSameObject;

  t.GetFieldID = GetFieldIDImpl<false>;
  t.GetStaticFieldID = GetFieldIDImpl<true>;
  t.GetMethodID = GetMethodIDImpl<false>;
  t.GetStaticMethodID = GetMethodIDImpl<true>;

// Pastes one word into both the slot and the traits name: for Int, t.CallIntMethod becomes
// CallVariadic<IntT, false>. A new result type needs a matching struct with the suffix T.
#define FAKEJNI_CALLS(N)                              \
  t.Call##N##Method = CallVariadic<N##T, false>;      \
  t.Call##N##MethodV = CallV<N##T, false>;            \
  t.Call##N##MethodA = CallA<N##T, false>;            \
  t.CallStatic##N##Method = CallVariadic<N##T, true>; \
  t.CallStatic##N##MethodV = CallV<N##T, true>;       \
  t.CallStatic##N##MethodA = CallA<N##T, true>;
// Includes the call slots, so each type listed below gets field access and method calls from one
// line. Void has no fields and uses FAKEJNI_CALLS alone.
#define FAKEJNI_FIELD_ACCESS(N)                     \
  t.Get##N##Field = GetFieldImpl<N##T, false>;      \
  t.Set##N##Field = SetFieldImpl<N##T, false>;      \
  t.GetStatic##N##Field = GetFieldImpl<N##T, true>; \
  t.SetStatic##N##Field = SetFieldImpl<N##T, true>; \
  FAKEJNI_CALLS(N)
  FAKEJNI_FIELD_ACCESS(Object)
  FAKEJNI_FIELD_ACCESS(Boolean)
  FAKEJNI_FIELD_ACCESS(Byte)
  FAKEJNI_FIELD_ACCESS(Char)
  FAKEJNI_FIELD_ACCESS(Short)
  FAKEJNI_FIELD_ACCESS(Int)
  FAKEJNI_FIELD_ACCESS(Long)
  FAKEJNI_FIELD_ACCESS(Float)
  FAKEJNI_FIELD_ACCESS(Double)
#undef FAKEJNI_FIELD_ACCESS
  FAKEJNI_CALLS(Void)
#undef FAKEJNI_CALLS
  t.NewObject = NewObject;
  t.NewObjectV = NewObjectV;
  t.NewObjectA = NewObjectA;

  t.NewStringUTF = NewStringUTF;
  t.GetStringLength = GetStringLength;
  t.GetStringUTFLength = GetStringUTFLength;
  t.GetStringUTFChars = GetStringUTFChars;
  t.ReleaseStringUTFChars = ReleaseStringUTFChars;

  t.GetArrayLength = GetArrayLength;
  t.NewObjectArray = NewObjectArray;
  t.GetObjectArrayElement = GetObjectArrayElement;
  t.SetObjectArrayElement = SetObjectArrayElement;
// Used for the eight primitive types only, since the templates need the Array alias that ObjectT
// lacks.
#define FAKEJNI_ARRAY_ACCESS(N)                            \
  t.New##N##Array = NewArrayImpl<N##T>;                    \
  t.Get##N##ArrayElements = GetElementsImpl<N##T>;         \
  t.Release##N##ArrayElements = ReleaseElementsImpl<N##T>; \
  t.Get##N##ArrayRegion = GetRegionImpl<N##T>;             \
  t.Set##N##ArrayRegion = SetRegionImpl<N##T>;
  FAKEJNI_ARRAY_ACCESS(Boolean)
  FAKEJNI_ARRAY_ACCESS(Byte)
  FAKEJNI_ARRAY_ACCESS(Char)
  FAKEJNI_ARRAY_ACCESS(Short)
  FAKEJNI_ARRAY_ACCESS(Int)
  FAKEJNI_ARRAY_ACCESS(Long)
  FAKEJNI_ARRAY_ACCESS(Float)
  FAKEJNI_ARRAY_ACCESS(Double)
#undef FAKEJNI_ARRAY_ACCESS
  return t;
}

}  // namespace

const EnvTable& envTable() {
  // Built on first use, and the language guarantees that this happens once even if several threads
  // arrive together. One table can serve every fake, because the functions find their state
  // through the env they are given.
  static const EnvTable table = buildEnvTable();
  return table;
}

}  // namespace fakejni::detail
