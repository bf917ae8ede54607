// The parts the capture and playback thread units share. A unit is a class
// with the six members of ThreadUnitMembers (audio_thread_units.h); its
// binder resolves the Java thread class once at load, and its start, stop and
// join functions run on engine threads. Unlike the upcalls, the thread
// functions attach unconditionally and never ask GetEnv.
#ifndef REDAVIVU_THREAD_UNIT_H
#define REDAVIVU_THREAD_UNIT_H

#include <jni.h>
#include <stdio.h>

#include "audio_client.h"
#include "jni_bind.h"
#include "jni_compat.h"
#include "jni_scoped.h"
#include "qv_log.h"

namespace threadunit {

// What a unit binds of its Java thread class.
struct JavaThreadClass {
  const char* className;      // slash-separated, for FindClass
  const char* initSignature;  // of the constructor
  const char* stopName;       // the method that asks the thread to finish
};

template <typename Unit>
void unbind(JNIEnv* env) {
  if (Unit::mThreadClass != nullptr) env->DeleteGlobalRef(Unit::mThreadClass);
  Unit::mThreadClass = nullptr;
  Unit::mInitId = Unit::mStartId = Unit::mStopId = Unit::mJoinId = nullptr;
}

// Resolves the class and its four methods, stopping at the first failure,
// whose exception is cleared at once so that the loading thread can go on
// with the next JNI call. A failure leaves the unit unbound (mThreadClass
// null) and holding nothing; its thread functions then refuse to run.
template <typename Unit>
void bind(JNIEnv* env, const JavaThreadClass& java) {
  jclass local = env->FindClass(java.className);
  if (local == nullptr) {
    env->ExceptionClear();
    return;
  }
  Unit::mThreadClass = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (Unit::mThreadClass == nullptr) {
    env->ExceptionClear();
    return unbind<Unit>(env);
  }
  const jnibind::Member methods[] = {
      jnibind::method(&Unit::mInitId, "<init>", java.initSignature),
      jnibind::method(&Unit::mStartId, "start", "()V"),
      jnibind::method(&Unit::mStopId, java.stopName, "()V"),
      jnibind::method(&Unit::mJoinId, "join", "()V"),
  };
  if (jnibind::resolveFindingMissing(env, Unit::mThreadClass, methods, jnibind::OnMissing::kStop) !=
      nullptr) {
    unbind<Unit>(env);
  }
}

// AttachCurrentThread with null arguments; a thread already attached gets
// its own env. No VM (not loaded, or unloaded) counts as a failed attach.
inline bool attach(JNIEnv** env) {
  *env = nullptr;
  JavaVM* vm = gJavaVM;
  return vm != nullptr && jnicompat::attachCurrentThread(vm, env) == JNI_OK;
}

inline void detach() {
  JavaVM* vm = gJavaVM;
  if (vm != nullptr) vm->DetachCurrentThread();
}

// A start needs a bound unit that holds no thread: the engine starts a unit
// again only after joining it, and a second start would leak the first
// thread's reference.
template <typename Unit>
bool mayStart(const char* function) {
  if (Unit::mThreadClass == nullptr) {
    QV_LOGE("%s: Java thread class not bound", function);
    return false;
  }
  if (Unit::mThreadObj != nullptr) {
    QV_LOGE("%s: a Java thread is still held, refusing to start another", function);
    return false;
  }
  return true;
}

// Stop and join act on the thread that start made; without one there is
// nothing to call, so they do not attach at all.
template <typename Unit>
bool holdsThread(const char* function) {
  if (Unit::mThreadObj != nullptr) return true;
  QV_LOGE("%s: no Java thread held", function);
  return false;
}

// The class name of a Java exception as Class.getName() gives it, into
// `name`; a placeholder when the VM cannot tell. Only error paths come here;
// it leaves nothing pending and deletes every local reference it made.
inline void exceptionClassName(JNIEnv* env, jthrowable thrown, char* name, size_t size) {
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

// After each Java call of a thread function: an exception it raised is
// cleared at once, so none is pending at the next JNI call, at the detach
// (which hands a pending one to the uncaught-exception handler) or when the
// engine thread goes on; one error line names the function, the Java call
// and the exception's class. True when the call threw.
inline bool javaThrew(JNIEnv* env, const char* function, const char* javaCall) {
  if (!env->ExceptionCheck()) return false;
  jniscoped::LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
  env->ExceptionClear();
  char name[128];
  exceptionClassName(env, thrown.get(), name, sizeof name);
  QV_LOGE("%s: %s threw %s", function, javaCall, name);
  return true;
}

// Constructs the Java thread (`construct` makes the NewObject call), keeps
// it globally and starts it. The local reference is always deleted. Returns
// false when construction, the global reference or start() failed: then
// nothing is held, nothing is pending and the unit can start again later.
template <typename Unit, typename Construct>
bool constructKeepAndStart(JNIEnv* env, const char* function, Construct construct) {
  jobject local = construct();
  if (local == nullptr) {
    if (!javaThrew(env, function, "<init>"))
      QV_LOGE("%s: fail to construct the Java thread", function);
    return false;
  }
  jobject global = env->NewGlobalRef(local);
  if (global == nullptr) {
    env->ExceptionClear();
    env->DeleteLocalRef(local);
    QV_LOGE("%s: fail to construct the Java thread", function);
    return false;
  }
  Unit::mThreadObj = global;
  env->DeleteLocalRef(local);
  env->CallVoidMethod(Unit::mThreadObj, Unit::mStartId);
  if (!javaThrew(env, function, "start()")) return true;
  env->DeleteGlobalRef(Unit::mThreadObj);
  Unit::mThreadObj = nullptr;
  return false;
}

// Asks the Java thread to finish; does not wait for it.
template <typename Unit>
void stop(const char* function, const char* javaCall) {
  if (!holdsThread<Unit>(function)) return;
  JNIEnv* env = nullptr;
  if (!attach(&env)) return;
  env->CallVoidMethod(Unit::mThreadObj, Unit::mStopId);
  javaThrew(env, function, javaCall);
  detach();
}

// Waits for the Java thread to end, then lets go of it. A join() that threw
// (InterruptedException) still lets go: the engine counts the unit as joined
// and starts it again only through a start, which needs it to hold nothing.
template <typename Unit>
void join(const char* function) {
  if (!holdsThread<Unit>(function)) return;
  JNIEnv* env = nullptr;
  if (!attach(&env)) return;
  env->CallVoidMethod(Unit::mThreadObj, Unit::mJoinId);
  javaThrew(env, function, "join()");
  env->DeleteGlobalRef(Unit::mThreadObj);
  Unit::mThreadObj = nullptr;
  detach();
}

}  // namespace threadunit

#endif  // REDAVIVU_THREAD_UNIT_H
