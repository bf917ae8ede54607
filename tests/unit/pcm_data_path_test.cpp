// The PCM data natives of the capture and playback threads: what reaches the
// engine, what comes back into the Java array, the dropped-bytes line, the
// tail-aligned non-blocking read, and a frame path that never allocates.
#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioRecordThread.h"
#include "com_qvsdk_mobile_audio_render_AudioPlayThread.h"
#include "fakejni/alloc_counter.h"
#include "qvsub/engine_control.h"
#include "sdk_fixture.h"
#include "tail_read_reference.h"

namespace {

using sdktest::BridgeTest;
using sdktest::expectedLogText;
using Bytes = std::vector<jbyte>;
using Calls = std::vector<std::string>;

constexpr char kRecordSource[] = "com_qvsdk_mobile_audio_cap_AudioRecordThread.cpp";

// Recognisable contents: byte i is first + i.
Bytes ramp(int count, int first) {
  Bytes bytes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) bytes[static_cast<size_t>(i)] = static_cast<jbyte>(first + i);
  return bytes;
}

class PcmTest : public BridgeTest {
 public:
  // The four data natives, called as the Java threads call them.
  jint writeNativeData(jbyteArray data, jint length) {
    return Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_writeNativeData(env(), recordThread_,
                                                                             data, length);
  }
  jint write8Kto16K(jbyteArray data, jint value) {
    return Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_write8Kto16KNativeData(
        env(), recordThread_, data, value);
  }
  jint readNativeData(jbyteArray buffer, jint length) {
    return Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeData(env(), playThread_,
                                                                             buffer, length);
  }
  jint readInTail(jbyteArray buffer, jint length) {
    return Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeDataInTailUnblocked(
        env(), playThread_, buffer, length);
  }

 protected:
  void SetUp() override {
    loadBridge();
    recordThread_ = jvm.newObject(sdktest::kRecordThreadClass);
    playThread_ = jvm.newObject(sdktest::kPlayThreadClass);
  }

  Bytes captured() {
    Bytes bytes(4096);
    const int64_t total = qvsub_captured_bytes(bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::min<int64_t>(total, 4096)));
    return bytes;
  }

  std::vector<std::string> logTexts() {
    std::vector<std::string> texts;
    for (const sdktest::LogLine& line : sdktest::logLines()) texts.push_back(line.text);
    return texts;
  }

  void expectCleanJni() {
    EXPECT_EQ(jvm.livePins(), 0u);
    EXPECT_TRUE(jvm.violations().empty());
    EXPECT_FALSE(jvm.pendingException().has_value());
  }

  jobject recordThread_ = nullptr;
  jobject playThread_ = nullptr;
};

// --- Capture writes ---------------------------------------------------------

constexpr int kTakesAll = 1 << 30;

