// The test-facing API. Nothing here writes to the journal or checks JNI rules:
// it stands for the Java side and for the test's own inspection.
#include "fakejni/fakejni.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "signature.h"
#include "state.h"

namespace fakejni {

using detail::ClassInfo;
using detail::Entity;
using detail::EntityKind;
using detail::FieldInfo;
using detail::Impl;
using detail::MethodInfo;
using detail::RefKind;
using detail::Value;

namespace {

// Reports an error in the test's own use of the API by throwing. Callers rely on it not returning:
// they dereference the checked pointer straight after the call.
[[noreturn]] void misuse(const std::string& what) { throw std::logic_error("fakejni: " + what); }

// Converts a test-supplied Init into the stored form that the signature asks for. For a reference
// kind, only a non-null reference Init is resolved to its Entity; anything else leaves the Value
// as default-constructed. Like the other helpers here that take an Impl, it locks nothing and
// expects the caller to hold impl.mu.
Value valueFor(Impl& impl, const Init& init, const std::string& sig) {
  Value v;
  if (detail::kindOf(sig) == 'L') {
    if (init.kind() == Init::Kind::kRef && init.ref() != nullptr) {
      v.ref = impl.entityOf(init.ref());
      if (v.ref == nullptr) misuse("field value is not a reference of this fake");
    }
  } else {
    v.prim = detail::primitiveFrom(init, detail::kindOf(sig));
  }
  return v;
}

// Declares a field, or changes the value of one already declared with the same name, signature and
// staticness. The existing FieldInfo is updated in place because its address is its identity:
// objects key their own values by that pointer. The value is converted first, so a rejected Init
// leaves the class unchanged.
void addField(Impl& impl, ClassInfo& cls, const std::string& name, const std::string& sig,
              bool isStatic, const Init& init) {
  Value v = valueFor(impl, init, sig);
  if (FieldInfo* f = cls.findField(name, sig, isStatic)) {
    f->value = v;
    return;
  }
  cls.fields.push_back(FieldInfo{&cls, name, sig, isStatic, v});
  impl.model.registerMember(cls.fields.back());
}

// Registers a method, or swaps the handler of one already declared. The signature is parsed before
// the class is touched, so a malformed one throws without adding anything. On redefinition the
// stored parameter and result shape stays valid, since the lookup matched the same signature.
void addMethod(Impl& impl, ClassInfo& cls, const std::string& name, const std::string& sig,
               bool isStatic, Handler handler) {
  const detail::MethodShape shape = detail::parseMethodSignature(sig);
  if (!shape.valid) misuse("bad method signature " + sig);
  if (MethodInfo* m = cls.findMethod(name, sig, isStatic)) {
    m->handler = std::move(handler);
    return;
  }
  // The parsed shape is kept beside the handler, so the signature need not be parsed again to
  // learn the parameter and result kinds.
  cls.methods.push_back(
      MethodInfo{&cls, name, sig, isStatic, std::move(handler), shape.params, shape.result});
  impl.model.registerMember(cls.methods.back());
}

// Resolves a reference for operations that need a real object. Null and foreign references both
// throw, with different messages, so callers may use the result unchecked.
Entity* entityOrThrow(Impl& impl, jobject ref) {
  Entity* e = impl.entityOf(ref);
  if (e == nullptr) misuse(ref ? "not a reference of this fake" : "null reference");
  return e;
}

// Finds the declaration of an instance field, not its value for this object. Strings and arrays
// are turned away by the kind test before their class is searched.
FieldInfo& instanceField(Entity& obj, const std::string& name) {
  FieldInfo* f = obj.kind == EntityKind::kObject ? obj.cls->findField(name, "", false) : nullptr;
  if (f == nullptr) misuse(obj.label + " has no field " + name);
  return *f;
}

// An unknown class and an unknown field end in the same error. The returned FieldInfo holds the
// static value itself, so writing to its value changes what later reads see.
FieldInfo& staticFieldOf(Impl& impl, const std::string& className, const std::string& name) {
  ClassInfo* cls = impl.model.findClass(className);
  FieldInfo* f = cls ? cls->findField(name, "", true) : nullptr;
  if (f == nullptr) misuse(className + " has no static field " + name);
  return *f;
}

// The references this API hands to a test are made here and tagged kTest, which keeps their
// creation in one place.
jobject testRef(Impl& impl, Entity* e) { return impl.makeRef(e, RefKind::kTest, nullptr); }

// jvalue is a union, so the primitive is copied first and a reference kind then overwrites it with
// a new test reference. The reverse order would destroy the reference.
jvalue readBack(Impl& impl, const Value& v, const std::string& sig) {
  jvalue out = v.prim;
  if (detail::kindOf(sig) == 'L') out.l = testRef(impl, v.ref);
  return out;
}

// T and kind must describe the same element type, because the copy length comes from the entity's
// raw storage and not from the vector. Three jint values with kind 'I' need 12 raw bytes; a wider
// kind would make the copy read past the vector's end.
template <class T>
jobject newPrimitiveArray(Impl& impl, char kind, const std::vector<T>& values) {
  Entity* e = impl.model.newPrimitiveArray(kind, values.size());
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty()) std::memcpy(e->raw.data(), values.data(), e->raw.size());
  return testRef(impl, e);
}

// Returns a copy of the elements, so later writes to the Java array do not show in it. The kind
// check must come before the copy: it is what makes the raw byte count agree with length()
// elements of T.
template <class T>
std::vector<T> primitiveContents(Impl& impl, jobject array, char kind) {
  Entity* e = entityOrThrow(impl, array);
  if (e->kind != EntityKind::kPrimitiveArray || e->element_kind != kind) {
    misuse(e->label + " is not a " + detail::primitiveName(kind) + " array");
  }
  std::vector<T> out(e->length());
  if (!out.empty()) std::memcpy(out.data(), e->raw.data(), e->raw.size());
  return out;
}

}  // namespace

