// Natives of com.qvsdk.bench.ProxyFloors: the JNI work of the proxy's scalar,
// server list and version natives done without the bridge (floors), and the
// engine substitute's own part of them, called from native code.
#include <jni.h>
#include <string.h>

#include <cstdint>
#include <vector>

#include "bench_clock.h"
#include "qvmediasdk.h"

namespace {

jfieldID gFloorHandle = nullptr;      // ProxyFloors.handle
QVMEDIASDK_HANDLE gEngine = nullptr;  // the instance of the proxy given to bind
jsize gVersionLength = 0;             // length of the engine's version string
const jbyte kVersionBytes[64] = {'v'};

volatile int gSink;  // keeps engine answers alive

// The bridge's port list walk, one element of a short[][]: fetch, pin, length,
// release, delete. No copy.
void touchPortList(JNIEnv* env, jobjectArray lists, jsize i) {
  jshortArray list = static_cast<jshortArray>(env->GetObjectArrayElement(lists, i));
  jshort* elements = env->GetShortArrayElements(list, nullptr);
  env->GetArrayLength(list);
  env->ReleaseShortArrayElements(list, elements, 0);
  env->DeleteLocalRef(list);
}

}  // namespace

#define PROXY_FLOORS_NATIVE(Result, name) \
  extern "C" JNIEXPORT Result JNICALL Java_com_qvsdk_bench_ProxyFloors_##name

PROXY_FLOORS_NATIVE(void, bind)(JNIEnv* env, jclass floors, jobject proxy) {
  gFloorHandle = env->GetFieldID(floors, "handle", "J");
  jclass proxyClass = env->GetObjectClass(proxy);
  jfieldID engineHandle = env->GetFieldID(proxyClass, "native_mediaHandler", "J");
  gEngine = reinterpret_cast<QVMEDIASDK_HANDLE>(
      static_cast<intptr_t>(env->GetLongField(proxy, engineHandle)));
  env->DeleteLocalRef(proxyClass);
  const char* version = qvmediasdk_get_version();
  gVersionLength = version != nullptr ? static_cast<jsize>(strlen(version)) : 0;
  if (gVersionLength > static_cast<jsize>(sizeof kVersionBytes)) {
    gVersionLength = sizeof kVersionBytes;
  }
}

// Floor of a handle-gated scalar native: the one long field read, nothing else.
PROXY_FLOORS_NATIVE(jint, readField)(JNIEnv* env, jobject self, jboolean) {
  return static_cast<jint>(env->GetLongField(self, gFloorHandle));
}

PROXY_FLOORS_NATIVE(jint, readFieldNoArgs)(JNIEnv* env, jobject self) {
  return static_cast<jint>(env->GetLongField(self, gFloorHandle));
}

// Floor of qvmedia_prepare: the JNI calls it makes, in its order, without the
// port copies and without the engine.
PROXY_FLOORS_NATIVE(void, prepareJniCalls)
(JNIEnv* env, jobject self, jint, jint, jint, jbyteArray block, jint, jint, jbyte, jintArray ips,
 jobjectArray portListsA, jobjectArray portListsB) {
  env->GetLongField(self, gFloorHandle);
  env->GetArrayLength(block);
  jbyte* blockElements = env->GetByteArrayElements(block, nullptr);
  const jsize count = env->GetArrayLength(ips);
  jint* ipElements = env->GetIntArrayElements(ips, nullptr);
  env->GetArrayLength(portListsA);
  env->GetArrayLength(portListsB);
  for (jsize i = 0; i < count; ++i) {
    touchPortList(env, portListsA, i);
    touchPortList(env, portListsB, i);
  }
  env->ReleaseByteArrayElements(block, blockElements, 0);
  env->ReleaseIntArrayElements(ips, ipElements, 0);
}

// Floor of qvmedia_get_version: a new byte[] of the same length, filled.
PROXY_FLOORS_NATIVE(jbyteArray, newVersionArray)(JNIEnv* env, jobject) {
  jbyteArray bytes = env->NewByteArray(gVersionLength);
  if (bytes != nullptr) env->SetByteArrayRegion(bytes, 0, gVersionLength, kVersionBytes);
  return bytes;
}

PROXY_FLOORS_NATIVE(jlong, engineMuteMe)(JNIEnv*, jclass, jint n) {
  return benchclock::timeLoop(n, [] { gSink = qvmediasdk_mute_me(gEngine, 1); });
}

PROXY_FLOORS_NATIVE(jlong, engineGetRtt)(JNIEnv*, jclass, jint n) {
  return benchclock::timeLoop(n, [] { gSink = qvmediasdk_get_rtt(gEngine); });
}

PROXY_FLOORS_NATIVE(jlong, engineGetVersion)(JNIEnv*, jclass, jint n) {
  return benchclock::timeLoop(n, [] { gSink = qvmediasdk_get_version() != nullptr; });
}

// The engine's prepare with records of the given shape, built once.
PROXY_FLOORS_NATIVE(jlong, enginePrepare)
(JNIEnv*, jclass, jint n, jint servers, jint portsPerList, jint blockBytes) {
  std::vector<unsigned short> ports(static_cast<size_t>(portsPerList), 8000);
  std::vector<jbyte> block(static_cast<size_t>(blockBytes), 1);
  std::vector<QVMEDIASDK_SERVER_ADDR> records(static_cast<size_t>(servers));
  for (QVMEDIASDK_SERVER_ADDR& record : records) {
    record = {0x0A000001, portsPerList, ports.data(), portsPerList, ports.data()};
  }
  return benchclock::timeLoop(n, [&] {
    gSink = qvmediasdk_prepare(gEngine, 1, 0, 0, block.data(), blockBytes, 0, 0, 1, records.data(),
                               servers);
  });
}
