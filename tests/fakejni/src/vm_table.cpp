// The JavaVM function table: per-thread attach state, with injectable failures.
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "format.h"
#include "state.h"

namespace fakejni::detail {

Impl& implOf(JavaVM* vm) {
  if (vm == nullptr) {
    std::fprintf(stderr, "fakejni: invocation function called through a null JavaVM*\n");
    std::abort();
  }
  return *reinterpret_cast<VmBlock*>(vm)->impl;
}

namespace {

// The lock and the current thread for one invocation call.
struct VmCall {
  VmCall(JavaVM* vm, const char* n)
      : impl(implOf(vm)), lock(impl.mu), thread(impl.currentThread()), name(n) {}
  void log(const std::vector<std::string>& args) {
    impl.recordAndRunHooks(lock, thread, callText(name, args), false);
  }

  Impl& impl;
  std::unique_lock<std::mutex> lock;
  ThreadRec& thread;
  const char* name;
};

std::string attachArgsText(const void* args) {
  if (args == nullptr) return "null";
  const auto* a = static_cast<const JavaVMAttachArgs*>(args);
  return "{" + versionName(a->version) + ", " + quoted(a->name) + ", " +
         (a->group ? "group" : "null") + "}";
}

bool supportedVersion(jint version) {
  return version == JNI_VERSION_1_1 || version == JNI_VERSION_1_2 || version == JNI_VERSION_1_4 ||
         version == JNI_VERSION_1_6;
}

// Writes an env through the slot's own pointer type (void** or JNIEnv**).
template <class Out>
void store(Out* out, JNIEnv* env) {
  *out = static_cast<Out>(env);
}

template <class PEnv>
jint attachImpl(const char* name, JavaVM* vm, PEnv penv, void* args) {
  VmCall c(vm, name);
  c.log({attachArgsText(args)});
  if (penv == nullptr) {
    c.impl.violation(std::string(name) + ": null env pointer");
    return JNI_ERR;
  }
  if (const Fault* f = c.impl.takeFault(name, "")) {
    if (f->writes_env) {
      if (!c.thread.attached) {
        c.impl.attach(c.thread);
        ++c.thread.attaches;
        ++c.impl.attach_count;
      }
      store(penv, &c.thread.env->env);
    }
    return f->status;
  }
  if (!c.thread.attached) {
    c.impl.attach(c.thread);
    ++c.thread.attaches;
    ++c.impl.attach_count;
  }
  store(penv, &c.thread.env->env);
  return JNI_OK;
}

using AttachSlot = decltype(VmTable::AttachCurrentThread);

template <class Slot>
struct SecondParam;
template <class R, class A, class B, class C>
struct SecondParam<R (*)(A, B, C)> {
  using Type = B;
};
using PEnv = typename SecondParam<AttachSlot>::Type;

jint AttachCurrentThread(JavaVM* vm, PEnv penv, void* args) {
  return attachImpl("AttachCurrentThread", vm, penv, args);
}

jint AttachCurrentThreadAsDaemon(JavaVM* vm, PEnv penv, void* args) {
  return attachImpl("AttachCurrentThreadAsDaemon", vm, penv, args);
}

jint DetachCurrentThread(JavaVM* vm) {
  VmCall c(vm, "DetachCurrentThread");
  c.log({});
  if (c.thread.java) {
    c.impl.violation("DetachCurrentThread: thread " + c.thread.label + " is a Java thread");
    return JNI_ERR;
  }
  if (c.thread.attached) {
    c.impl.detach(c.thread);
    ++c.thread.detaches;
    ++c.impl.detach_count;
  }
  return JNI_OK;
}

jint GetEnv(JavaVM* vm, void** penv, jint version) {
  VmCall c(vm, "GetEnv");
  c.log({versionName(version)});
  if (penv == nullptr) {
    c.impl.violation("GetEnv: null env pointer");
    return JNI_ERR;
  }
  *penv = nullptr;
  if (const Fault* f = c.impl.takeFault("GetEnv", "")) return f->status;
  if (!c.thread.attached) return JNI_EDETACHED;
  if (!supportedVersion(version)) return JNI_EVERSION;
  *penv = &c.thread.env->env;
  return JNI_OK;
}

jint DestroyJavaVM(JavaVM*) {
  std::fprintf(stderr, "fakejni: unexpected call JavaVM->DestroyJavaVM\n");
  std::fflush(stderr);
  std::abort();
}

VmTable buildVmTable() {
  VmTable t{};
  t.DestroyJavaVM = DestroyJavaVM;
  t.AttachCurrentThread = AttachCurrentThread;
  t.DetachCurrentThread = DetachCurrentThread;
  t.GetEnv = GetEnv;
  t.AttachCurrentThreadAsDaemon = AttachCurrentThreadAsDaemon;
  return t;
}

}  // namespace

const VmTable& vmTable() {
  static const VmTable table = buildVmTable();
  return table;
}

}  // namespace fakejni::detail