// --- JavaClass ----------------------------------------------------------------

JavaClass& JavaClass::field(const std::string& name, const std::string& sig, Init initial) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  addField(*impl_, *cls_, name, sig, false, initial);
  return *this;
}

JavaClass& JavaClass::staticField(const std::string& name, const std::string& sig, Init value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  addField(*impl_, *cls_, name, sig, true, value);
  return *this;
}

JavaClass& JavaClass::method(const std::string& name, const std::string& sig, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  addMethod(*impl_, *cls_, name, sig, false, std::move(handler));
  return *this;
}

JavaClass& JavaClass::staticMethod(const std::string& name, const std::string& sig,
                                   Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  addMethod(*impl_, *cls_, name, sig, true, std::move(handler));
  return *this;
}

// A constructor is stored as an instance method under JNI's reserved name. No lock is taken here
// because method() takes it, and locking a std::mutex twice on one thread is undefined.
JavaClass& JavaClass::constructor(const std::string& sig, Handler handler) {
  return method("<init>", sig, std::move(handler));
}

const std::string& JavaClass::name() const { return cls_->name; }

jclass JavaClass::ref() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<jclass>(testRef(*impl_, cls_->entity));
}

// --- FakeJvm: setup -----------------------------------------------------------

FakeJvm::FakeJvm() : impl_(std::make_unique<Impl>()) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  detail::ThreadRec& t = impl_->currentThread();
  t.java = true;
  impl_->attach(t);
}

// Defaulted here, where Impl is a complete type, because unique_ptr needs the full definition to
// delete it.
FakeJvm::~FakeJvm() = default;

JavaVM* FakeJvm::vm() { return &impl_->vm_block.vm; }

// Returns the calling thread's own JNIEnv, or null while that thread is not attached. The pointer
// must not be passed to another thread.
JNIEnv* FakeJvm::env() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  detail::ThreadRec& t = impl_->currentThread();
  return t.attached ? &t.env->env : nullptr;
}

void FakeJvm::setVersion(jint version) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->version = version;
}

// --- FakeJvm: model -----------------------------------------------------------

JavaClass FakeJvm::defineClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return JavaClass(impl_.get(), &impl_->model.defineClass(name));
}

bool FakeJvm::hasClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->model.findClass(name) != nullptr;
}

jclass FakeJvm::classRef(const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  ClassInfo* cls = impl_->model.findClass(name);
  if (cls == nullptr) misuse("no class " + name);
  return static_cast<jclass>(testRef(*impl_, cls->entity));
}

