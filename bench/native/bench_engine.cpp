// The engine substitute's set-up for the benchmarks (bench_engine.h), and
// the natives of com.qvsdk.bench.EngineControl, which set it from Java.
#include <jni.h>

#include <cstdint>

#include "bench_engine.h"
#include "qvsub/engine_control.h"

namespace benchengine {
namespace {

// A recognisable ramp, the bytes every delivery hands out.
struct DeliveryBytes {
  unsigned char bytes[kMaxFrameBytes];
  DeliveryBytes() {
    for (int i = 0; i < kMaxFrameBytes; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  }
};

const DeliveryBytes kDelivery;

}  // namespace

void scriptDeliveries(int count, int available) {
  const int bytes = available < kMaxFrameBytes ? available : kMaxFrameBytes;
  for (int i = 0; i < count; ++i) qvsub_script_play_delivery(kDelivery.bytes, bytes, bytes);
}

}  // namespace benchengine

#define ENGINE_CONTROL_NATIVE(Result, name) \
  extern "C" JNIEXPORT Result JNICALL Java_com_qvsdk_bench_EngineControl_##name

// The substitute's journal formats and stores one string per engine call: its
// bookkeeping, not the engine's work, so it is off while anything is measured.
ENGINE_CONTROL_NATIVE(void, journalOff)(JNIEnv*, jclass) { qvsub_journal_enable(0); }

ENGINE_CONTROL_NATIVE(void, scriptDeliveries)(JNIEnv*, jclass, jint count, jint available) {
  benchengine::scriptDeliveries(count, available);
}
