// Natives of com.qvsdk.bench.UpcallFloors: engine-like native threads that
// make upcalls through the bridge (by firing its registered message callback
// through the engine substitute), and the same Java call made without the
// bridge, as floors to compare against. Every native returns the nanoseconds
// its loop took, measured around the loop only (thread start, and the
// one-time attach of the attached variants, excluded).
#include <jni.h>
#include <time.h>

#include <cstdint>
#include <thread>

#include "bench_vm.h"
#include "qvmediasdk.h"
#include "qvsub/engine_control.h"

namespace {

// The proxy object whose onMsgCallBack(int) every variant calls.
jobject gProxy = nullptr;
jmethodID gOnMsg = nullptr;

std::int64_t nowNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs loop(env) on a fresh native thread, as an engine thread: attached to
// the VM for its whole life, or never attached (env null). Returns the time
// the loop took.
template <typename Loop>
jlong onEngineThread(bool attached, Loop loop) {
  jlong elapsed = 0;
  std::thread thread([&] {
    JNIEnv* env = nullptr;
    if (attached) benchvm::attach(&env);
    const std::int64_t start = nowNanos();
    loop(env);
    elapsed = nowNanos() - start;
    if (attached) benchvm::vm()->DetachCurrentThread();
  });
  thread.join();
  return elapsed;
}

void fireMessages(jint n) {
  for (jint i = 0; i < n; ++i) qvsub_fire_msg(i, QVSUB_CALLER_THREAD);
}

void ignoreMessage(int) {}

}  // namespace

#define UPCALL_FLOORS_NATIVE(Result, name) \
  extern "C" JNIEXPORT Result JNICALL Java_com_qvsdk_bench_UpcallFloors_##name

UPCALL_FLOORS_NATIVE(void, bind)(JNIEnv* env, jclass, jobject proxy) {
  gProxy = env->NewGlobalRef(proxy);
  jclass proxyClass = env->GetObjectClass(proxy);
  gOnMsg = env->GetMethodID(proxyClass, "onMsgCallBack", "(I)V");
  env->DeleteLocalRef(proxyClass);
  qvsub_journal_enable(0);  // the substitute's bookkeeping is not what is measured
}

// The bridge's full path on an engine thread nobody attached: GetEnv,
// attach, call, detach, per upcall.
UPCALL_FLOORS_NATIVE(jlong, bridgeUnattached)(JNIEnv*, jclass, jint n) {
  return onEngineThread(false, [n](JNIEnv*) { fireMessages(n); });
}

// The bridge's path on an engine thread that stays attached: GetEnv, call.
UPCALL_FLOORS_NATIVE(jlong, bridgeAttached)(JNIEnv*, jclass, jint n) {
  return onEngineThread(true, [n](JNIEnv*) { fireMessages(n); });
}

// The same on the Java thread that called into the engine.
UPCALL_FLOORS_NATIVE(jlong, bridgeOnJavaThread)(JNIEnv*, jclass, jint n) {
  const std::int64_t start = nowNanos();
  fireMessages(n);
  return nowNanos() - start;
}

// Floor: the Java call alone, from a thread that stays attached.
UPCALL_FLOORS_NATIVE(jlong, bareCallAttached)(JNIEnv*, jclass, jint n) {
  return onEngineThread(true, [n](JNIEnv* env) {
    for (jint i = 0; i < n; ++i) env->CallVoidMethod(gProxy, gOnMsg, i);
  });
}

// Floor: attach, the Java call, detach, without the bridge or the engine.
UPCALL_FLOORS_NATIVE(jlong, bareAttachCallDetach)(JNIEnv*, jclass, jint n) {
  return onEngineThread(false, [n](JNIEnv*) {
    for (jint i = 0; i < n; ++i) {
      JNIEnv* env = nullptr;
      benchvm::attach(&env);
      env->CallVoidMethod(gProxy, gOnMsg, i);
      benchvm::vm()->DetachCurrentThread();
    }
  });
}

// Floor: the engine substitute's own cost of a fire, with a callback that
// does nothing. It replaces the bridge's message callback, so it runs last.
UPCALL_FLOORS_NATIVE(jlong, fireWithoutUpcall)(JNIEnv*, jclass, jint n) {
  qvmediasdk_set_msg_callback(nullptr, ignoreMessage);
  return onEngineThread(false, [n](JNIEnv*) { fireMessages(n); });
}
