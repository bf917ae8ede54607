// A scriptable JavaVM/JNIEnv for unit tests of native code.
//
// FakeJvm models a small Java world (classes, objects, strings, arrays) behind
// real JNI function tables, so native code under test runs unchanged. It keeps a
// journal of every JNI call, counts references and pinned buffers, records
// misuse as violations instead of crashing, and fails chosen calls on demand.
// See README.md next to this header for the journal format and an example.
#pragma once

#include <jni.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace fakejni {

namespace detail {
struct Impl;
struct ClassInfo;
}  // namespace detail

// The Java code of a modelled method or constructor. `self_or_class` is the
// receiver (the new object for a constructor, the class for a static method);
// object arguments are the caller's handles, valid for the call. A handler may
// call back into JNI through `env` and may throw (FakeJvm::throwJava or
// env->ThrowNew). Its result is read according to the method's return type.
using Handler =
    std::function<jvalue(JNIEnv* env, jobject self_or_class, const std::vector<jvalue>& args)>;

// An initial or assigned field value: any integer, bool, floating value or
// reference (jobject, jstring, ..., nullptr). It is converted to the field's type.
class Init {
 public:
  Init() = default;
  template <class T>
  Init(T v) {  // NOLINT(google-explicit-constructor): values read naturally at call sites
    if constexpr (std::is_null_pointer_v<T>) {
      kind_ = Kind::kRef;
    } else if constexpr (std::is_pointer_v<T>) {
      static_assert(std::is_convertible_v<T, jobject>, "only references are pointer values");
      kind_ = Kind::kRef;
      ref_ = v;
    } else if constexpr (std::is_floating_point_v<T>) {
      kind_ = Kind::kFloating;
      floating_ = static_cast<double>(v);
    } else {
      static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "unsupported field value");
      kind_ = Kind::kIntegral;
      integral_ = static_cast<std::int64_t>(v);
    }
  }

  enum class Kind { kZero, kIntegral, kFloating, kRef };
  Kind kind() const { return kind_; }
  std::int64_t integral() const { return integral_; }
  double floating() const { return floating_; }
  jobject ref() const { return ref_; }

 private:
  Kind kind_ = Kind::kZero;
  std::int64_t integral_ = 0;
  double floating_ = 0;
  jobject ref_ = nullptr;
};

// Builder for one modelled class; returned by FakeJvm::defineClass. Defining a
// member again with the same name and signature replaces it.
class JavaClass {
 public:
  JavaClass& field(const std::string& name, const std::string& sig, Init initial = {});
  JavaClass& staticField(const std::string& name, const std::string& sig, Init value = {});
  // A method without handler does nothing and returns zero/null.
  JavaClass& method(const std::string& name, const std::string& sig, Handler handler = {});
  JavaClass& staticMethod(const std::string& name, const std::string& sig, Handler handler = {});
  JavaClass& constructor(const std::string& sig, Handler handler = {});

  const std::string& name() const;
  // A handle to the class, as a Java caller would pass it to a static native.
  jclass ref() const;

 private:
  friend class FakeJvm;
  JavaClass(detail::Impl* impl, detail::ClassInfo* cls) : impl_(impl), cls_(cls) {}
  detail::Impl* impl_;
  detail::ClassInfo* cls_;
};

// One injected failure. Calls named `call` whose subject matches are counted;
// the first `afterSuccesses` of them succeed, the next `times` fail (-1: all).
//
// Subjects: FindClass and NewObject: the class name; Get[Static]{Field,Method}ID:
// "class.member" (any signature) or "class.member sig"; Get*ArrayElements,
// GetStringUTFChars, NewGlobalRef: the label of the array/string/object; others:
// no subject (use ""). An empty subject matches every call.
//
// Failing means: return null (GetEnv/Attach: the status below) and, unless
// withoutException(), leave pending what a VM would: NoClassDefFoundError,
// NoSuchFieldError, NoSuchMethodError, OutOfMemoryError (none for NewGlobalRef).
struct Fault {
  explicit Fault(std::string call_name, std::string subject_text = "");
  Fault& afterSuccesses(int n) {
    skip = n;
    return *this;
  }
  Fault& times(int n) {
    count = n;
    return *this;
  }
  Fault& withoutException() {
    raise = false;
    return *this;
  }
  // GetEnv / AttachCurrentThread[AsDaemon]: status to return (defaults:
  // JNI_EDETACHED for GetEnv, JNI_ERR for attaching).
  Fault& returning(jint s) {
    status = s;
    return *this;
  }
  // AttachCurrentThread[AsDaemon]: attach the thread and write its env anyway,
  // returning the status above (a VM that reports failure but attached).
  Fault& writingEnv() {
    writes_env = true;
    return *this;
  }