struct WriteCase {
  const char* name;
  int arrayLength;
  jint length;
  int scriptedResult;  // kTakesAll: the substitute's default, everything taken
  jint engineLength;
  jint expectedResult;
  const char* logged;  // the message, or null for no line
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteNativeDataTest : public PcmTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteNativeDataTest, HandsTheBytesOverAndReportsWhatWasDropped) {
  const WriteCase& c = GetParam();
  if (c.scriptedResult != kTakesAll) {
    qvsub_script_result("qvmediasdk_audio_write_capture_buffer", c.scriptedResult);
  }
  const Bytes pcm = ramp(c.arrayLength, 1);
  jbyteArray data = jvm.newByteArray(pcm);
  jvm.clearJournal();

  EXPECT_EQ(writeNativeData(data, c.length), c.expectedResult);

  EXPECT_EQ(calls(), (Calls{"GetByteArrayElements(byte[]#1)", "GetArrayLength(byte[]#1)",
                            "qvmediasdk_audio_write_capture_buffer(" +
                                std::to_string(c.engineLength) + ",0)",
                            "ReleaseByteArrayElements(byte[]#1, 0)"}));
  EXPECT_EQ(captured(), Bytes(pcm.begin(), pcm.begin() + c.engineLength));
  if (c.logged == nullptr) {
    EXPECT_TRUE(logTexts().empty());
  } else {
    EXPECT_EQ(logTexts(), (Calls{expectedLogText(kRecordSource, 15, c.logged)}));
  }
  EXPECT_EQ(jvm.byteArray(data), pcm);
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteNativeDataTest,
    ::testing::Values(
        WriteCase{"AllTaken", 320, 320, kTakesAll, 320, 320, nullptr},
        WriteCase{"ShortWrite", 320, 320, 300, 320, 300, "Buffer is full! dropping 20 byte data"},
        WriteCase{"NothingTaken", 320, 320, 0, 320, 0, "Buffer is full! dropping 320 byte data"},
        WriteCase{"MoreThanAskedIsNotAnError", 320, 320, 400, 320, 400, nullptr},
        // A negative count from the engine: the difference does not fit an int.
        WriteCase{"NegativeResult", 320, 320, -7, 320, -7,
                  "Buffer is full! dropping 327 byte data"},
        WriteCase{"MostNegativeResult", 320, 320, INT_MIN, 320, INT_MIN,
                  "Buffer is full! dropping 2147483968 byte data"},
        WriteCase{"LengthBeyondTheArrayIsCut", 320, 1000, kTakesAll, 320, 320, nullptr},
        WriteCase{"NegativeLengthIsZero", 320, -5, kTakesAll, 0, 0, nullptr}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST_F(PcmTest, Write8Kto16KPassesTheArraysOwnLengthAndNeverLogs) {
  qvsub_script_result("qvmediasdk_audio_write_capture_buffer_8K_to_16K", 10);
  jbyteArray data = jvm.newByteArray(ramp(160, 1));
  jvm.clearJournal();

  EXPECT_EQ(write8Kto16K(data, 7), 10);

  EXPECT_EQ(calls(), (Calls{"GetByteArrayElements(byte[]#1)", "GetArrayLength(byte[]#1)",
                            "qvmediasdk_audio_write_capture_buffer_8K_to_16K(160,7,0)",
                            "ReleaseByteArrayElements(byte[]#1, 0)"}));
  EXPECT_EQ(captured(), ramp(160, 1));
  EXPECT_TRUE(logTexts().empty());
  expectCleanJni();
}

// --- Blocking read ----------------------------------------------------------

TEST_F(PcmTest, BlockingReadLeavesTheBufferAsTheEngineWroteIt) {
  qvsub_script_play_delivery(ramp(3, 1).data(), 3, 3);
  jbyteArray buffer = jvm.newByteArray(ramp(8, 100));
  jvm.clearJournal();

  EXPECT_EQ(readNativeData(buffer, 8), 3);

  EXPECT_EQ(calls(), (Calls{"GetByteArrayElements(byte[]#1)", "GetArrayLength(byte[]#1)",
                            "qvmediasdk_audio_read_play_buffer(8,1)",
                            "ReleaseByteArrayElements(byte[]#1, 0)"}));
  EXPECT_EQ(jvm.byteArray(buffer), (Bytes{1, 2, 3, 103, 104, 105, 106, 107}));
  expectCleanJni();
}

TEST_F(PcmTest, BlockingReadNeverAsksForMoreThanTheArrayHolds) {
  qvsub_script_play_delivery(ramp(20, 1).data(), 20, 20);
  jbyteArray buffer = jvm.newByteArray(ramp(8, 100));

  EXPECT_EQ(readNativeData(buffer, 20), 20);  // the engine's count, passed on unchanged

  EXPECT_EQ(engineJournal(), (Calls{"qvmediasdk_audio_read_play_buffer(8,1)"}));
  EXPECT_EQ(jvm.byteArray(buffer), ramp(8, 1));
  expectCleanJni();
}

// --- Non-blocking read, aligned to the tail ----------------------------------

TEST_F(PcmTest, TailReadOverEveryDeliveredCount) {
  constexpr int kSpare = 3;  // bytes after the requested length, never to change
  for (int n : {1, 2, 3, 8, 9}) {
    for (int m = -2; m <= n + 2; ++m) {
      SCOPED_TRACE("N=" + std::to_string(n) + " m=" + std::to_string(m));
      const Bytes before = ramp(n + kSpare, 100);
      const Bytes delivery = ramp(n + 2, 1);
      qvsub_script_play_delivery(delivery.data(), std::max(m, 0), m);
      jbyteArray buffer = jvm.newByteArray(before);
      qvsub_journal_clear();

      EXPECT_EQ(readInTail(buffer, n), m);

      EXPECT_EQ(engineJournal(),
                (Calls{"qvmediasdk_audio_read_play_buffer(" + std::to_string(n) + ",0)"}));
      // The engine delivers the first m bytes of `delivery` (none when m < 0).
      const Bytes delivered(delivery.begin(), delivery.begin() + std::max(m, 0));
      EXPECT_EQ(jvm.byteArray(buffer), reference::tailRead(before, n, delivered, m));
    }
  }
  expectCleanJni();
}

TEST_F(PcmTest, TailReadExamples) {
  struct Case {
    int delivered;
    jint result;
    Bytes after;
  };
  for (const Case& c : {Case{3, 3, {0, 0, 0, 0, 0, 1, 2, 3}},
                        Case{6, 6, {0, 0, 1, 2, 3, 4, 5, 6}},  // overlapping ranges
                        Case{8, 8, {1, 2, 3, 4, 5, 6, 7, 8}}, Case{0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
                        Case{0, -1, {0, 0, 0, 0, 0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.result);
    qvsub_script_play_delivery(ramp(8, 1).data(), c.delivered, c.result);
    jbyteArray buffer = jvm.newByteArray(ramp(8, 100));
    EXPECT_EQ(readInTail(buffer, 8), c.result);
    EXPECT_EQ(jvm.byteArray(buffer), c.after);
  }
}

TEST_F(PcmTest, TailReadWorksOnTheArrayEvenWhenAskedForMore) {
  qvsub_script_play_delivery(ramp(2, 1).data(), 2, 2);
  jbyteArray buffer = jvm.newByteArray(ramp(4, 100));

  EXPECT_EQ(readInTail(buffer, 50), 2);

  EXPECT_EQ(engineJournal(), (Calls{"qvmediasdk_audio_read_play_buffer(4,0)"}));
  EXPECT_EQ(jvm.byteArray(buffer), (Bytes{0, 0, 1, 2}));
  expectCleanJni();
}

TEST_F(PcmTest, TailReadWithANegativeLengthTouchesNothing) {
  qvsub_script_play_delivery(nullptr, 0, -1);
  jbyteArray buffer = jvm.newByteArray(ramp(4, 100));

  EXPECT_EQ(readInTail(buffer, -3), -1);

  EXPECT_EQ(engineJournal(), (Calls{"qvmediasdk_audio_read_play_buffer(0,0)"}));
  EXPECT_EQ(jvm.byteArray(buffer), ramp(4, 100));
}

// --- Arrays the natives cannot use -------------------------------------------

struct DataNative {
  const char* name;
  std::function<jint(PcmTest&, jbyteArray)> call;
};

void PrintTo(const DataNative& c, std::ostream* out) { *out << c.name; }

class UnusableArrayTest : public PcmTest, public ::testing::WithParamInterface<DataNative> {
 protected:
  void expectRefused(jint result) {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(engineJournal(), Calls{});
    ASSERT_EQ(logTexts().size(), 1u);
    EXPECT_NE(logTexts()[0].find(GetParam().name), std::string::npos) << logTexts()[0];
    expectCleanJni();
  }
};

TEST_P(UnusableArrayTest, NullArrayReachesNeitherTheVmNorTheEngine) {
  jvm.clearJournal();
  expectRefused(GetParam().call(*this, nullptr));
  EXPECT_EQ(calls(), Calls{});
}

TEST_P(UnusableArrayTest, ElementsTheVmCannotProvide) {
  jbyteArray data = jvm.newByteArray(ramp(16, 1));
  jvm.inject(fakejni::Fault("GetByteArrayElements"));
  jvm.clearJournal();
  expectRefused(GetParam().call(*this, data));
  // The VM's out-of-memory error is cleared: Java sees -1, not an exception.
  EXPECT_EQ(calls(), (Calls{"GetByteArrayElements(byte[]#1)", "ExceptionClear()"}));
  EXPECT_FALSE(jvm.pendingException().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Natives, UnusableArrayTest,
    ::testing::Values(DataNative{"writeNativeData",
                                 [](PcmTest& t, jbyteArray a) { return t.writeNativeData(a, 16); }},
                      DataNative{"write8Kto16KNativeData",
                                 [](PcmTest& t, jbyteArray a) { return t.write8Kto16K(a, 1); }},
                      DataNative{"readNativeData",
                                 [](PcmTest& t, jbyteArray a) { return t.readNativeData(a, 16); }},
                      DataNative{"readNativeDataInTailUnblocked",
                                 [](PcmTest& t, jbyteArray a) { return t.readInTail(a, 16); }}),
    [](const ::testing::TestParamInfo<DataNative>& info) { return info.param.name; });

// --- The frame path allocates nothing -----------------------------------------

TEST_F(PcmTest, DataNativesMakeNoHeapAllocation) {
  jbyteArray frame = jvm.newByteArray(ramp(640, 0));
  qvsub_journal_buffers(0);
  qvsub_script_result("qvmediasdk_audio_write_capture_buffer", 600);  // takes the log path too
  fakejni::resetBridgeAllocationCount();
  ASSERT_TRUE(fakejni::countedLibraryLoaded());

  for (int frameNumber = 0; frameNumber < 50; ++frameNumber) {
    qvsub_script_play_delivery(ramp(200, 0).data(), 200, 200);
    writeNativeData(frame, 640);
    write8Kto16K(frame, 1);
    readNativeData(frame, 640);
    readInTail(frame, 640);
  }

  EXPECT_EQ(fakejni::bridgeAllocationCount(), 0u);
  EXPECT_EQ(fakejni::bridgeAllocatedBytes(), 0u);
}

// --- Housekeeping calls pass straight through ---------------------------------

TEST_F(PcmTest, HousekeepingNativesForwardTheirArgumentsAndResults) {
  qvsub_script_result("qvmobile::CreateMixAecmAecChannel", 5);
  qvsub_script_result("qvmobile::ReleaseMixAecmAecChannel", -3);

  Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_updateAudioRecordAllZeroState(
      env(), recordThread_, -7);
  Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_clearFarQueue(env(), recordThread_);
  Java_com_qvsdk_mobile_audio_render_AudioPlayThread_savePlayMinBufferSize(env(), playThread_,
                                                                           3840);
  EXPECT_EQ(
      Java_com_qvsdk_mobile_audio_render_AudioPlayThread_createNativeMixAecm(env(), playThread_),
      5);
  EXPECT_EQ(
      Java_com_qvsdk_mobile_audio_render_AudioPlayThread_releaseNativeMixAecm(env(), playThread_),
      -3);
  Java_com_qvsdk_mobile_audio_render_AudioPlayThread_clearNativeData(env(), playThread_);

  EXPECT_EQ(engineJournal(),
            (Calls{"qvmediasdk_update_audio_record_all_zero_state(-7)",
                   "qvmediasdk_audio_record_clear_far_queue()",
                   "qvmediasdk_audio_play_save_minbuffersize(3840)",
                   "qvmobile::CreateMixAecmAecChannel()", "qvmobile::ReleaseMixAecmAecChannel()",
                   "qvmediasdk_audio_clear_play_buffer()"}));
  EXPECT_EQ(calls({"Get", "Release", "New"}), Calls{});
  EXPECT_TRUE(logTexts().empty());
}

}  // namespace
