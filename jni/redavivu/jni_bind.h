// Field and method IDs bound from a table. Each row names a member of a Java
// class and the variable its ID goes to; one loop resolves a table in order.
// Every ID is stored in its variable before it is tested, so after a failure
// the rows before it keep their IDs and the failing row holds null.
#ifndef REDAVIVU_JNI_BIND_H
#define REDAVIVU_JNI_BIND_H

#include <jni.h>
#include <stddef.h>

#include "jni_signature.h"

namespace jnibind {

struct Member {
  enum Kind { kField, kStaticField, kMethod, kStaticMethod };
  Kind kind;
  jfieldID* field;    // for the field kinds
  jmethodID* method;  // for the method kinds
  const char* name;
  const char* signature;
};

constexpr Member field(jfieldID* id, const char* name, const char* signature) {
  return {Member::kField, id, nullptr, name, signature};
}
constexpr Member staticField(jfieldID* id, const char* name, const char* signature) {
  return {Member::kStaticField, id, nullptr, name, signature};
}
constexpr Member method(jmethodID* id, const char* name, const char* signature) {
  return {Member::kMethod, nullptr, id, name, signature};
}
constexpr Member staticMethod(jmethodID* id, const char* name, const char* signature) {
  return {Member::kStaticMethod, nullptr, id, name, signature};
}

// Rows of typed IDs (jni_signature.h): the signature comes from the ID's type.
template <typename Function>
constexpr Member method(jnisig::Method<Function>* id, const char* name) {
  return method(id->slot(), name, jnisig::of<Function>());
}
template <typename Function>
constexpr Member staticMethod(jnisig::StaticMethod<Function>* id, const char* name) {
  return staticMethod(id->slot(), name, jnisig::of<Function>());
}
template <typename Function>
constexpr Member constructor(jnisig::Constructor<Function>* id) {
  return method(id->slot(), "<init>", jnisig::of<Function>());
}

// What a failed lookup does: the VM returned null and raised NoSuchFieldError
// or NoSuchMethodError.
enum class OnMissing {
  kFailLoad,  // stop, the error left pending: JNI_OnLoad returns with it and the VM refuses the
              // library
  kStop,      // clear the error and stop; the rows after it are not looked up
  kSkip,      // clear the error and go on with the next row
};

// Stores the row's ID, then tells whether there is one.
inline bool lookUp(JNIEnv* env, jclass cls, const Member& row) {
  switch (row.kind) {
    case Member::kField:
      return (*row.field = env->GetFieldID(cls, row.name, row.signature)) != nullptr;
    case Member::kStaticField:
      return (*row.field = env->GetStaticFieldID(cls, row.name, row.signature)) != nullptr;
    case Member::kMethod:
      return (*row.method = env->GetMethodID(cls, row.name, row.signature)) != nullptr;
    case Member::kStaticMethod:
      return (*row.method = env->GetStaticMethodID(cls, row.name, row.signature)) != nullptr;
  }
  return false;
}

// Resolves the rows in order, storing each ID, and finds the first row whose
// ID stayed null: its result, null when every row resolved.
template <size_t N>
const Member* resolveFindingMissing(JNIEnv* env, jclass cls, const Member (&table)[N],
                                    OnMissing onMissing) {
  const Member* firstMissing = nullptr;
  for (const Member& row : table) {
    if (lookUp(env, cls, row)) continue;
    if (firstMissing == nullptr) firstMissing = &row;
    if (onMissing == OnMissing::kFailLoad) break;
    env->ExceptionClear();
    if (onMissing == OnMissing::kStop) break;
  }
  return firstMissing;
}

}  // namespace jnibind

#endif  // REDAVIVU_JNI_BIND_H
