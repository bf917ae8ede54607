// Natives of com.qvsdk.bench.UpcallFloors: engine-like native threads that
// make upcalls through the bridge (by firing, through the engine substitute,
// the message callback and the statistics provider the bridge registered),
// the same Java calls made without the bridge as floors, and the substitute's
// own dispatch. Every native returns the nanoseconds its loop took, measured
// around the loop only (thread start, and the one-time attach of the attached
// variants, excluded).
#include <jni.h>

#include <cstdint>
#include <thread>

#include "bench_clock.h"
#include "bench_vm.h"
#include "qvmediasdk.h"
#include "qvmobile.h"
#include "qvsub/engine_control.h"

namespace {

// The proxy object whose onMsgCallBack(int) (the event) and getMemoryUsage()
// (the query) every variant calls.
jobject gProxy = nullptr;
jmethodID gOnMsg = nullptr;
jmethodID gGetMemoryUsage = nullptr;

volatile int gSink;

// Runs loop(env) on a fresh native thread, as an engine thread: attached to
// the VM for its whole life, or never attached (env null). Returns the time
// the loop took.
template <typename Loop>
jlong onEngineThread(bool attached, Loop loop) {
  jlong elapsed = 0;
  std::thread thread([&] {
    JNIEnv* env = nullptr;
    if (attached) benchvm::attach(&env);
    const std::int64_t start = benchclock::nowNanos();
    loop(env);
    elapsed = benchclock::nowNanos() - start;
    if (attached) benchvm::vm()->DetachCurrentThread();
  });
  thread.join();
  return elapsed;
}

// One engine fire: through the bridge while its registration is in place.
void fireEvent(jint i) { qvsub_fire_msg(i, QVSUB_CALLER_THREAD); }

void fireQuery(jint) {
  int answer = 0;
  qvsub_fire_stat_provider(QVSUB_STAT_USED_MEMORY, QVSUB_CALLER_THREAD, &answer);
  gSink = answer;
}

// The same Java calls without the bridge.
void callEvent(JNIEnv* env, jint i) { env->CallVoidMethod(gProxy, gOnMsg, i); }

void callQuery(JNIEnv* env, jint) { gSink = env->CallIntMethod(gProxy, gGetMemoryUsage); }

JNIEnv* currentEnv() {
  JNIEnv* env = nullptr;
  benchvm::vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
  return env;
}

template <typename Fire>
jlong fireOnEngineThread(bool attached, jint n, Fire fire) {
  return onEngineThread(attached, [n, fire](JNIEnv*) {
    for (jint i = 0; i < n; ++i) fire(i);
  });
}

// n fires on one unattached engine thread, timed from the second: in the
// attach-once build the first attaches the thread, which stays attached.
jlong fireAfterTheFirst(jint n) {
  jlong elapsed = 0;
  std::thread thread([&] {
    fireEvent(0);
    const std::int64_t start = benchclock::nowNanos();
    for (jint i = 0; i < n; ++i) fireEvent(i);
    elapsed = benchclock::nowNanos() - start;
  });
  thread.join();
  return elapsed;
}

// Engine threads that come and go: n operations on fresh threads, one after
// the other, perThread on each (the last thread may do fewer); each thread
// runs op(env-less) perThread times. The time includes starting, ending and
// joining the threads, and so the detach at a thread's end.
template <typename Op>
jlong onThreadsThatComeAndGo(jint n, jint perThread, Op op) {
  const std::int64_t start = benchclock::nowNanos();
  for (jint done = 0; done < n; done += perThread) {
    const jint count = n - done < perThread ? n - done : perThread;
    std::thread thread([count, op] {
      for (jint i = 0; i < count; ++i) op(i);
    });
    thread.join();
  }
  return benchclock::nowNanos() - start;
}

void attachCallDetachEventOnce(jint i) {
  JNIEnv* env = nullptr;
  benchvm::attach(&env);
  callEvent(env, i);
  benchvm::vm()->DetachCurrentThread();
}

// Floor on an attached thread: GetEnv and the call, as the bridge must.
template <typename Call>
jlong getEnvAndCall(jint n, Call call) {
  return onEngineThread(true, [n, call](JNIEnv*) {
    for (jint i = 0; i < n; ++i) call(currentEnv(), i);
  });
}

// Floor on an unattached thread: attach, the call, detach.
template <typename Call>
jlong attachCallDetach(jint n, Call call) {
  return onEngineThread(false, [n, call](JNIEnv*) {
    for (jint i = 0; i < n; ++i) {
      JNIEnv* env = nullptr;
      benchvm::attach(&env);
      call(env, i);
      benchvm::vm()->DetachCurrentThread();
    }
  });
}

void ignoreMessage(int) {}

// A statistics provider that answers at once.
class SilentProvider : public qvmobile::PAL_MiscStat {
 public:
  int getLocalNetworkType() override { return 0; }
  int getRemoteNetworkType() override { return 0; }
  int getUsedMemory() override { return 0; }
  int getCPUUsage() override { return 0; }
};

SilentProvider gSilentProvider;

}  // namespace

