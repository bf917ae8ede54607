// The four PCM data natives, one picked by the input: the two playback reads
// (readNativeData, readNativeDataInTailUnblocked) and the two capture writes
// (writeNativeData, write8Kto16KNativeData), with any requested length, array
// length, engine delivery and count, and array contents. On every input:
//  - the engine is called once, with the requested length cut to the array
//    (the whole array for the 8K-to-16K write, with the value passed on) and
//    the native's blocking flag (1 for the plain read, 0 otherwise);
//  - the result is the engine's count, unchanged;
//  - the plain read leaves the Java array exactly as the engine wrote it; the
//    tail read leaves it as the reference of tail_read_reference.h says
//    (silence, then the delivered bytes at the end of the N bytes); bytes
//    past N are untouched;
//  - the writes hand the engine exactly the array's first N bytes and leave
//    the array unchanged; writeNativeData writes one "dropping" line, with
//    the count of bytes not taken, exactly when the engine took fewer than N;
//  - a null array or one whose elements the VM cannot provide reaches no
//    engine and costs one error line, and Java gets -1;
//  - always: elements released, no local reference left, no JNI misuse.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioRecordThread.h"
#include "com_qvsdk_mobile_audio_render_AudioPlayThread.h"
#include "fakejni/fakejni.h"
#include "fuzz_support.h"
#include "qvsub/engine_control.h"
#include "tail_read_reference.h"

namespace {

constexpr int kMaxArray = 2048;

using DataNative = jint (*)(JNIEnv*, jobject, jbyteArray, jint);

// One row per native: its engine function, the blocking flag it passes, and
// how much of the array it hands over.
struct DataNativeRow {
  DataNative call;
  const char* engineFunction;
  bool reads;
  bool wholeArray;  // the engine gets the array's length, the int argument passed on
  int blocking;
};

const DataNativeRow kNatives[] = {
    {Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeDataInTailUnblocked,
     "qvmediasdk_audio_read_play_buffer", true, false, 0},
    {Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeData,
     "qvmediasdk_audio_read_play_buffer", true, false, 1},
    {Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_writeNativeData,
     "qvmediasdk_audio_write_capture_buffer", false, false, 0},
    {Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_write8Kto16KNativeData,
     "qvmediasdk_audio_write_capture_buffer_8K_to_16K", false, true, 0},
};
constexpr int kTailRead = 0;
constexpr int kWrite = 2;

enum class ArrayCase { kUsable, kNull, kNoElements };

struct Data {
  int native = kTailRead;
  ArrayCase array = ArrayCase::kUsable;
  std::vector<jbyte> contents;  // the Java array before the call
  jint argument = 0;            // the requested length, or the 8K-to-16K value
  bool scripted = true;  // a read takes a delivery, a write the scripted count; else the default
  std::vector<uint8_t> delivery;
  jint count = 0;  // what the engine returns when scripted
};

const DataNativeRow& rowOf(const Data& data) { return kNatives[data.native]; }

// Mostly lengths and counts around the array's size, sometimes any int.
jint lengthNear(FuzzedDataProvider& input, int around) {
  if (input.ConsumeIntegralInRange(0, 7) == 0) return input.ConsumeIntegral<jint>();
  return input.ConsumeIntegralInRange(-4, around + 4);
}

Data dataFrom(FuzzedDataProvider& input) {
  Data data;
  data.native = input.ConsumeIntegralInRange(0, static_cast<int>(std::size(kNatives)) - 1);
  const int caseByte = input.ConsumeIntegralInRange(0, 31);
  data.array = caseByte == 0   ? ArrayCase::kNull
               : caseByte == 1 ? ArrayCase::kNoElements
                               : ArrayCase::kUsable;
  const int arrayLength = input.ConsumeIntegralInRange(0, kMaxArray);
  data.argument = lengthNear(input, arrayLength);
  data.scripted = input.ConsumeIntegralInRange(0, 15) != 0;
  const int available = input.ConsumeIntegralInRange(0, arrayLength + 4);
  data.count = lengthNear(input, arrayLength);
  data.delivery = input.ConsumeBytes<uint8_t>(static_cast<size_t>(available));
  data.delivery.resize(static_cast<size_t>(available), 0x5A);
  // The rest of the input, repeated, fills the array, so bytes past the
  // request are rarely zero and a stray write shows.
  const std::vector<uint8_t> pattern = input.ConsumeRemainingBytes<uint8_t>();
  data.contents.resize(static_cast<size_t>(arrayLength));
  for (size_t i = 0; i < data.contents.size(); ++i) {
    data.contents[i] = static_cast<jbyte>(pattern.empty() ? 0x33 : pattern[i % pattern.size()]);
  }
  return data;
}

// A delivery only where a read will take it; otherwise the scripted count
// answers. Undone when the input ends (ScriptedEngine).
class ScriptedEngine {
 public:
  explicit ScriptedEngine(const Data& data) : function_(rowOf(data).engineFunction) {
    const bool takesDelivery = rowOf(data).reads && data.array == ArrayCase::kUsable;
    if (data.scripted && takesDelivery) {
      qvsub_script_play_delivery(data.delivery.data(), static_cast<int>(data.delivery.size()),
                                 data.count);
    } else if (data.scripted || rowOf(data).reads) {
      qvsub_script_result(function_, data.count);
    }
  }
  ~ScriptedEngine() { qvsub_unscript_result(function_); }
  ScriptedEngine(const ScriptedEngine&) = delete;
  ScriptedEngine& operator=(const ScriptedEngine&) = delete;

