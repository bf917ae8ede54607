/*
 * Looks after the Java state of threads the engine runs, through one VM pointer that must be set
 * first; until then both thread functions do nothing. Between two entries a pending exception is
 * cleared and counted, and at the end of a thread the same happens before it is detached.
 */
#include "jvm.h"

#include <jni.h>

#include <atomic>

#include "qvsub/engine_control.h"

namespace qvsub {
namespace {

std::atomic<JavaVM*> g_java_vm{nullptr};
std::atomic<int> g_pending_exceptions_found{0};

// The thread's status with the VM; `env` is set when it is usable.
jint thread_status(JavaVM* vm, JNIEnv** env) {
  *env = nullptr;
  // GetEnv only asks and does not attach the thread, so looking leaves its status unchanged.
  jint status = vm->GetEnv(reinterpret_cast<void**>(env), JNI_VERSION_1_4);
  if (status != JNI_OK) *env = nullptr;
  return status;
}

void clear_pending_exception(JNIEnv* env) {
  if (env->ExceptionCheck()) {
    ++g_pending_exceptions_found;
    env->ExceptionDescribe();
    env->ExceptionClear();
  }
}

}  // namespace

void set_java_vm(void* java_vm) { g_java_vm = static_cast<JavaVM*>(java_vm); }

bool java_vm_set() { return g_java_vm.load() != nullptr; }

void between_entries() {
  JavaVM* vm = g_java_vm.load();
  if (vm == nullptr) return;
  JNIEnv* env;
  if (thread_status(vm, &env) == JNI_OK && env != nullptr) clear_pending_exception(env);
}

int end_of_thread() {
  JavaVM* vm = g_java_vm.load();
  if (vm == nullptr) return -1;
  JNIEnv* env;
  if (thread_status(vm, &env) == JNI_EDETACHED) return 0;
  // Done before detaching, because the env may not be used afterwards.
  if (env != nullptr) clear_pending_exception(env);
  vm->DetachCurrentThread();
  return 1;
}

}  // namespace qvsub

extern "C" int qvsub_pending_exceptions_found(void) {
  return qvsub::g_pending_exceptions_found.load();
}
