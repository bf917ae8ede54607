// Natives of com.qvsdk.bench.DataFloors: the shape of the PCM data natives
// without the bridge (an empty native, and the bare pin and release of the
// array), and the engine substitute's own part of each data path, called
// from native code.
#include <jni.h>

#include <algorithm>
#include <vector>

#include "bench_clock.h"
#include "bench_engine.h"
#include "qvmediasdk.h"

namespace {

// Play reads are scripted this many at a time, outside the timed loops, so
// that queued deliveries never hold much memory.
constexpr jint kScriptChunk = 256;

volatile int gSink;

}  // namespace

#define DATA_FLOORS_NATIVE(Result, name) \
  extern "C" JNIEXPORT Result JNICALL Java_com_qvsdk_bench_DataFloors_##name

DATA_FLOORS_NATIVE(jint, empty)(JNIEnv*, jobject, jbyteArray, jint length) { return length; }

DATA_FLOORS_NATIVE(jint, pinAndRelease)(JNIEnv* env, jobject, jbyteArray data, jint length) {
  jbyte* bytes = env->GetByteArrayElements(data, nullptr);
  if (bytes == nullptr) return -1;
  env->ReleaseByteArrayElements(data, bytes, 0);
  return length;
}

DATA_FLOORS_NATIVE(jlong, engineWrite)(JNIEnv*, jclass, jint n, jint length) {
  std::vector<jbyte> frame(static_cast<size_t>(length), 3);
  return benchclock::timeLoop(
      n, [&] { gSink = qvmediasdk_audio_write_capture_buffer(frame.data(), length, 0); });
}

// Reads of `length` bytes, each delivered `available` bytes; only the reads
// are timed.
DATA_FLOORS_NATIVE(jlong, engineRead)
(JNIEnv*, jclass, jint n, jint length, jint available, jboolean blocking) {
  std::vector<jbyte> buffer(static_cast<size_t>(length));
  const int wait = blocking ? 1 : 0;
  jlong elapsed = 0;
  for (jint done = 0; done < n; done += kScriptChunk) {
    const jint chunk = std::min(kScriptChunk, n - done);
    benchengine::scriptDeliveries(chunk, available);
    elapsed += benchclock::timeLoop(
        chunk, [&] { gSink = qvmediasdk_audio_read_play_buffer(buffer.data(), length, wait); });
  }
  return elapsed;
}