jobject FakeJvm::newObject(const std::string& className) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  ClassInfo* cls = impl_->model.findClass(className);
  if (cls == nullptr) misuse("no class " + className);
  return testRef(*impl_, impl_->model.newObject(*cls));
}

// A null pointer stands for a Java null and gives a null reference; an empty C string still
// creates a string object.
jstring FakeJvm::newString(const char* modifiedUtf8) {
  if (modifiedUtf8 == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<jstring>(testRef(*impl_, impl_->model.newString(modifiedUtf8)));
}

jbyteArray FakeJvm::newByteArray(const std::vector<jbyte>& values) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<jbyteArray>(newPrimitiveArray(*impl_, 'B', values));
}

jshortArray FakeJvm::newShortArray(const std::vector<jshort>& values) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<jshortArray>(newPrimitiveArray(*impl_, 'S', values));
}

jintArray FakeJvm::newIntArray(const std::vector<jint>& values) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<jintArray>(newPrimitiveArray(*impl_, 'I', values));
}

jobjectArray FakeJvm::newObjectArray(const std::string& elementClass,
                                     const std::vector<jobject>& values) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Entity* e = impl_->model.newObjectArray(elementClass, values.size(), nullptr);
  // Null inputs become null elements. Others are resolved to their entities, so the array holds
  // the objects themselves and not the references passed in.
  for (std::size_t i = 0; i < values.size(); ++i) {
    e->elements[i] = values[i] ? entityOrThrow(*impl_, values[i]) : nullptr;
  }
  return static_cast<jobjectArray>(testRef(*impl_, e));
}

std::string FakeJvm::label(jobject ref) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->describe(ref);
}

// Gives the class of the referenced object, so a null or foreign reference throws.
std::string FakeJvm::className(jobject ref) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return entityOrThrow(*impl_, ref)->cls->name;
}

// Compares the objects behind the references, so two distinct references to one object are equal.
// Two references that both resolve to no entity are equal as well.
bool FakeJvm::sameObject(jobject a, jobject b) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->entityOf(a) == impl_->entityOf(b);
}

// The declaration supplies the signature and the lookup key, while fieldValue() picks the value
// that applies to this object.
jvalue FakeJvm::field(jobject obj, const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Entity* e = entityOrThrow(*impl_, obj);
  const FieldInfo& f = instanceField(*e, name);
  return readBack(*impl_, impl_->model.fieldValue(*e, f), f.sig);
}

void FakeJvm::setField(jobject obj, const std::string& name, Init value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Entity* e = entityOrThrow(*impl_, obj);
  const FieldInfo& f = instanceField(*e, name);
  // The value is stored on the object under the declaration's address, leaving the class's own
  // FieldInfo value untouched for other objects. The right side is evaluated first, so a rejected
  // value adds no map entry.
  e->fields[&f] = valueFor(*impl_, value, f.sig);
}

jvalue FakeJvm::staticField(const std::string& className, const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const FieldInfo& f = staticFieldOf(*impl_, className, name);
  return readBack(*impl_, f.value, f.sig);
}

void FakeJvm::setStaticField(const std::string& className, const std::string& name, Init value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  FieldInfo& f = staticFieldOf(*impl_, className, name);
  f.value = valueFor(*impl_, value, f.sig);
}

std::vector<jbyte> FakeJvm::byteArray(jobject array) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return primitiveContents<jbyte>(*impl_, array, 'B');
}

std::vector<jshort> FakeJvm::shortArray(jobject array) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return primitiveContents<jshort>(*impl_, array, 'S');
}

std::vector<jint> FakeJvm::intArray(jobject array) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return primitiveContents<jint>(*impl_, array, 'I');
}

// Each element is given its own testRef() call. Use sameObject() to compare a result with a
// reference the test already holds, since that tests identity by entity.
std::vector<jobject> FakeJvm::objectArray(jobject array) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Entity* e = entityOrThrow(*impl_, array);
  if (e->kind != EntityKind::kObjectArray) misuse(e->label + " is not an object array");
  std::vector<jobject> out;
  for (Entity* element : e->elements) out.push_back(testRef(*impl_, element));
  return out;
}