 private:
  const char* function_;
};

void checkRefused(fakejni::FakeJvm& jvm, const Data& data, jbyteArray array, jint result) {
  FUZZ_CHECK(result == -1, std::to_string(result));
  FUZZ_CHECK(fuzz::engineJournal().empty(), fuzz::joined(fuzz::engineJournal()));
  FUZZ_CHECK(fuzz::logTexts().size() == 1, fuzz::joined(fuzz::logTexts()));
  if (array != nullptr) FUZZ_CHECK(jvm.byteArray(array) == data.contents, "array changed");
  // Java gets -1, not the VM's out-of-memory error.
  FUZZ_CHECK(!jvm.pendingException().has_value(), *jvm.pendingException());
}

std::vector<jbyte> capturedBytes() {
  std::vector<jbyte> bytes(static_cast<size_t>(qvsub_captured_bytes(nullptr, 0)));
  qvsub_captured_bytes(bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

// What a read leaves in the Java array.
std::vector<jbyte> expectedArrayAfterRead(const Data& data, jint n) {
  const std::vector<uint8_t> delivered = data.scripted ? data.delivery : std::vector<uint8_t>();
  if (data.native == kTailRead) return reference::tailRead(data.contents, n, delivered, data.count);
  return reference::engineWrote(data.contents, n, delivered);
}

// The line a capture write logs when the engine took less than it was handed.
std::vector<std::string> expectedWriteLines(const Data& data, jint n, jint taken) {
  const long long dropped = static_cast<long long>(n) - taken;
  if (data.native != kWrite || dropped <= 0) return {};
  return {
      fuzz::expectedLogText("com_qvsdk_mobile_audio_cap_AudioRecordThread.cpp", 15,
                            "Buffer is full! dropping " + std::to_string(dropped) + " byte data")};
}

void checkCall(fakejni::FakeJvm& jvm, const Data& data, jbyteArray array, jint result) {
  const DataNativeRow& row = rowOf(data);
  const jint arrayLength = static_cast<jint>(data.contents.size());
  const jint n = row.wholeArray ? arrayLength : std::clamp<jint>(data.argument, 0, arrayLength);
  // Without a script a write takes everything and a read returns the count.
  const jint expectedResult = data.scripted || row.reads ? data.count : n;
  FUZZ_CHECK(result == expectedResult,
             std::to_string(result) + " for " + std::to_string(expectedResult));
  const std::string arguments = row.wholeArray
                                    ? std::to_string(n) + "," + std::to_string(data.argument) +
                                          "," + std::to_string(row.blocking)
                                    : std::to_string(n) + "," + std::to_string(row.blocking);
  const std::vector<std::string> expectedCall = {std::string(row.engineFunction) + "(" + arguments +
                                                 ")"};
  FUZZ_CHECK(fuzz::engineJournal() == expectedCall, fuzz::joined(fuzz::engineJournal()));
  FUZZ_CHECK(!jvm.pendingException().has_value(), *jvm.pendingException());
  if (row.reads) {
    FUZZ_CHECK(jvm.byteArray(array) == expectedArrayAfterRead(data, n),
               "array differs from the reference");
    FUZZ_CHECK(fuzz::logTexts().empty(), fuzz::joined(fuzz::logTexts()));
    FUZZ_CHECK(qvsub_pending_play_deliveries() == 0, "the delivery was not taken");
    return;
  }
  FUZZ_CHECK(jvm.byteArray(array) == data.contents, "a write changed the array");
  FUZZ_CHECK(
      capturedBytes() == std::vector<jbyte>(data.contents.begin(), data.contents.begin() + n),
      "the engine was handed other bytes");
  FUZZ_CHECK(fuzz::logTexts() == expectedWriteLines(data, n, result),
             fuzz::joined(fuzz::logTexts()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider input(bytes, size);
  const Data data = dataFrom(input);
  fuzz::InputScope scope;
  fakejni::FakeJvm jvm;
  jbyteArray array = data.array == ArrayCase::kNull ? nullptr : jvm.newByteArray(data.contents);
  if (data.array == ArrayCase::kNoElements) {
    jvm.inject(fakejni::Fault("GetByteArrayElements", jvm.label(array)));
  }
  const ScriptedEngine engine(data);
  jobject thread = jvm.newObject("java/lang/Object");

  const jint result = rowOf(data).call(jvm.env(), thread, array, data.argument);

  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(jvm.livePins() == 0, std::to_string(jvm.livePins()));
  FUZZ_CHECK(jvm.liveLocalRefs() == 0, std::to_string(jvm.liveLocalRefs()));
  FUZZ_CHECK(fuzz::allLinesAreErrors(), fuzz::joined(fuzz::logTexts()));
  if (data.array != ArrayCase::kUsable) {
    checkRefused(jvm, data, array, result);
  } else {
    checkCall(jvm, data, array, result);
  }
  return 0;
}
