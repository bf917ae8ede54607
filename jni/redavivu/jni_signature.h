// JNI method signatures derived from C++ function types, and method and
// constructor IDs that carry their Java method's type. The Call<Type>Method
// functions and NewObject are variadic: nothing checks their arguments
// against the signature the ID was looked up with, and a float among them
// travels as a double. A typed ID writes the method's type once, as the
// function type of its JNI call (void(jintArray, jintArray) is "([I[I)V");
// its lookup takes the signature from that type, and its call() (make() for
// a constructor) accepts exactly the parameter types, so a Java call whose
// arguments differ from its Java method does not compile.
#ifndef REDAVIVU_JNI_SIGNATURE_H
#define REDAVIVU_JNI_SIGNATURE_H

#include <jni.h>
#include <stddef.h>

#include <type_traits>

namespace jnisig {

// The descriptor of a type that crosses JNI. A type without one has no
// specialisation, and a signature naming it does not compile.
template <typename T>
struct Code;

#define JNISIG_CODE(Type, descriptor)          \
  template <>                                  \
  struct Code<Type> {                          \
    static constexpr char text[] = descriptor; \
  }
JNISIG_CODE(void, "V");
JNISIG_CODE(jboolean, "Z");
JNISIG_CODE(jbyte, "B");
JNISIG_CODE(jchar, "C");
JNISIG_CODE(jshort, "S");
JNISIG_CODE(jint, "I");
JNISIG_CODE(jlong, "J");
JNISIG_CODE(jfloat, "F");
JNISIG_CODE(jdouble, "D");
JNISIG_CODE(jbooleanArray, "[Z");
JNISIG_CODE(jbyteArray, "[B");
JNISIG_CODE(jcharArray, "[C");
JNISIG_CODE(jshortArray, "[S");
JNISIG_CODE(jintArray, "[I");
JNISIG_CODE(jlongArray, "[J");
JNISIG_CODE(jfloatArray, "[F");
JNISIG_CODE(jdoubleArray, "[D");
JNISIG_CODE(jstring, "Ljava/lang/String;");
#undef JNISIG_CODE

template <size_t N>
struct Text {
  char chars[N + 1];
};

constexpr size_t append(char* out, size_t at, const char* part) {
  while (*part != '\0') out[at++] = *part++;
  return at;
}

template <typename Result, typename... Params>
constexpr auto build(Result (*)(Params...)) {
  constexpr size_t length =
      2 + (sizeof(Code<Result>::text) - 1) + (0 + ... + (sizeof(Code<Params>::text) - 1));
  Text<length> signature{};
  size_t at = 0;
  signature.chars[at++] = '(';
  ((at = append(signature.chars, at, Code<Params>::text)), ...);
  signature.chars[at++] = ')';
  append(signature.chars, at, Code<Result>::text);
  return signature;
}

template <typename Function>
inline constexpr auto kSignature = build(static_cast<Function*>(nullptr));

// The signature of a method whose JNI call has the type Function:
// of<jint(jint, jfloat)>() is "(IF)I".
template <typename Function>
constexpr const char* of() {
  return kSignature<Function>.chars;
}

// What a variadic call passes for a value: the C promotions, written out.
template <typename T>
T passed(T value) {
  return value;
}
inline jdouble passed(jfloat value) { return value; }
inline jint passed(jboolean value) { return value; }
inline jint passed(jbyte value) { return value; }
inline jint passed(jchar value) { return value; }
inline jint passed(jshort value) { return value; }

// The Call<Type>Method functions of each result type an upcall has: on an
// object, the instance method's; on a class, the static method's.
template <typename Result>
struct Invoke;

#define JNISIG_INVOKE(Result, Type)                                             \
  template <>                                                                   \
  struct Invoke<Result> {                                                       \
    template <typename... Args>                                                 \
    static Result on(JNIEnv* env, jobject object, jmethodID id, Args... args) { \
      return env->Call##Type##Method(object, id, args...);                      \
    }                                                                           \
    template <typename... Args>                                                 \
    static Result on(JNIEnv* env, jclass cls, jmethodID id, Args... args) {     \
      return env->CallStatic##Type##Method(cls, id, args...);                   \
    }                                                                           \
  }
JNISIG_INVOKE(void, Void);
JNISIG_INVOKE(jboolean, Boolean);
JNISIG_INVOKE(jint, Int);
#undef JNISIG_INVOKE

template <typename... Params>
struct Parameters {};

// Exactly the Java parameters' types: a conversion C++ would make silently
// (a jfloat into a jint, a double into a jfloat) is the mistake this catches.
template <typename... Params, typename... Args>
constexpr void checkArguments(Parameters<Params...>, Parameters<Args...>) {
  static_assert(sizeof...(Params) == sizeof...(Args),
                "a Java call passes a different number of arguments than its Java method takes");
  if constexpr (sizeof...(Params) == sizeof...(Args)) {
    static_assert((std::is_same<Params, Args>::value && ...),
                  "a Java call's argument type differs from its Java parameter's type");
  }
}

// The ID of a method whose JNI call has the type Function, called on a
// Receiver: an object (Method) or, for a static method, its class
// (StaticMethod).
template <typename Receiver, typename Function>
class TypedMethod;

template <typename Receiver, typename Result, typename... Params>
class TypedMethod<Receiver, Result(Params...)> {
 public:
  // Where the lookup stores the ID.
  constexpr jmethodID* slot() { return &id_; }

  template <typename... Args>
  Result call(JNIEnv* env, Receiver receiver, Args... args) const {
    checkArguments(Parameters<Params...>(), Parameters<Args...>());
    return Invoke<Result>::on(env, receiver, id_, passed(args)...);
  }

 private:
  jmethodID id_ = nullptr;
};

template <typename Function>
using Method = TypedMethod<jobject, Function>;
template <typename Function>
using StaticMethod = TypedMethod<jclass, Function>;

// The ID of a constructor, whose JNI call has the type Function
// (void(Params...)): make() is NewObject, taking exactly the parameter types.
template <typename Function>
class Constructor;

template <typename... Params>
class Constructor<void(Params...)> {
 public:
  // Where the lookup stores the ID.
  constexpr jmethodID* slot() { return &id_; }

  template <typename... Args>
  jobject make(JNIEnv* env, jclass cls, Args... args) const {
    checkArguments(Parameters<Params...>(), Parameters<Args...>());
    return env->NewObject(cls, id_, passed(args)...);
  }

 private:
  jmethodID id_ = nullptr;
};

}  // namespace jnisig

#endif  // REDAVIVU_JNI_SIGNATURE_H