// Null gives nullopt, which keeps a Java null apart from an empty string. A reference to something
// other than a string throws.
std::optional<std::string> FakeJvm::string(jobject str) {
  if (str == nullptr) return std::nullopt;
  std::lock_guard<std::mutex> lock(impl_->mu);
  Entity* e = entityOrThrow(*impl_, str);
  if (e->kind != EntityKind::kString) misuse(e->label + " is not a string");
  return e->utf;
}

// --- FakeJvm: references and pins --------------------------------------------

std::size_t FakeJvm::liveLocalRefs() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->currentThread().locals.size();
}

std::size_t FakeJvm::totalLiveLocalRefs() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::size_t n = 0;
  for (const detail::ThreadRec& t : impl_->thread_recs) n += t.locals.size();
  return n;
}

// Works on the calling thread's record, so a test must call it on the thread whose locals it wants
// dropped.
std::size_t FakeJvm::dropLocalRefs() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->dropLocals(impl_->currentThread(), false);
}

// Returns a copy made under the lock, so the caller can examine it while other threads go on
// making JNI calls. The other list getters work the same way.
std::vector<std::string> FakeJvm::leakedLocalRefs() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->leaked;
}

std::vector<std::string> FakeJvm::exceptionsAtDetach() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->pending_at_detach;
}

// Takes no lock itself because globalRefTargets() does.
std::size_t FakeJvm::globalRefCount() { return globalRefTargets().size(); }

// Released slots can still be in the list, so the live flag decides what is reported. An object
// with two live global references appears twice.
std::vector<std::string> FakeJvm::globalRefTargets() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> out;
  for (const detail::RefSlot* slot : impl_->globals) {
    if (slot->live) out.push_back(slot->entity->label);
  }
  return out;
}

// Counts live global references by target entity, so it does not matter which kind of reference to
// the object is passed. Null throws instead of counting as zero.
std::size_t FakeJvm::globalRefsTo(jobject ref) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Entity* e = entityOrThrow(*impl_, ref);
  return static_cast<std::size_t>(
      std::count_if(impl_->globals.begin(), impl_->globals.end(),
                    [e](const detail::RefSlot* s) { return s->live && s->entity == e; }));
}

std::size_t FakeJvm::livePins() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->pins.size();
}

// --- FakeJvm: exceptions ------------------------------------------------------

void FakeJvm::throwJava(const std::string& className, const std::string& message) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->raise(impl_->currentThread(), className, message);
}

std::optional<std::string> FakeJvm::pendingException() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Entity* e = impl_->currentThread().pending;
  if (e == nullptr) return std::nullopt;
  return e->cls->name;
}

// Gives an empty string both when nothing is pending and when the message is empty;
// pendingException() tells the two apart.
std::string FakeJvm::pendingExceptionMessage() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Entity* e = impl_->currentThread().pending;
  return e ? e->message : "";
}

void FakeJvm::clearException() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->currentThread().pending = nullptr;
}

// --- FakeJvm: threads ---------------------------------------------------------

bool FakeJvm::isAttached() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->currentThread().attached;
}

// May be called repeatedly: an attached thread is not attached again, it only gets the Java mark
// and its existing env back.
JNIEnv* FakeJvm::enterJavaThread() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  detail::ThreadRec& t = impl_->currentThread();
  t.java = true;
  if (!t.attached) impl_->attach(t);
  return &t.env->env;
}

// Undoes enterJavaThread(). Detaching is skipped if native code has already detached the thread,
// but the Java mark is cleared either way.
void FakeJvm::leaveJavaThread() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  detail::ThreadRec& t = impl_->currentThread();
  if (t.attached) impl_->detach(t);
  t.java = false;
}

int FakeJvm::attachCount() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->attach_count;
}

int FakeJvm::detachCount() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->detach_count;
}

// Relies on thread records outliving their threads: the flag is read from the stored records,
// including those of threads that have finished.
int FakeJvm::threadsEndedAttached() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<int>(std::count_if(impl_->thread_recs.begin(), impl_->thread_recs.end(),
                                        [](const auto& t) { return t.ended_attached; }));
}

ThreadInfo FakeJvm::threadInfo() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->infoOf(impl_->currentThread());
}

std::vector<ThreadInfo> FakeJvm::threads() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<ThreadInfo> out;
  for (const detail::ThreadRec& t : impl_->thread_recs) out.push_back(impl_->infoOf(t));
  return out;
}

// --- FakeJvm: faults ----------------------------------------------------------

