// The out-of-line parts of the engine-thread paths: the VM pointer, the
// thread-exit mark and its destructor, attaching, and the cold reporting of
// Java exceptions. See thread_env.h.
#include "thread_env.h"

#include <pthread.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "audio_thread_units.h"
#include "code_size.h"
#include "jni_compat.h"
#include "jni_scoped.h"
#include "qv_log.h"
#include "schedule_point.h"
#include "thread_unit.h"
#include "upcall.h"

namespace threadenv {

std::atomic<JavaVM*> gBridgeVm{nullptr};
std::atomic<bool> gKeysMade{false};
pthread_key_t gAttachedEnvKey;

namespace {

// The VM the bridge's threads were attached to, which a thread detaches
// from. Set at load and never cleared: a thread attached before an unload is
// still attached to the VM, which outlives the library, and must still be
// detached.
std::atomic<JavaVM*> gExitVm{nullptr};

JavaVM* attachedVm() { return gExitVm.load(std::memory_order_acquire); }

pthread_key_t gLeftAttachedKey;
pthread_once_t gKeyOnce = PTHREAD_ONCE_INIT;

// The one Java thread a marked thread may have left running: the capture
// its start made, when no stop or join followed on any thread.
bool letGoOfCapture(JNIEnv* env) {
  return threadunit::letGoAtThreadEnd<AudioCaptureUnitJni>(
      env, "AudioCaptureUnitJni::StartCaptureThread", "stopRecord()");
}

// The thread-exit destructor; `value` is the name of the function that
// attached the thread (the key's value is null again by now). The kept env
// goes first, so that an upcall from a later destructor asks GetEnv again
// (glibc clears every value as it passes, bionic only those of keys with a
// destructor). A thread that someone else detached meanwhile only forgets
// its capture.
REDAVIVU_COLD void detachAtThreadEnd(void* value) {
  const char* attachedBy = static_cast<const char*>(value);
  REDAVIVU_SCHEDULE_POINT("kept env cleared at the thread's end");
  pthread_setspecific(gAttachedEnvKey, nullptr);
  JavaVM* vm = attachedVm();
  JNIEnv* env = nullptr;
  if (vm == nullptr || jnicompat::getEnv(vm, &env) != JNI_OK || env == nullptr) {
    threadunit::forgetStarter<AudioCaptureUnitJni>();
    return;
  }
  javaThrew(env, attachedBy, "a Java call before the thread ended");
  const bool capture = letGoOfCapture(env);
  // The attach-once build detaches every engine thread here by design; only
  // a skipped stop and join is worth a line there.
  if (!threadunit::kAttachOnce || capture) {
    QV_LOGW("%s: engine thread ended without its stop and join; detached at its end%s", attachedBy,
            capture ? ", its capture thread asked to stop" : "");
  }
  vm->DetachCurrentThread();
}

// Both keys or neither: a kept env must end with its mark.
void makeKeys() {
  if (pthread_key_create(&gAttachedEnvKey, nullptr) == 0) {
    if (pthread_key_create(&gLeftAttachedKey, detachAtThreadEnd) == 0) {
      gKeysMade.store(true, std::memory_order_release);
      return;
    }
    pthread_key_delete(gAttachedEnvKey);
  }
  QV_LOGE("JNI_OnLoad: no thread-exit key; engine threads left attached stay attached");
}

}  // namespace

// The key is made before the VM is published, so that every engine thread
// that reads the VM finds the key too.
void publishVm(JavaVM* vm) {
  gJavaVM = vm;
  AudioClient::mJavaVM = vm;
  pthread_once(&gKeyOnce, makeKeys);
  gExitVm.store(vm, std::memory_order_release);
  gBridgeVm.store(vm, std::memory_order_release);
}

void retractVm() {
  gBridgeVm.store(nullptr, std::memory_order_release);
  AudioClient::mJavaVM = nullptr;
  gJavaVM = nullptr;
}

void markLeftAttached(const char* function, JNIEnv* env) {
  if (!gKeysMade.load(std::memory_order_acquire)) return;
  REDAVIVU_SCHEDULE_POINT("kept env and mark written");
  if (env != nullptr) pthread_setspecific(gAttachedEnvKey, env);
  if (pthread_getspecific(gLeftAttachedKey) != nullptr) return;
  pthread_setspecific(gLeftAttachedKey, const_cast<char*>(function));
}

void unmarkLeftAttached() {
  if (!gKeysMade.load(std::memory_order_acquire)) return;
  REDAVIVU_SCHEDULE_POINT("kept env and mark cleared");
  pthread_setspecific(gAttachedEnvKey, nullptr);
  pthread_setspecific(gLeftAttachedKey, nullptr);
  threadunit::forgetStarter<AudioCaptureUnitJni>();
}

bool leftAttachedByBridge() {
  return gKeysMade.load(std::memory_order_acquire) &&
         pthread_getspecific(gLeftAttachedKey) != nullptr;
}

jint attachCurrentThread(JavaVM* vm, JNIEnv** env) {
  if (!threadunit::kAttachOnce) return jnicompat::attachCurrentThread(vm, env);
  // A name for traces; the kernel's thread ID tells threads apart.
  char name[32];
  snprintf(name, sizeof name, "qvsdk-engine-%ld", static_cast<long>(syscall(SYS_gettid)));
  JavaVMAttachArgs args = {JNI_VERSION_1_6, name, nullptr};
  return jnicompat::attachCurrentThread(vm, env, &args);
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

namespace threadunit {

bool attachOnce(JNIEnv** env, const char* function) {
  JavaVM* vm = threadenv::vm();
  if (vm == nullptr) return false;
  if (jnicompat::getEnv(vm, env) == JNI_OK && *env != nullptr) return true;
  *env = nullptr;
  const jint status = threadenv::attachCurrentThread(vm, env);
  if (*env != nullptr) threadenv::markLeftAttached(function, *env);
  return status == JNI_OK;
}

// From the VM the thread was attached to, also when an unload came in
// between: an attached thread is always detached.
void detachAndUnmark() {
  JavaVM* vm = threadenv::attachedVm();
  if (vm == nullptr) return;
  vm->DetachCurrentThread();
  threadenv::unmarkLeftAttached();
}

REDAVIVU_COLD void logClaimLost(const char* function) {
  QV_LOGE("%s: an ended engine thread is letting go of the Java thread, nothing done", function);
}

}  // namespace threadunit

namespace upcall {

// Off the attach-once build's common path: GetEnv, and an attach where it
// gives no env. A thread with an env here was attached before, by the app
// or by a capture start of the default build (a thread the attach-once
// build attached came with its kept env): nothing is checked after its
// upcall, and an exception stays pending for the thread's owner.
void ThreadEnv::reach() {
  JavaVM* vm = threadenv::vm();
  if (vm == nullptr) return;  // unloaded: nothing to attach to
  jnicompat::getEnv(vm, &env_);
  if (env_ != nullptr) return;
  threadenv::attachCurrentThread(vm, &env_);
  checkAfter_ = env_ != nullptr;
  if (threadenv::kAttachOnce && checkAfter_) {
    threadenv::markLeftAttached(upcall_, env_);
    return;
  }
  detachVm_ = vm;  // whatever happened
}

// The default build checks only before its own detach. The attach-once
// build comes here with checkAfter_ only once its destructor saw an
// exception pending on a thread the bridge attached (checkAfter_ and
// detachVm_ exclude each other there).
void ThreadEnv::finish() {
  if (checkAfter_ && (threadenv::kAttachOnce || env_->ExceptionCheck())) {
    threadenv::reportAndClear(env_, upcall_, "upcall");
  }
  if (detachVm_ != nullptr) detachVm_->DetachCurrentThread();
}

}  // namespace upcall
