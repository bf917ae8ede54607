// The context of one JNI call: takes the fake's lock, checks the env, the thread
// and the pending exception, and offers the checked lookups every function needs.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "state.h"

namespace fakejni::detail {

// Whether a function may be called while an exception is pending.
enum class WithPending { kForbidden, kAllowed };

class Call {
 public:
  Call(JNIEnv* env, const char* name, WithPending pending = WithPending::kForbidden);

  void log(const std::vector<std::string>& args);
  void violation(const std::string& what);

  std::string describe(const void* handle) { return impl.describe(handle); }
  std::string describe(jfieldID id);
  std::string describe(jmethodID id);

  // Checked access to what a handle points to; violations are recorded. Null
  // for a null or foreign handle (a deleted one still yields its entity).
  Entity* resolve(const void* handle);
  Entity* resolveNonNull(const void* handle, const char* role);
  Entity* resolveClass(jclass cls);
  Entity* resolveArray(jarray array, char elementKind);  // 'L' for object arrays
  Entity* resolveString(jstring str);
  FieldInfo* field(jfieldID id, bool isStatic);
  MethodInfo* method(jmethodID id, bool isStatic);

  jobject local(Entity* e) { return impl.makeRef(e, RefKind::kLocal, &thread); }
  void raise(const std::string& className, const std::string& message) {
    impl.raise(thread, className, message);
  }
  const Fault* fault(const std::string& subject) { return impl.takeFault(name, subject); }
  // Throws what a VM throws when allocation fails, unless the fault says not to.
  void failAllocation(const Fault& f);

  // Runs the Java code of `m` without the lock held and returns its result
  // converted for the caller (a reference becomes a new local reference).
  jvalue runJava(const MethodInfo& m, jobject self, const std::vector<jvalue>& args);

  JNIEnv* env;
  Impl& impl;
  std::unique_lock<std::mutex> lock;  // before `thread`: finding it needs the lock
  ThreadRec& thread;
  const char* name;
};

// Reads the arguments of a variadic call as the parameter descriptors say:
// small integers arrive as int, float as double.
std::vector<jvalue> decodeArgs(const std::vector<std::string>& params, va_list ap);

}  // namespace fakejni::detail
