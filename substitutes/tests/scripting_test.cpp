#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvmediasdk.h"
#include "qvsub/engine_control.h"

namespace {

class ScriptingTest : public ::testing::Test {
 protected:
  void SetUp() override { qvsub_reset(); }
  void TearDown() override { qvsub_reset(); }
};

TEST_F(ScriptingTest, CreateWritesFreshInstancesOrNull) {
  QVMEDIASDK_HANDLE first = nullptr, second = nullptr;
  qvmediasdk_createSdkIns(&first);
  qvmediasdk_createSdkIns(&second);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(qvsub_instance_handle(2), second);
  EXPECT_EQ(qvsub_instance_serial(first), 1);
  EXPECT_EQ(qvsub_live_instances(), 2);

  qvmediasdk_releaseSdkIns(&first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(qvsub_live_instances(), 1);

  qvsub_script_create_null(1);
  QVMEDIASDK_HANDLE third = reinterpret_cast<QVMEDIASDK_HANDLE>(1);
  qvmediasdk_createSdkIns(&third);
  EXPECT_EQ(third, nullptr);
}

TEST_F(ScriptingTest, ResultsByNameWithDefaults) {
  char data[320] = {};
  EXPECT_EQ(qvmediasdk_get_rtt(nullptr), 0);
  EXPECT_EQ(qvmediasdk_get_version_code(), 1);
  EXPECT_EQ(qvmediasdk_audio_write_capture_buffer(data, 320, 0), 320);

  EXPECT_EQ(qvsub_script_result("qvmediasdk_get_rtt", -7), 0);
  EXPECT_EQ(qvsub_script_result("qvmediasdk_is_rs_enable", 1), 0);
  EXPECT_EQ(qvsub_script_result("qvmediasdk_audio_write_capture_buffer", 300), 0);
  EXPECT_EQ(qvsub_script_result("qvmobile::CreateMixAecmAecChannel", 5), 0);
  EXPECT_EQ(qvmediasdk_get_rtt(nullptr), -7);
  EXPECT_TRUE(qvmediasdk_is_rs_enable(nullptr));
  EXPECT_EQ(qvmediasdk_audio_write_capture_buffer(data, 320, 0), 300);
  EXPECT_EQ(qvmobile::CreateMixAecmAecChannel(), 5);

  EXPECT_EQ(qvsub_unscript_result("qvmediasdk_get_rtt"), 0);
  EXPECT_EQ(qvmediasdk_get_rtt(nullptr), 0);
  // Unknown names and functions without a result are refused.
  EXPECT_EQ(qvsub_script_result("qvmediasdk_get_rtx", 1), -1);
  EXPECT_EQ(qvsub_script_result("qvmediasdk_set_debug_output_dir", 1), -1);
}

TEST_F(ScriptingTest, OutputPairsAndStrings) {
  int first = 9, second = 9;
  EXPECT_EQ(qvsub_script_outputs("qvmediasdk_get_audio_play_stat", 3, 5), 0);
  qvmediasdk_get_audio_play_stat(nullptr, &first, &second);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 5);
  qvmediasdk_get_karaoke_volume_range(nullptr, &first, &second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(qvsub_script_outputs("qvmediasdk_get_rtt", 1, 2), -1);

  EXPECT_STREQ(qvmediasdk_get_version(), "sub-1.0");
  EXPECT_EQ(qvsub_script_string("qvmediasdk_get_version_tag", "tag-x"), 0);
  EXPECT_EQ(qvsub_script_string("qvmediasdk_NetworkStatusBoard_getdebugmsg", nullptr), 0);
  EXPECT_STREQ(qvmediasdk_get_version_tag(), "tag-x");
  EXPECT_EQ(qvmediasdk_NetworkStatusBoard_getdebugmsg(), nullptr);
}

// A play read never writes past `length`, whatever the delivery holds or
// the count it returns.
TEST_F(ScriptingTest, PlayDeliveriesStayInsideTheBuffer) {
  struct Delivery {
    int available;
    int result;
    int length;
    int written;
  };
  const Delivery cases[] = {
      {3, 3, 8, 3}, {8, 8, 8, 8}, {12, 12, 8, 8}, {4, -1, 8, 4}, {0, -3, 8, 0}, {2, 100, 8, 2},
  };
  for (const Delivery& c : cases) {
    std::vector<char> bytes(static_cast<size_t>(c.available), 'x');
    qvsub_script_play_delivery(bytes.data(), c.available, c.result);
  }
  ASSERT_EQ(qvsub_pending_play_deliveries(), 6);
  for (const Delivery& c : cases) {
    char buffer[16];
    memset(buffer, '.', sizeof buffer);
    EXPECT_EQ(qvmediasdk_audio_read_play_buffer(buffer, c.length, 1), c.result);
    std::string expected = std::string(static_cast<size_t>(c.written), 'x') +
                           std::string(static_cast<size_t>(16 - c.written), '.');
    EXPECT_EQ(std::string(buffer, 16), expected) << "available " << c.available;
  }
  char buffer[4] = {'.', '.', '.', '.'};
  EXPECT_EQ(qvmediasdk_audio_read_play_buffer(buffer, 4, 0), 0);
  EXPECT_EQ(std::string(buffer, 4), "....");
}

TEST_F(ScriptingTest, CapturedBytesAreKeptInOrder) {
  qvmediasdk_audio_write_capture_buffer("abc", 3, 0);
  qvmediasdk_audio_write_capture_buffer_8K_to_16K("de", 2, 1, 0);
  char copy[8] = {};
  EXPECT_EQ(qvsub_captured_bytes(copy, sizeof copy), 5);
  EXPECT_STREQ(copy, "abcde");
}

TEST_F(ScriptingTest, WriteBacksReachTheCallersBuffersWithinTheirLength) {
  int first[3] = {0, 0, 0}, second[3] = {0, 0, 0};
  int values[4] = {1, 2, 3, 4};
  ASSERT_EQ(qvsub_script_write_back("qvmediasdk_resume_media_from_server", 1, values, 16), 0);
  qvmediasdk_resume_media_from_server(nullptr, 0, 0, first, second, 2);
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(second[0], 1);
  EXPECT_EQ(second[1], 2);
  EXPECT_EQ(second[2], 0);

  char block[4] = {'.', '.', '.', '.'};
  ASSERT_EQ(qvsub_script_write_back("qvmediasdk_prepare", 0, "xyz", 3), 0);
  qvmediasdk_prepare(nullptr, 0, 0, 0, block, 2, 0, 0, 0, nullptr, 0);
  EXPECT_EQ(std::string(block, 4), "xy..");
  EXPECT_EQ(qvsub_script_write_back("qvmediasdk_prepare", 1, "x", 1), -1);
}

TEST_F(ScriptingTest, ServerRecordsAreCopiedFieldByField) {
  std::vector<unsigned short> a0 = {1, 2}, b1 = {4, 5, 65535}, a1 = {3};
  QVMEDIASDK_SERVER_ADDR servers[2] = {{100, 0, nullptr, 2, a0.data()},
                                       {200, 3, b1.data(), 1, a1.data()}};
  EXPECT_EQ(qvsub_server_count(QVSUB_SERVERS_PREPARE), -1);
  qvmediasdk_prepare(nullptr, 1, 2, 3, nullptr, 0, 4, 5, -1, servers, 2);
  // The caller's memory is gone after the call.
  a0.assign(2, 0);
  b1.assign(3, 0);
  ASSERT_EQ(qvsub_server_count(QVSUB_SERVERS_PREPARE), 2);
  EXPECT_EQ(qvsub_server_count(QVSUB_SERVERS_UPDATE), -1);

  int32_t ip, count_b, count_a;
  unsigned short ports_b[4], ports_a[4];
  ASSERT_EQ(
      qvsub_server_get(QVSUB_SERVERS_PREPARE, 1, &ip, &count_b, ports_b, 4, &count_a, ports_a, 4),
      0);
  EXPECT_EQ(ip, 200);
  EXPECT_EQ(count_b, 3);
  EXPECT_EQ(ports_b[2], 65535);
  EXPECT_EQ(count_a, 1);
  EXPECT_EQ(ports_a[0], 3);
  ASSERT_EQ(
      qvsub_server_get(QVSUB_SERVERS_PREPARE, 0, &ip, &count_b, nullptr, 0, &count_a, ports_a, 4),
      0);
  EXPECT_EQ(count_b, 0);
  EXPECT_EQ(ports_a[1], 2);
  EXPECT_EQ(
      qvsub_server_get(QVSUB_SERVERS_PREPARE, 2, &ip, nullptr, nullptr, 0, nullptr, nullptr, 0),
      -1);
}

TEST_F(ScriptingTest, AudioParamsAnswersAndRecords) {
  qvmobile::AudioParams* params = getAudioParams();
  ASSERT_NE(params, nullptr);
  params->setParamFromIndex(2, 7);
  qvsub_script_param(3, 33);
  EXPECT_EQ(params->getParamFromIndex(2), 7);
  EXPECT_EQ(params->getParamFromIndex(3), 33);
  EXPECT_EQ(params->getParamFromIndex(4), 0);
  int index, value;
  ASSERT_EQ(qvsub_params_set_count(), 1);
  ASSERT_EQ(qvsub_params_set_entry(0, &index, &value), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(value, 7);

  EXPECT_EQ(qvsub_loaded_vol2ratio(nullptr, 0), -1);
  int table[] = {5, 6, 7};
  params->loadVol2Ratio(table, 3);
  table[0] = 0;
  int loaded[4] = {};
  EXPECT_EQ(qvsub_loaded_vol2ratio(loaded, 4), 3);
  EXPECT_EQ(loaded[0], 5);

  EXPECT_EQ(qvsub_build_model(nullptr, 0), -2);
  params->setBuildModel(nullptr);
  EXPECT_EQ(qvsub_build_model(nullptr, 0), -1);
  EXPECT_FALSE(params->isBuildModelSet());
  qvsub_script_build_model_set(QVSUB_AUTO);
  params->setBuildModel("Pixel");
  char model[16];
  EXPECT_EQ(qvsub_build_model(model, sizeof model), 5);
  EXPECT_STREQ(model, "Pixel");
  EXPECT_TRUE(params->isBuildModelSet());

  EXPECT_EQ(qvsub_bg_suppression(), -1);
  params->setBGVoiceSuppressionEnable(true);
  EXPECT_EQ(qvsub_bg_suppression(), 1);

  qvsub_script_aec_delays(40, 90);
  EXPECT_EQ(params->getAecTrackedDelayInMs(), 40);
  EXPECT_EQ(params->getAecInitDelayInMs(), 90);

  qvsub_script_audio_params_null(1);
  EXPECT_EQ(getAudioParams(), nullptr);
}

TEST_F(ScriptingTest, SavedVolumeTablesInEachMode) {
  const int values[] = {10, 20, 30};
  struct Mode {
    int mode;
    bool non_null;
    int count;
  };
  const Mode modes[] = {
      {QVSUB_TABLE_NULL, false, 0}, {QVSUB_TABLE_EMPTY, true, 0}, {QVSUB_TABLE_VALUES, true, 3}};
  for (const Mode& m : modes) {
    qvsub_script_vol2ratio(m.mode, values, 3);
    int* table = nullptr;
    int count = -1;
    getAudioParams()->saveVol2Ratio(&table, count);
    EXPECT_EQ(table != nullptr, m.non_null) << "mode " << m.mode;
    EXPECT_EQ(count, m.count) << "mode " << m.mode;
    if (m.count == 3) {
      EXPECT_EQ(table[2], 30);
    }
    delete[] table;
  }
  EXPECT_EQ(qvsub_vol2ratio_tables_handed_out(), 3);
}

TEST_F(ScriptingTest, ResetForgetsEverything) {
  QVMEDIASDK_HANDLE h = nullptr;
  qvmediasdk_createSdkIns(&h);
  qvsub_script_result("qvmediasdk_get_rtt", 4);
  qvsub_script_string("qvmediasdk_get_version", "x");
  qvsub_script_play_delivery("a", 1, 1);
  qvsub_reset();
  EXPECT_EQ(qvsub_journal_count(), 0);
  EXPECT_EQ(qvsub_live_instances(), 0);
  EXPECT_EQ(qvsub_instance_serial(h), -1);
  EXPECT_EQ(qvmediasdk_get_rtt(nullptr), 0);
  EXPECT_STREQ(qvmediasdk_get_version(), "sub-1.0");
  EXPECT_EQ(qvsub_pending_play_deliveries(), 0);
}

}  // namespace
