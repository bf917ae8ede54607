#include <thread>

#include <gtest/gtest.h>

#include "qvmediasdk.h"
#include "qvsub/engine_control.h"
#include "qvsub/journal.hpp"

namespace {

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override { qvsub_reset(); }
  void TearDown() override { qvsub_reset(); }

  QVMEDIASDK_HANDLE create() {
    QVMEDIASDK_HANDLE handle = nullptr;
    qvmediasdk_createSdkIns(&handle);
    return handle;
  }
  std::string last_entry() { return qvsub::journal_entry(qvsub_journal_count() - 1); }
};

void int_cb(int) {}

struct Case {
  const char* expected;
  void (*call)(QVMEDIASDK_HANDLE h);
};

TEST_F(JournalTest, FormatsEveryKindOfArgument) {
  static unsigned short ports_a[] = {1, 2};
  static unsigned short ports_b[] = {65535};
  const Case cases[] = {
      {"qvmediasdk_mute_me(H1,1)", [](QVMEDIASDK_HANDLE h) { qvmediasdk_mute_me(h, 1); }},
      {"qvmediasdk_mute_me(0,0)", [](QVMEDIASDK_HANDLE) { qvmediasdk_mute_me(nullptr, 0); }},
      {"qvmediasdk_mute_me(H?,0)",
       [](QVMEDIASDK_HANDLE) {
         static int foreign;
         qvmediasdk_mute_me(&foreign, 0);
       }},
      {"qvmediasdk_set_debug_output_dir(\"/tmp/d\")",
       [](QVMEDIASDK_HANDLE) { qvmediasdk_set_debug_output_dir("/tmp/d"); }},
      {"qvmediasdk_set_debug_output_dir(null)",
       [](QVMEDIASDK_HANDLE) { qvmediasdk_set_debug_output_dir(nullptr); }},
      {"qvmediasdk_set_msg_callback(H1,fn)",
       [](QVMEDIASDK_HANDLE h) { qvmediasdk_set_msg_callback(h, int_cb); }},
      {"qvmediasdk_set_msg_callback(H1,null)",
       [](QVMEDIASDK_HANDLE h) { qvmediasdk_set_msg_callback(h, nullptr); }},
      {"qvmediasdk_get_fast_stat(H1,-5000000000,7)",
       [](QVMEDIASDK_HANDLE h) { qvmediasdk_get_fast_stat(h, -5000000000LL, 7); }},
      {"qvmediasdk_get_mic_volume_range(H1,&3,null)",
       [](QVMEDIASDK_HANDLE h) {
         int min = 3;
         qvmediasdk_get_mic_volume_range(h, &min, nullptr);
       }},
      {"qvmediasdk_pause_media_from_server(H1,1,2,[7,8],[-1,9],2)",
       [](QVMEDIASDK_HANDLE h) {
         int a[] = {7, 8}, b[] = {-1, 9, 99};
         qvmediasdk_pause_media_from_server(h, 1, 2, a, b, 2);
       }},
      {"qvmediasdk_set_model_info(H1,[65,-1],2)",
       [](QVMEDIASDK_HANDLE h) { qvmediasdk_set_model_info(h, "A\xff", 2); }},
      {"qvmediasdk_update_ms(H1,[{ip=10,B=[65535],A=[1,2]},{ip=-1,B=[],A=null}],2)",
       [](QVMEDIASDK_HANDLE h) {
         QVMEDIASDK_SERVER_ADDR servers[] = {{10, 1, ports_b, 2, ports_a},
                                             {-1, 0, ports_b, 0, nullptr}};
         qvmediasdk_update_ms(h, servers, 2);
       }},
      {"qvmediasdk_start_karaoke(H1,null,null)",
       [](QVMEDIASDK_HANDLE h) { qvmediasdk_start_karaoke(h, nullptr, nullptr); }},
      {"qvmobile::SetSoundTouchEffect(0,0.5)",
       [](QVMEDIASDK_HANDLE) { qvmobile::SetSoundTouchEffect(false, 0.5f); }},
      {"qvmobile::SetAgcMode(2,0,255)", [](QVMEDIASDK_HANDLE) { qvmobile::SetAgcMode(2, 0, 255); }},
      {"AudioParams::setParamFromIndex(2,7)",
       [](QVMEDIASDK_HANDLE) { getAudioParams()->setParamFromIndex(2, 7); }},
      {"AudioParams::saveVol2Ratio(&null,&0)",
       [](QVMEDIASDK_HANDLE) {
         int* table = nullptr;
         int count = 0;
         getAudioParams()->saveVol2Ratio(&table, count);
       }},
      {"qvmediasdk_audio_read_play_buffer(640,1)",
       [](QVMEDIASDK_HANDLE) {
         char buffer[640];
         qvmediasdk_audio_read_play_buffer(buffer, 640, 1);
       }},
      {"qvmediasdk_audio_write_capture_buffer_8K_to_16K(320,9,0)",
       [](QVMEDIASDK_HANDLE) {
         char data[320] = {};
         qvmediasdk_audio_write_capture_buffer_8K_to_16K(data, 320, 9, 0);
       }},
  };
  QVMEDIASDK_HANDLE h = create();
  for (const Case& c : cases) {
    c.call(h);
    EXPECT_EQ(last_entry(), c.expected);
  }
}