  std::string call;
  std::string subject;
  int skip = 0;
  int count = -1;
  bool raise = true;
  jint status = JNI_ERR;
  bool writes_env = false;
};

// What the fake knows about one thread.
struct ThreadInfo {
  std::string label;  // "main" for the creating thread, "T1", "T2", ... in order of first contact
  bool attached = false;
  bool java_thread = false;  // the creating thread, or one that called enterJavaThread()
  int attaches = 0;          // AttachCurrentThread calls that attached it
  int detaches = 0;          // DetachCurrentThread calls that detached it
  std::size_t live_local_refs = 0;
  bool ended = false;           // the std::thread has exited
  bool ended_attached = false;  // ... while still attached
};

class FakeJvm {
 public:
  // The creating thread becomes an attached Java thread.
  FakeJvm();
  ~FakeJvm();
  FakeJvm(const FakeJvm&) = delete;
  FakeJvm& operator=(const FakeJvm&) = delete;

  JavaVM* vm();
  // The current thread's env, or null when it is not attached.
  JNIEnv* env();
  // Value returned by GetVersion (default JNI_VERSION_1_6).
  void setVersion(jint version);

  // --- Java model -----------------------------------------------------------
  // `name` in slash form ("com/qvsdk/mobile/util/SdkEnvironment"). Array classes
  // ("[S") and a few java/lang classes (Object, String, Thread, the common
  // exceptions and errors) exist without being defined.
  JavaClass defineClass(const std::string& name);
  bool hasClass(const std::string& name);

  // Handles made here are held by the test: usable on every thread, never
  // counted as local or global references, and DeleteLocalRef leaves them valid.
  jclass classRef(const std::string& name);
  // A new object; fields start at their declared initial values. No constructor runs.
  jobject newObject(const std::string& className);
  jstring newString(const char* modifiedUtf8);  // null in, null out
  jbyteArray newByteArray(const std::vector<jbyte>& values);
  jshortArray newShortArray(const std::vector<jshort>& values);
  jintArray newIntArray(const std::vector<jint>& values);
  // elementClass e.g. "[S" for short[][] or "java/lang/String".
  jobjectArray newObjectArray(const std::string& elementClass, const std::vector<jobject>& values);

  // Read-back. A handle may be deleted already; its entity is still there.
  std::string label(jobject ref);  // "QVMediaJniProxy#1", "byte[]#2", "null"
  std::string className(jobject ref);
  bool sameObject(jobject a, jobject b);
  jvalue field(jobject obj, const std::string& name);
  jlong longField(jobject obj, const std::string& name) { return field(obj, name).j; }
  jint intField(jobject obj, const std::string& name) { return field(obj, name).i; }
  jboolean booleanField(jobject obj, const std::string& name) { return field(obj, name).z; }
  jobject objectField(jobject obj, const std::string& name) { return field(obj, name).l; }
  void setField(jobject obj, const std::string& name, Init value);
  jvalue staticField(const std::string& className, const std::string& name);
  jint staticIntField(const std::string& className, const std::string& name) {
    return staticField(className, name).i;
  }
  void setStaticField(const std::string& className, const std::string& name, Init value);
  std::vector<jbyte> byteArray(jobject array);
  std::vector<jshort> shortArray(jobject array);
  std::vector<jint> intArray(jobject array);
  std::vector<jobject> objectArray(jobject array);
  std::optional<std::string> string(jobject str);  // nullopt for a null handle

  // --- References and pins --------------------------------------------------
  std::size_t liveLocalRefs();       // of the current thread
  std::size_t totalLiveLocalRefs();  // of all threads
  // Drops the current thread's local references, as returning from a native
  // method does; returns how many there were.
  std::size_t dropLocalRefs();
  // Labels of local references dropped by DetachCurrentThread (never deleted).
  std::vector<std::string> leakedLocalRefs();
  // Exceptions still pending when a native thread detached (a VM hands them to
  // the uncaught-exception handler), as "java/lang/OutOfMemoryError (thread T1)".
  std::vector<std::string> exceptionsAtDetach();
  std::size_t globalRefCount();
  std::vector<std::string> globalRefTargets();  // labels, in creation order
  std::size_t globalRefsTo(jobject ref);
  std::size_t livePins();  // unreleased array elements and UTF chars