void FakeJvm::inject(const Fault& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.push_back(detail::FaultState{fault});
}

void FakeJvm::clearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.clear();
}

void FakeJvm::failGetEnv(jint status) { inject(Fault("GetEnv").returning(status)); }

// Sets one fault for each attach entry point, so the failure applies whichever of the two the
// native code calls.
void FakeJvm::failAttach(jint status, bool writesEnv) {
  for (const char* call : {"AttachCurrentThread", "AttachCurrentThreadAsDaemon"}) {
    Fault f(call);
    f.returning(status);
    if (writesEnv) f.writingEnv();
    inject(f);
  }
}

void FakeJvm::failFindClass(const std::string& className) { inject(Fault("FindClass", className)); }

// Covers the field and method lookups, static and not, because the caller names a member without
// saying which kind it is.
void FakeJvm::failLookup(const std::string& className, const std::string& member,
                         const std::string& sig) {
  const std::string subject = className + "." + member + (sig.empty() ? "" : " " + sig);
  for (const char* call : {"GetFieldID", "GetStaticFieldID", "GetMethodID", "GetStaticMethodID"}) {
    inject(Fault(call, subject));
  }
}

// --- FakeJvm: journal and violations -----------------------------------------

std::vector<std::string> FakeJvm::journal() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> out;
  for (const detail::JournalEntry& e : impl_->journal) out.push_back(e.text);
  return out;
}

// Each entry carries a pointer to the record of the thread that wrote it, so comparing addresses
// selects the caller's entries and keeps their order.
std::vector<std::string> FakeJvm::threadJournal() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const detail::ThreadRec* me = &impl_->currentThread();
  std::vector<std::string> out;
  for (const detail::JournalEntry& e : impl_->journal) {
    if (e.thread == me) out.push_back(e.text);
  }
  return out;
}

// Filters are checked before the journal is read. A misspelt one would otherwise give an empty
// list, which a test could take as proof that the call never happened. No lock is held here
// because journal() takes it.
std::vector<std::string> FakeJvm::journalMatching(const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes) checkJournalPrefix(p);
  return filterByPrefix(journal(), prefixes);
}

void FakeJvm::clearJournal() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->journal.clear();
}

// There is one hook of this kind at a time: setting another replaces it.
void FakeJvm::onCall(std::function<void(const std::string& entry)> hook) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->call_hook = std::move(hook);
}

void FakeJvm::onStep(std::function<void(const std::string& entry)> hook) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->step_hook = std::move(hook);
}

void FakeJvm::reuseEnvOnReattach(bool reuse) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->reuse_env = reuse;
}

// Puts the test's own marker among the JNI entries under the calling thread, so order checks can
// refer to it.
void FakeJvm::note(const std::string& entry) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->record(impl_->currentThread(), entry);
}

std::vector<std::string> FakeJvm::violations() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->violations;
}

void FakeJvm::clearViolations() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->violations.clear();
}

// --- Journal helpers ----------------------------------------------------------

std::vector<std::string> filterByPrefix(const std::vector<std::string>& entries,
                                        const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const std::string& e : entries) {
    for (const std::string& p : prefixes) {
      // An entry shorter than the prefix compares unequal without reading out of range, and an
      // empty prefix matches everything.
      if (e.compare(0, p.size(), p) == 0) {
        out.push_back(e);
        // Stops at the first match so that an entry fitting two prefixes is listed once.
        break;
      }
    }
  }
  return out;
}