#define UPCALL_FLOORS_NATIVE(Result, name) \
  extern "C" JNIEXPORT Result JNICALL Java_com_qvsdk_bench_UpcallFloors_##name

UPCALL_FLOORS_NATIVE(void, bind)(JNIEnv* env, jclass, jobject proxy) {
  gProxy = env->NewGlobalRef(proxy);
  jclass proxyClass = env->GetObjectClass(proxy);
  gOnMsg = env->GetMethodID(proxyClass, "onMsgCallBack", "(I)V");
  gGetMemoryUsage = env->GetMethodID(proxyClass, "getMemoryUsage", "()I");
  env->DeleteLocalRef(proxyClass);
}

UPCALL_FLOORS_NATIVE(jlong, bridgeEvent)(JNIEnv*, jclass, jboolean attached, jint n) {
  return fireOnEngineThread(attached, n, fireEvent);
}

UPCALL_FLOORS_NATIVE(jlong, bridgeQuery)(JNIEnv*, jclass, jboolean attached, jint n) {
  return fireOnEngineThread(attached, n, fireQuery);
}

UPCALL_FLOORS_NATIVE(jlong, getEnvAndCallEvent)(JNIEnv*, jclass, jint n) {
  return getEnvAndCall(n, callEvent);
}

UPCALL_FLOORS_NATIVE(jlong, getEnvAndCallQuery)(JNIEnv*, jclass, jint n) {
  return getEnvAndCall(n, callQuery);
}

UPCALL_FLOORS_NATIVE(jlong, attachCallDetachEvent)(JNIEnv*, jclass, jint n) {
  return attachCallDetach(n, callEvent);
}

UPCALL_FLOORS_NATIVE(jlong, attachCallDetachQuery)(JNIEnv*, jclass, jint n) {
  return attachCallDetach(n, callQuery);
}

// The substitute's own dispatch of a fire, to a callback or provider that
// does nothing. Each replaces the bridge's registration: measure them last.
UPCALL_FLOORS_NATIVE(jlong, fireEventAlone)(JNIEnv*, jclass, jint n) {
  qvmediasdk_set_msg_callback(nullptr, ignoreMessage);
  return fireOnEngineThread(false, n, fireEvent);
}

UPCALL_FLOORS_NATIVE(jlong, fireQueryAlone)(JNIEnv*, jclass, jint n) {
  qvmediasdk_set_misc_stat_provider(&gSilentProvider);
  return fireOnEngineThread(false, n, fireQuery);
}

UPCALL_FLOORS_NATIVE(jlong, bridgeEventAfterTheFirst)(JNIEnv*, jclass, jint n) {
  return fireAfterTheFirst(n);
}

UPCALL_FLOORS_NATIVE(jlong, bridgeEventOnThreadsThatComeAndGo)
(JNIEnv*, jclass, jint n, jint perThread) {
  return onThreadsThatComeAndGo(n, perThread, fireEvent);
}

UPCALL_FLOORS_NATIVE(jlong, attachCallDetachOnThreadsThatComeAndGo)
(JNIEnv*, jclass, jint n, jint perThread) {
  return onThreadsThatComeAndGo(n, perThread, attachCallDetachEventOnce);
}