  // --- Exceptions -----------------------------------------------------------
  // Sets a pending exception on the current thread, as Java code throwing does
  // (no journal entry). The class need not be defined.
  void throwJava(const std::string& className, const std::string& message = "");
  std::optional<std::string> pendingException();  // class name, current thread
  std::string pendingExceptionMessage();
  void clearException();

  // --- Threads --------------------------------------------------------------
  bool isAttached();
  // Makes the current thread an attached Java thread (as one started by Java
  // would be) and returns its env; leaveJavaThread() detaches it again.
  JNIEnv* enterJavaThread();
  void leaveJavaThread();
  int attachCount();  // all threads
  int detachCount();
  int threadsEndedAttached();
  ThreadInfo threadInfo();  // current thread
  // A thread attached again after a detach gets the JNIEnv* of its previous
  // attachment, as HotSpot may hand out the same address (default: a new one).
  void reuseEnvOnReattach(bool reuse);
  std::vector<ThreadInfo> threads();

  // --- Faults ---------------------------------------------------------------
  void inject(const Fault& fault);
  void clearFaults();
  void failGetEnv(jint status = JNI_EDETACHED);
  // Default: JNI_ERR and no env. writesEnv: attaches and writes the env anyway.
  // returning(JNI_OK) without env: use inject(Fault("AttachCurrentThread").returning(JNI_OK)).
  void failAttach(jint status = JNI_ERR, bool writesEnv = false);
  void failFindClass(const std::string& className);
  // Fails Get[Static]FieldID / Get[Static]MethodID of the member; sig "" = any.
  void failLookup(const std::string& className, const std::string& member,
                  const std::string& sig = "");

  // --- Journal and violations ----------------------------------------------
  std::vector<std::string> journal();
  std::vector<std::string> threadJournal();  // entries made on the current thread
  // Entries starting with one of the prefixes, e.g. {"Call", "qvmediasdk_"}.
  // Throws std::invalid_argument for a prefix no JNI entry can start with
  // (see checkJournalPrefix), so that "nothing matched" proves something.
  std::vector<std::string> journalMatching(const std::vector<std::string>& prefixes);
  void clearJournal();
  // Runs `hook` on the calling thread with the journal entry of every JNI env
  // call, after the entry is made and before the call acts, without the
  // fake's lock: a hook may block its thread to open a window for another
  // thread (a reference deleted between its read and its use). Null removes it.
  void onCall(std::function<void(const std::string& entry)> hook);
  // The same for every JNI call, the invocation calls (GetEnv,
  // AttachCurrentThread[AsDaemon], DetachCurrentThread) included: one step
  // of a thread for a schedule explorer. Runs after the onCall hook. Null
  // removes it.
  void onStep(std::function<void(const std::string& entry)> hook);
  // Adds a foreign entry (e.g. an engine substitute's "qvmediasdk_start(H1)").
  void note(const std::string& entry);
  std::vector<std::string> violations();
  void clearViolations();

 private:
  std::unique_ptr<detail::Impl> impl_;
};

namespace detail {
template <class R, class Vm, class Out, class Args>
Out secondParameter(R (*)(Vm, Out, Args));
using VmFunctions = std::remove_const_t<std::remove_pointer_t<decltype(JavaVM::functions)>>;
}  // namespace detail

// The env out-parameter of AttachCurrentThread: void** in the JDK's jni.h,
// JNIEnv** in Android's. `vm->AttachCurrentThread(fakejni::envOut(&env), nullptr)`
// compiles against both.
using AttachEnvOut = decltype(detail::secondParameter(detail::VmFunctions{}.AttachCurrentThread));
inline AttachEnvOut envOut(JNIEnv** env) { return reinterpret_cast<AttachEnvOut>(env); }

// Throws std::invalid_argument when `prefix` begins like a JNI entry
// ("FindClass(", "GetEnv(") but goes on in a form the journal never writes:
// a quoted class name, a class in dot form, arguments not separated by ", ",
// a ...V call name. Other prefixes (notes, bare name prefixes) pass.
void checkJournalPrefix(const std::string& prefix);

// Entries of `entries` that start with one of `prefixes`.
std::vector<std::string> filterByPrefix(const std::vector<std::string>& entries,
                                        const std::vector<std::string>& prefixes);

// True when `expected` occurs in `entries` in order (other entries may lie in
// between). Otherwise false, and `why` (if given) names the first missing entry.
bool appearsInOrder(const std::vector<std::string>& entries,
                    const std::vector<std::string>& expected, std::string* why = nullptr);

}  // namespace fakejni
