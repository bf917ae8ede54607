// readNativeDataInTailUnblocked with any requested length, array length,
// engine delivery and count, and array contents. On every input the result
// and the whole Java array equal the plain reference of
// tail_read_reference.h: the engine's count unchanged; the first N bytes (N
// the requested length cut to the array) holding silence then the delivered
// bytes at their end, or the delivery as it came when the count is not below
// N; every byte past N as it was. The engine is asked for exactly N bytes,
// never more than the array holds, and the elements are released. A null
// array or one whose elements the VM cannot provide reaches no engine and
// costs one error line.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_render_AudioPlayThread.h"
#include "fakejni/fakejni.h"
#include "fuzz_support.h"
#include "qvsub/engine_control.h"
#include "tail_read_reference.h"

namespace {

constexpr int kMaxArray = 2048;

enum class ArrayCase { kUsable, kNull, kNoElements };

struct Read {
  ArrayCase array = ArrayCase::kUsable;
  std::vector<jbyte> contents;  // the Java array before the call
  jint requested = 0;
  bool queued = true;  // a delivery is queued, else a scripted result answers
  std::vector<uint8_t> delivery;
  jint count = 0;  // what the engine returns
};

// Mostly lengths and counts around the array's size, sometimes any int.
jint lengthNear(FuzzedDataProvider& input, int around) {
  if (input.ConsumeIntegralInRange(0, 7) == 0) return input.ConsumeIntegral<jint>();
  return input.ConsumeIntegralInRange(-4, around + 4);
}

Read readFrom(FuzzedDataProvider& input) {
  Read read;
  const int caseByte = input.ConsumeIntegralInRange(0, 31);
  read.array = caseByte == 0   ? ArrayCase::kNull
               : caseByte == 1 ? ArrayCase::kNoElements
                               : ArrayCase::kUsable;
  const int arrayLength = input.ConsumeIntegralInRange(0, kMaxArray);
  read.requested = lengthNear(input, arrayLength);
  read.queued = input.ConsumeIntegralInRange(0, 15) != 0;
  const int available = input.ConsumeIntegralInRange(0, arrayLength + 4);
  read.count = lengthNear(input, arrayLength);
  read.delivery = input.ConsumeBytes<uint8_t>(static_cast<size_t>(available));
  read.delivery.resize(static_cast<size_t>(available), 0x5A);
  // The rest of the input, repeated, fills the array, so bytes past the
  // request are rarely zero and a stray write shows.
  const std::vector<uint8_t> pattern = input.ConsumeRemainingBytes<uint8_t>();
  read.contents.resize(static_cast<size_t>(arrayLength));
  for (size_t i = 0; i < read.contents.size(); ++i) {
    read.contents[i] = static_cast<jbyte>(pattern.empty() ? 0x33 : pattern[i % pattern.size()]);
  }
  return read;
}

// A delivery only where the native will take it: a scripted result answers
// otherwise, and is undone when the input ends.
void scriptEngine(const Read& read) {
  if (read.queued && read.array == ArrayCase::kUsable) {
    qvsub_script_play_delivery(read.delivery.data(), static_cast<int>(read.delivery.size()),
                               read.count);
  } else {
    qvsub_script_result("qvmediasdk_audio_read_play_buffer", read.count);
  }
}

void checkRefused(fakejni::FakeJvm& jvm, const Read& read, jbyteArray array, jint result) {
  FUZZ_CHECK(result == -1, std::to_string(result));
  FUZZ_CHECK(fuzz::engineJournal().empty(), fuzz::joined(fuzz::engineJournal()));
  FUZZ_CHECK(fuzz::logTexts().size() == 1, fuzz::joined(fuzz::logTexts()));
  if (array != nullptr) FUZZ_CHECK(jvm.byteArray(array) == read.contents, "array changed");
  // Java gets -1, not the VM's out-of-memory error.
  FUZZ_CHECK(!jvm.pendingException().has_value(), *jvm.pendingException());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const Read read = readFrom(input);
  fuzz::InputScope scope;
  fakejni::FakeJvm jvm;
  jbyteArray array = read.array == ArrayCase::kNull ? nullptr : jvm.newByteArray(read.contents);
  if (read.array == ArrayCase::kNoElements) {
    jvm.inject(fakejni::Fault("GetByteArrayElements", jvm.label(array)));
  }
  scriptEngine(read);
  struct Unscript {
    ~Unscript() { qvsub_unscript_result("qvmediasdk_audio_read_play_buffer"); }
  } unscript;
  jobject thread = jvm.newObject("java/lang/Object");

  const jint result =
      Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeDataInTailUnblocked(
          jvm.env(), thread, array, read.requested);

  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(jvm.livePins() == 0, std::to_string(jvm.livePins()));
  FUZZ_CHECK(jvm.liveLocalRefs() == 0, std::to_string(jvm.liveLocalRefs()));
  FUZZ_CHECK(fuzz::allLinesAreErrors(), fuzz::joined(fuzz::logTexts()));
  if (read.array != ArrayCase::kUsable) {
    checkRefused(jvm, read, array, result);
    return 0;
  }

  const jint n = std::clamp<jint>(read.requested, 0, static_cast<jint>(read.contents.size()));
  FUZZ_CHECK(result == read.count, std::to_string(result) + " for " + std::to_string(read.count));
  const std::vector<std::string> expectedCall = {"qvmediasdk_audio_read_play_buffer(" +
                                                 std::to_string(n) + ",0)"};
  FUZZ_CHECK(fuzz::engineJournal() == expectedCall, fuzz::joined(fuzz::engineJournal()));
  const std::vector<uint8_t> delivered = read.queued ? read.delivery : std::vector<uint8_t>();
  FUZZ_CHECK(jvm.byteArray(array) == reference::tailRead(read.contents, n, delivered, read.count),
             "array differs from the reference");
  FUZZ_CHECK(fuzz::logTexts().empty(), fuzz::joined(fuzz::logTexts()));
  FUZZ_CHECK(!jvm.pendingException().has_value(), *jvm.pendingException());
  FUZZ_CHECK(qvsub_pending_play_deliveries() == 0, "the delivery was not taken");
  return 0;
}
