// The calling thread's record, the VM pointers, attaching, and the cold
// reporting of Java exceptions. See thread_env.h; the thread-exit destructor
// is in thread_exit.cpp.
#include "thread_env.h"

#include <pthread.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "code_size.h"
#include "jni_compat.h"
#include "jni_scoped.h"
#include "qv_log.h"

namespace threadenv {

std::atomic<JavaVM*> gBridgeVm{nullptr};
std::atomic<bool> gKeyMade{false};
pthread_key_t gRecordKey;

namespace {

std::atomic<JavaVM*> gExitVm{nullptr};

// java.lang.Thread, for the attach-once build's check of a thread's end.
struct JavaThreadClass {
  jclass cls = nullptr;
  jmethodID currentThread = nullptr;
  jmethodID getId = nullptr;
};
JavaThreadClass gJavaThread;

}  // namespace

void makeExitKey();  // thread_exit.cpp

void publishVm(JavaVM* vm) {
  makeExitKey();
  gExitVm.store(vm, std::memory_order_release);
  gBridgeVm.store(vm, std::memory_order_release);
}

void retractVm() { gBridgeVm.store(nullptr, std::memory_order_release); }

JavaVM* attachedVm() { return gExitVm.load(std::memory_order_acquire); }

void dropRecord() {
  ThreadRecord* record = threadenv::record();
  if (record == nullptr) return;
  if (record->owes != nullptr) record->owes->forgive(*record);
  REDAVIVU_SCHEDULE_POINT("drop record");
  pthread_setspecific(gRecordKey, nullptr);
  delete record;
}

ThreadRecord* confirmedAfterAttach(JNIEnv* env) {
  ThreadRecord* record = threadenv::record();
  if (record == nullptr || record->env == env) return record;
  dropRecord();
  return nullptr;
}

ThreadRecord* confirmed(JavaVM* vm, JNIEnv** env) {
  *env = nullptr;
  jnicompat::getEnv(vm, env);
  return confirmedAfterAttach(*env);
}

// Leaves nothing pending and no local reference. The default build never
// binds java.lang.Thread, so it answers 0 there.
REDAVIVU_COLD jlong currentJavaThread(JNIEnv* env) {
  if (!kAttachOnce || gJavaThread.getId == nullptr) return 0;
  jniscoped::LocalRef<jobject> thread(
      env, env->CallStaticObjectMethod(gJavaThread.cls, gJavaThread.currentThread));
  jlong id = 0;
  if (!env->ExceptionCheck() && thread.get() != nullptr)
    id = env->CallLongMethod(thread.get(), gJavaThread.getId);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    id = 0;
  }
  return id;
}

ThreadRecord* keep(JNIEnv* env, const char* function, Keeper keeper) {
  if (!recording()) return nullptr;
  auto* record = new (std::nothrow) ThreadRecord{env, function, keeper, nullptr, 0};
  if (record == nullptr) return nullptr;
  record->javaThread = currentJavaThread(env);
  REDAVIVU_SCHEDULE_POINT("keep");
  if (pthread_setspecific(gRecordKey, record) == 0) return record;
  delete record;
  return nullptr;
}

jint attachCurrentThread(JavaVM* vm, JNIEnv** env, bool named) {
  if (!named) return jnicompat::attachCurrentThread(vm, env);
  // A name for traces; the kernel's thread ID tells threads apart.
  char name[32];
  snprintf(name, sizeof name, "qvsdk-engine-%ld", static_cast<long>(syscall(SYS_gettid)));
  JavaVMAttachArgs args = {JNI_VERSION_1_6, name, nullptr};
  return jnicompat::attachCurrentThread(vm, env, &args);
}

REDAVIVU_RARE void bindJavaThread(JNIEnv* env) {
  jclass local = env->FindClass("java/lang/Thread");
  if (local != nullptr) {
    gJavaThread.cls = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
  }
  if (gJavaThread.cls != nullptr) {
    gJavaThread.currentThread =
        env->GetStaticMethodID(gJavaThread.cls, "currentThread", "()Ljava/lang/Thread;");
  }
  if (gJavaThread.currentThread != nullptr) {
    gJavaThread.getId = env->GetMethodID(gJavaThread.cls, "getId", "()J");
  }
  env->ExceptionClear();
}

namespace {

// The class name of a Java exception as Class.getName() gives it, into
// `name`; a placeholder when the VM cannot tell. It leaves nothing pending
// and deletes every local reference it made.
REDAVIVU_COLD void exceptionClassName(JNIEnv* env, jthrowable thrown, char* name, size_t size) {
  snprintf(name, size, "%s", "(unknown class)");
  if (thrown == nullptr) return;
  jniscoped::LocalRef<jclass> cls(env, env->GetObjectClass(thrown));
  jniscoped::LocalRef<jclass> classClass(env, env->GetObjectClass(cls.get()));
  jmethodID getName = env->GetMethodID(classClass.get(), "getName", "()Ljava/lang/String;");
  jstring text = nullptr;
  if (getName != nullptr) text = static_cast<jstring>(env->CallObjectMethod(cls.get(), getName));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    text = nullptr;
  }
  jniscoped::LocalRef<jstring> textRef(env, text);
  jniscoped::UtfChars chars(env, text);
  if (!jniscoped::emptyAfterClearing(env, chars)) snprintf(name, size, "%s", chars.get());
}

}  // namespace

// Cleared at once, so that none is pending at the next JNI call, at a detach
// (which hands a pending one to the uncaught-exception handler) or when the
// engine thread goes on.
REDAVIVU_COLD void reportAndClear(JNIEnv* env, const char* function, const char* javaCall) {
  jniscoped::LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
  env->ExceptionClear();
  char name[128];
  exceptionClassName(env, thrown.get(), name, sizeof name);
  QV_LOGE("%s: %s threw %s", function, javaCall, name);
}

}  // namespace threadenv