TEST_F(JournalTest, CreateAndReleaseShowTheHandleVariable) {
  QVMEDIASDK_HANDLE first = create();
  QVMEDIASDK_HANDLE second = create();
  qvmediasdk_releaseSdkIns(&first);
  qvmediasdk_mute_me(second, 0);
  std::vector<std::string> expected = {"qvmediasdk_createSdkIns(&0)", "qvmediasdk_createSdkIns(&0)",
                                       "qvmediasdk_releaseSdkIns(&H1)", "qvmediasdk_mute_me(H2,0)"};
  EXPECT_EQ(qvsub::journal(), expected);
}

TEST_F(JournalTest, LongArraysStopAfterSixtyFourElements) {
  int values[70];
  for (int k = 0; k < 70; ++k) values[k] = k;
  getAudioParams()->loadVol2Ratio(values, 70);
  std::string expected = "AudioParams::loadVol2Ratio([";
  for (int k = 0; k < 64; ++k) expected += std::to_string(k) + ",";
  expected += "...],70)";
  EXPECT_EQ(last_entry(), expected);
}

TEST_F(JournalTest, SwitchesLeaveOutBufferCallsOrEverything) {
  char buffer[8] = {};
  qvsub_journal_buffers(0);
  qvmediasdk_audio_write_capture_buffer(buffer, 8, 0);
  qvmediasdk_audio_read_play_buffer(buffer, 8, 0);
  qvmediasdk_audio_clear_play_buffer();
  EXPECT_EQ(qvsub::journal(), std::vector<std::string>{"qvmediasdk_audio_clear_play_buffer()"});

  qvsub_journal_enable(0);
  qvmediasdk_connect(nullptr);
  EXPECT_EQ(qvsub_journal_count(), 1);
  // A disabled journal still answers as scripted.
  qvsub_script_result("qvmediasdk_get_rtt", 42);
  EXPECT_EQ(qvmediasdk_get_rtt(nullptr), 42);
}

struct ObserverLog {
  std::vector<std::string> seen;
  std::vector<int> count_when_seen;
  std::thread::id thread;
};

TEST_F(JournalTest, ObserverRunsOnTheCallingThreadAfterTheAppend) {
  ObserverLog log;
  qvsub_journal_set_observer(
      [](const char* entry, void* ctx) {
        auto* l = static_cast<ObserverLog*>(ctx);
        l->seen.push_back(entry);
        l->count_when_seen.push_back(qvsub_journal_count());
        l->thread = std::this_thread::get_id();
      },
      &log);
  std::thread caller([] { qvmediasdk_connect(nullptr); });
  std::thread::id caller_id = caller.get_id();
  caller.join();
  EXPECT_EQ(log.seen, std::vector<std::string>{"qvmediasdk_connect(0)"});
  EXPECT_EQ(log.count_when_seen, std::vector<int>{1});
  EXPECT_EQ(log.thread, caller_id);

  qvsub_journal_set_observer(nullptr, nullptr);
  qvmediasdk_connect(nullptr);
  EXPECT_EQ(log.seen.size(), 1u);
}

TEST_F(JournalTest, EntryCopyTruncatesAndReportsFullLength) {
  qvmediasdk_connect(nullptr);
  char small[8];
  EXPECT_EQ(qvsub_journal_entry(0, small, sizeof small), 21);
  EXPECT_STREQ(small, "qvmedia");
  EXPECT_EQ(qvsub_journal_entry(1, small, sizeof small), -1);
}

}  // namespace