namespace {

// The VM's functions are checked apart from the JNIEnv ones; checkJournalPrefix() accepts either
// as a real call name.
bool isVmFunctionName(const std::string& name) {
  for (const char* vm : {"GetEnv", "AttachCurrentThread", "AttachCurrentThreadAsDaemon",
                         "DetachCurrentThread", "DestroyJavaVM"}) {
    if (name == vm) return true;
  }
  return false;
}

bool endsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  // The length test comes first because the unsigned subtraction would wrap for a string shorter
  // than the tail.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The calls whose entries carry C string content, the only quoted arguments.
bool writesQuotedText(const std::string& name) {
  return name == "NewStringUTF" || name == "ThrowNew" || name == "FatalError" ||
         name == "AttachCurrentThread" || name == "AttachCurrentThreadAsDaemon";
}

// Calls whose first argument is a class written by its slash name.
bool startsWithClassName(const std::string& name) {
  return name == "FindClass" || name == "GetFieldID" || name == "GetMethodID" ||
         name == "GetStaticFieldID" || name == "GetStaticMethodID";
}

// Throws invalid_argument, which derives from logic_error, so a handler for misuse() errors
// catches this one too.
[[noreturn]] void refusePrefix(const std::string& prefix, const std::string& why) {
  throw std::invalid_argument("journal filter \"" + prefix +
                              "\" can match no entry the fake writes: " + why);
}

// The argument text of a JNI entry: ", " between arguments, no other space
// outside quotes, quotes only around C string content.
void checkArguments(const std::string& prefix, const std::string& name, std::size_t open) {
  bool inQuotes = false;
  std::size_t argumentStart = open + 1;
  for (std::size_t i = open + 1; i < prefix.size(); ++i) {
    const char ch = prefix[i];
    if (inQuotes) {
      if (ch == '\\') {
        // Skips the escaped character, so a backslash followed by a quote does not end the quoted
        // text. A backslash at the very end moves i past the size, which still ends the loop.
        ++i;
      } else if (ch == '"') {
        inQuotes = false;
      }
      continue;
    }
    if (ch == '"') {
      if (!writesQuotedText(name)) {
        refusePrefix(prefix, name +
                                 " is written with its class names, members and signatures "
                                 "unquoted, e.g. FindClass(com/x/Y)");
      }
      inQuotes = true;
    } else if (ch == ',' && i + 1 < prefix.size() && prefix[i + 1] != ' ') {
      refusePrefix(prefix, "arguments are separated by \", \"");
    } else if (ch == ' ' && prefix[i - 1] != ',') {
      refusePrefix(prefix, "no argument starts or ends with a space");
    } else if (ch == ',') {
      // Steps over the comma and its space. In "FindClass(a, b" the comma is at 11, so the next
      // argument starts at 13.
      argumentStart = i + 2;
    } else if (ch == '.' && argumentStart == open + 1 && startsWithClassName(name)) {
      refusePrefix(prefix, "class names are written in slash form, e.g. com/x/Y");
    }
  }
}

}  // namespace

// Refuses a filter that looks like a JNI call but could match nothing. It reads the leading name
// up to "(": "GetEnv(" gives a name of 6 characters, which is a known call and has its arguments
// checked. Anything not recognised as a call passes, since a test may write free text with note().
void checkJournalPrefix(const std::string& prefix) {
  std::size_t end = 0;
  while (end < prefix.size() &&
         (std::isalnum(static_cast<unsigned char>(prefix[end])) || prefix[end] == '_')) {
    ++end;
  }
  if (end == prefix.size() || prefix[end] != '(') return;  // a name's prefix, or a note
  const std::string name = prefix.substr(0, end);
  if (!detail::isEnvFunctionName(name) && !isVmFunctionName(name)) return;  // a note
  // NewObjectV is named separately because it does not end in "MethodV".
  if (endsWith(name, "MethodV") || name == "NewObjectV") {
    refusePrefix(prefix, "the ...V forms are written under the plain name, e.g. CallVoidMethod(");
  }
  checkArguments(prefix, name, end);
}

// Tests for a subsequence: other entries may lie between the expected ones. With entries A, B, C,
// expecting A, C succeeds, while C, B fails with B missing as expected entry 2, after C. Taking
// the earliest match each time is enough, as it leaves the most entries for the rest. An empty
// expectation succeeds.
bool appearsInOrder(const std::vector<std::string>& entries,
                    const std::vector<std::string>& expected, std::string* why) {
  std::size_t next = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    while (next < entries.size() && entries[next] != expected[i]) ++next;
    if (next == entries.size()) {
      // The explanation is optional and is written only on failure, so on success the caller's
      // string keeps its old content.
      if (why) {
        *why = "missing \"" + expected[i] + "\" (expected entry " + std::to_string(i + 1) +
               (i ? ", after \"" + expected[i - 1] + "\"" : "") + ")";
      }
      return false;
    }
    // Moves past the matched entry so it cannot be used twice: expecting A, A needs two separate A
    // entries.
    ++next;
  }
  return true;
}

}  // namespace fakejni
