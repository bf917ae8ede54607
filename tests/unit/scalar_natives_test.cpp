// The scalar controls and queries of the proxy: one engine call per native,
// gated by the handle field (except the three process-wide ones), arguments
// converted to ints, results passed back, fixed defaults without an instance.
#include <gtest/gtest.h>

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "fakejni/alloc_counter.h"
#include "qvsub/engine_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;

#define QV_NATIVE(method) Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_##method

// How a native's result relates to its engine function.
enum class Shape {
  kResult,       // returns the engine function's int result
  kBoolean,      // returns the engine function's bool result as a jboolean
  kLowBound,     // returns the first output of the range function
  kHighBound,    // returns the second output of the range function
  kProcessWide,  // no handle, no field read, returns the engine result
};

struct ScalarNative {
  const char* symbol;              // JNI name after the class prefix, "qvmedia_1mute_1me"
  jint (*call)(JNIEnv*, jobject);  // the native with this row's arguments
  const char* engineEntry;         // the one engine call, made with instance H1
  jint fallback;                   // result without an instance
  Shape shape;
};

// One row per native; jboolean arguments are 2 wherever one flag is passed,
// so every row also shows the flag normalised to 1.
// clang-format off
#define CALL_WITH(method, ...) \
  [](JNIEnv* env, jobject self) -> jint { return QV_NATIVE(method)(env, self, ##__VA_ARGS__); }
#define ROW(method, entry, fallback, shape, ...) \
  ScalarNative { #method, CALL_WITH(method, ##__VA_ARGS__), entry, fallback, Shape::shape }

const ScalarNative kNatives[] = {
    ROW(qvmedia_1start, "qvmediasdk_start(H1)", 0, kResult),
    ROW(qvmedia_1stop, "qvmediasdk_stop(H1)", 0, kResult),
    ROW(qvmedia_1connect, "qvmediasdk_connect(H1)", 0, kResult),
    ROW(qvmedia_1disconnect, "qvmediasdk_disconnect(H1)", 0, kResult),
    ROW(qvmedia_1set_1conn_1number, "qvmediasdk_set_conn_number(H1,7)", 0, kResult, 7),
    ROW(qvmedia_1start_1capture, "qvmediasdk_start_capture(H1)", 0, kResult),
    ROW(qvmedia_1stop_1capture, "qvmediasdk_stop_capture(H1)", 0, kResult),
    ROW(qvmedia_1stop_1karaoke, "qvmediasdk_stop_karaoke(H1)", 0, kResult),
    ROW(qvmedia_1pause_1karaoke, "qvmediasdk_pause_karaoke(H1)", 0, kResult),
    ROW(qvmedia_1resume_1karaoke, "qvmediasdk_resume_karaoke(H1)", 0, kResult),
    ROW(qvmedia_1get_1karaoke_1file_1duration, "qvmediasdk_get_karaoke_file_duration(H1)", 0, kResult),
    ROW(qvmedia_1get_1karaoke_1current_1play_1position, "qvmediasdk_get_karaoke_current_play_position(H1)", 0, kResult),
    ROW(qvmedia_1set_1karaoke_1volume, "qvmediasdk_set_karaoke_volume(H1,61)", 0, kResult, 61),
    ROW(qvmedia_1get_1karaoke_1volume, "qvmediasdk_get_karaoke_volume(H1)", 0, kResult),
    ROW(qvmedia_1set_1mic_1volume, "qvmediasdk_set_mic_volume(H1,62)", 0, kResult, 62),
    ROW(qvmedia_1get_1mic_1volume, "qvmediasdk_get_mic_volume(H1)", 0, kResult),
    ROW(qvmedia_1get_1mic_1min_1volume, "qvmediasdk_get_mic_volume_range(H1,&0,&0)", 0, kLowBound),
    ROW(qvmedia_1get_1mic_1max_1volume, "qvmediasdk_get_mic_volume_range(H1,&0,&0)", 0, kHighBound),
    ROW(qvmedia_1get_1karaoke_1min_1volume, "qvmediasdk_get_karaoke_volume_range(H1,&0,&0)", 0, kLowBound),
    ROW(qvmedia_1get_1karaoke_1max_1volume, "qvmediasdk_get_karaoke_volume_range(H1,&0,&0)", 0, kHighBound),
    ROW(qvmedia_1set_1new_1encoder_1type, "qvmediasdk_set_new_encoder_type(H1,9)", 0, kResult, 9),
    ROW(qvmedia_1send_1callee_1answered, "qvmediasdk_send_callee_answered(H1)", 0, kResult),
    ROW(qvmedia_1setFixCompactHeader, "qvmediasdk_setFixCompactHeader(1)", 0, kProcessWide, 2),
    ROW(qvmedia_1get_1version_1code, "qvmediasdk_get_version_code()", 0, kProcessWide),
    ROW(qvmedia_1set_1jitter_1config, "qvmediasdk_set_jitter_config(H1,1,2,3,4)", 0, kResult, 1, 2, 3, 4),
    ROW(qvmedia_1switch_1to_1speaker, "qvmediasdk_switch_to_speaker(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1mute_1me, "qvmediasdk_mute_me(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1mute_1player, "qvmediasdk_mute_player(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1set_1call_1accepted, "qvmediasdk_set_call_accepted(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1pause_1media, "qvmediasdk_pause_media(H1)", 0, kResult),
    ROW(qvmedia_1resume_1media, "qvmediasdk_resume_media(H1)", 0, kResult),
    ROW(qvmedia_1enable_1peer_1alive_1check, "qvmediasdk_enable_peer_alive_check(H1,1,15)", 0, kResult, 2, 15),
    ROW(qvmedia_1enable_1agc, "qvmediasdk_enable_agc(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1enable_1audio_1loop, "qvmediasdk_enable_audio_loop(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1enable_1mic_1test, "qvmediasdk_enable_mic_test(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1set_1volume_1level, "qvmediasdk_set_volume_level(H1,5)", 0, kResult, 5),
    ROW(qvmedia_1set_1is_1caller, "qvmediasdk_set_is_caller(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1set_1max_1player_1count, "qvmediasdk_set_max_player_count(H1,8)", 0, kResult, 8),
    ROW(qvmedia_1enable_1send_1double_1voice, "qvmediasdk_enable_send_double_voice(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1enable_1compact_1voice_1header, "qvmediasdk_enable_compact_voice_header(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1enable_1p2p, "qvmediasdk_enable_p2p(H1,1,0)", 0, kResult, JNI_TRUE, JNI_FALSE),
    ROW(qvmedia_1enable_1app_1rs, "qvmediasdk_enable_app_rs(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1is_1rs_1enable, "qvmediasdk_is_rs_enable(H1)", JNI_FALSE, kBoolean),
    ROW(qvmedia_1enable_1support_1fast_1mode, "qvmediasdk_enable_support_fast_mode(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1is_1fast_1mode_1enable, "qvmediasdk_is_fast_mode_enable(H1)", JNI_FALSE, kBoolean),
    ROW(qvmedia_1get_1fast_1stat, "qvmediasdk_get_fast_stat(H1,78187493530,-5)", 0, kResult, jlong{0x123456789A}, jlong{-5}),
    ROW(qvmedia_1enable_1voip_1call, "qvmediasdk_enable_voip_call(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1enable_1multiframe_1switch, "qvmediasdk_enable_multiframe_switch(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1enable_1app_1cong_1avoid, "qvmediasdk_enable_app_cong_avoid(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1start_1audio_1status_1check, "qvmediasdk_start_audio_status_check(H1)", 0, kResult),
    ROW(qvmedia_1stop_1audio_1status_1check, "qvmediasdk_stop_audio_status_check(H1)", 0, kResult),
    ROW(qvmedia_1is_1in_1p2p_1mode, "qvmediasdk_is_in_p2p_mode(H1)", JNI_FALSE, kBoolean),
    ROW(qvmedia_1get_1rtt, "qvmediasdk_get_rtt(H1)", -1, kResult),
    ROW(qvmedia_1get_1rttMs, "qvmediasdk_get_rttMs(H1)", -1, kResult),
    ROW(qvmedia_1get_1rttRs, "qvmediasdk_get_rttRs(H1)", -1, kResult),
    ROW(qvmedia_1get_1bytes_1read, "qvmediasdk_get_bytes_read(H1)", -1, kResult),
    ROW(qvmedia_1get_1bytes_1write, "qvmediasdk_get_bytes_write(H1)", -1, kResult),
    ROW(qvmedia_1get_1bytes_1read_1per_1second, "qvmediasdk_get_bytes_read_per_second(H1)", -1, kResult),
    ROW(qvmedia_1get_1bytes_1write_1per_1second, "qvmediasdk_get_bytes_write_per_second(H1)", -1, kResult),
    ROW(qvmedia_1get_1total_1bytes_1read, "qvmediasdk_get_total_bytes_read(H1)", -1, kResult),
    ROW(qvmedia_1get_1total_1bytes_1write, "qvmediasdk_get_total_bytes_write(H1)", -1, kResult),
    ROW(qvmedia_1get_1play_1loss_1rate, "qvmediasdk_get_play_loss_rate(H1)", -1, kResult),
    ROW(qvmedia_1stop_1statistics, "qvmediasdk_stop_statistics(H1)", 0, kResult),
    ROW(qvmedia_1get_1voice_1broken_1time, "qvmediasdk_get_voice_broken_time(H1)", -1, kResult),
    ROW(qvmedia_1get_1voice_1broken_1count, "qvmediasdk_get_voice_broken_count(H1)", -1, kResult),
    ROW(qvmedia_1update_1peers_1network_1type, "qvmediasdk_update_peers_network_type(H1,3,4)", 0, kResult, 3, 4),
    ROW(qvmedia_1update_1localIp, "qvmediasdk_update_localIp(H1,-1062731775)", 0, kResult, jint(0xC0A80001u)),
    ROW(qvmedia_1set_1is_1group_1call, "qvmediasdk_set_is_group_call(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1set_1use_1stereo_1player, "qvmediasdk_set_use_stereo_player(H1,1)", 0, kResult, 2),
    ROW(qvmedia_1set_1vad_1config, "qvmediasdk_set_vad_config(H1,300,12)", 0, kResult, 300, 12),
    ROW(qvmedia_1set_1local_1vad_1config, "qvmediasdk_set_local_vad_config(H1,250,10)", 0, kResult, 250, 10),
    ROW(qvmedia_1add_1dtmf_1event, "qvmediasdk_add_dtmf_event(H1,-1)", 0, kResult, jbyte{-1}),
    ROW(qvmedia_1set_1proxy_1info, "qvmediasdk_set_proxy_info(1,8080,3)", 0, kProcessWide, 2, 8080, 3),
    ROW(qvmedia_1set_1debug_1mode, "qvmediasdk_set_debug_mode(H1,1)", 0, kResult, 2),
    // The instance only gates this one: the engine never sees the handle.
    ROW(qvmedia_1get_1statistics_1data_1by_1type, "qvmediasdk_get_statistics_by_type(37)", -1, kResult, 37),
};
// clang-format on

// "qvmedia_mute_me" from "qvmedia_1mute_1me".
std::string javaName(const char* symbol) {
  std::string name = symbol;
  for (size_t at = name.find("_1"); at != std::string::npos; at = name.find("_1", at + 1)) {
    name.erase(at + 1, 1);
  }
  return name;
}

// Shown as the Java method in test names and failures.
void PrintTo(const ScalarNative& n, std::ostream* out) { *out << javaName(n.symbol); }

std::string engineFunction(const ScalarNative& n) {
  const std::string entry = n.engineEntry;
  return entry.substr(0, entry.find('('));
}

// Results the engine never gives by default, so a passed-back value is
// told apart from a default or a constant.
constexpr int kEngineResult = 4242;
constexpr int kRangeLow = -37;
constexpr int kRangeHigh = 91;

class ScalarNativeTest : public BridgeTest, public ::testing::WithParamInterface<ScalarNative> {
 protected:
  void SetUp() override {
    loadBridge();
    proxy = newProxy();
    fakejni::resetBridgeAllocationCount();
    ASSERT_TRUE(fakejni::countedLibraryLoaded());
  }

  // What the native returns when the engine answers as scripted.
  jint scriptEngine(const ScalarNative& n) {
    const std::string function = engineFunction(n);
    switch (n.shape) {
      case Shape::kBoolean:
        EXPECT_EQ(qvsub_script_result(function.c_str(), 9), 0);
        return JNI_TRUE;
      case Shape::kLowBound:
      case Shape::kHighBound:
        EXPECT_EQ(qvsub_script_outputs(function.c_str(), kRangeLow, kRangeHigh), 0);
        // The range function's own result is not what the native returns.
        EXPECT_EQ(qvsub_script_result(function.c_str(), kEngineResult), 0);
        return n.shape == Shape::kLowBound ? kRangeLow : kRangeHigh;
      case Shape::kResult:
      case Shape::kProcessWide:
        EXPECT_EQ(qvsub_script_result(function.c_str(), kEngineResult), 0);
        return kEngineResult;
    }
    return 0;
  }

  // Calls the native once; its JNI and engine calls are left in `seen`.
  jint callOnce(const ScalarNative& n, std::vector<std::string>* seen) {
    jvm.clearJournal();
    const size_t allocationsBefore = fakejni::bridgeAllocationCount();
    const jint result = n.call(env(), proxy);
    allocations += fakejni::bridgeAllocationCount() - allocationsBefore;
    *seen = calls();
    return result;
  }

  std::string handleRead() { return "GetLongField(" + jvm.label(proxy) + ", native_mediaHandler)"; }

  jobject proxy = nullptr;
  size_t allocations = 0;
};

TEST_P(ScalarNativeTest, CallsItsEngineFunctionOnceAndOnlyWithAnInstance) {
  const ScalarNative& n = GetParam();
  const jint engineAnswer = scriptEngine(n);
  const bool processWide = n.shape == Shape::kProcessWide;
  // Without an instance a gated native reads the field and stops there; a
  // process-wide one calls the engine all the same and reads nothing.
  const std::vector<std::string> withoutInstance = processWide
                                                       ? std::vector<std::string>{n.engineEntry}
                                                       : std::vector<std::string>{handleRead()};
  const std::vector<std::string> withInstance =
      processWide ? std::vector<std::string>{n.engineEntry}
                  : std::vector<std::string>{handleRead(), n.engineEntry};
  const jint resultWithout = processWide ? engineAnswer : n.fallback;
  std::vector<std::string> seen;

  EXPECT_EQ(callOnce(n, &seen), resultWithout) << "before any instance";
  EXPECT_EQ(seen, withoutInstance) << "before any instance";

  createInstance(proxy);
  EXPECT_EQ(callOnce(n, &seen), engineAnswer) << "with an instance";
  EXPECT_EQ(seen, withInstance) << "with an instance";

  // The handle is read afresh: after release the native is gated again.
  releaseInstance(proxy);
  EXPECT_EQ(callOnce(n, &seen), resultWithout) << "after release";
  EXPECT_EQ(seen, withoutInstance) << "after release";

  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(jvm.liveLocalRefs(), 0u);
  EXPECT_EQ(jvm.livePins(), 0u);
  EXPECT_TRUE(jvm.violations().empty());
  EXPECT_TRUE(sdktest::logLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Natives, ScalarNativeTest, ::testing::ValuesIn(kNatives),
                         [](const ::testing::TestParamInfo<ScalarNative>& info) {
                           return javaName(info.param.symbol);
                         });

class ScalarConversionTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    proxy = newProxy();
    createInstance(proxy);
  }
  void TearDown() override { releaseInstance(proxy); }

  jobject proxy = nullptr;
};

// Each Java value reaches the engine as the int (or 64-bit value) the engine
// expects: flags as 0/1, bytes sign-extended, everything else unchanged.
TEST_F(ScalarConversionTest, ArgumentsReachTheEngineConverted) {
  struct Case {
    const char* what;
    jint (*call)(JNIEnv*, jobject);
    const char* engineEntry;
  };
  // clang-format off
  const Case cases[] = {
      {"false", CALL_WITH(qvmedia_1mute_1me, 0), "qvmediasdk_mute_me(H1,0)"},
      {"true", CALL_WITH(qvmedia_1mute_1me, 1), "qvmediasdk_mute_me(H1,1)"},
      {"flag 0x80", CALL_WITH(qvmedia_1mute_1me, 0x80), "qvmediasdk_mute_me(H1,1)"},
      {"flag 0xFF", CALL_WITH(qvmedia_1mute_1me, 0xFF), "qvmediasdk_mute_me(H1,1)"},
      {"flags in order", CALL_WITH(qvmedia_1enable_1p2p, 0, 0x40), "qvmediasdk_enable_p2p(H1,0,1)"},
      {"byte 127", CALL_WITH(qvmedia_1add_1dtmf_1event, 127), "qvmediasdk_add_dtmf_event(H1,127)"},
      {"byte -128", CALL_WITH(qvmedia_1add_1dtmf_1event, -128), "qvmediasdk_add_dtmf_event(H1,-128)"},
      {"int extremes", CALL_WITH(qvmedia_1set_1jitter_1config, INT32_MIN, -1, 0, INT32_MAX),
       "qvmediasdk_set_jitter_config(H1,-2147483648,-1,0,2147483647)"},
      {"64-bit extremes", CALL_WITH(qvmedia_1get_1fast_1stat, INT64_MIN, INT64_MAX),
       "qvmediasdk_get_fast_stat(H1,-9223372036854775808,9223372036854775807)"},
      {"process-wide flag false", CALL_WITH(qvmedia_1set_1proxy_1info, 0, -1, 0),
       "qvmediasdk_set_proxy_info(0,-1,0)"},
      {"process-wide flag 0xFF", CALL_WITH(qvmedia_1setFixCompactHeader, 0xFF),
       "qvmediasdk_setFixCompactHeader(1)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    jvm.clearJournal();
    c.call(env(), proxy);
    EXPECT_EQ(calls({"qvmediasdk_"}), std::vector<std::string>{c.engineEntry});
  }
}

// The bool queries pass a false engine answer back as false, not as the
// default they share with it.
TEST_F(ScalarConversionTest, BooleanQueriesPassFalseAndTrueBack) {
  qvsub_script_result("qvmediasdk_is_in_p2p_mode", 0);
  EXPECT_EQ(QV_NATIVE(qvmedia_1is_1in_1p2p_1mode)(env(), proxy), JNI_FALSE);
  qvsub_script_result("qvmediasdk_is_in_p2p_mode", 1);
  EXPECT_EQ(QV_NATIVE(qvmedia_1is_1in_1p2p_1mode)(env(), proxy), JNI_TRUE);
}

// Each object's own field decides: one object's instance does not serve
// another, and two live objects reach their own instances.
TEST_F(ScalarConversionTest, TheHandleComesFromTheCallingObject) {
  jobject other = newProxy();
  jvm.clearJournal();
  EXPECT_EQ(QV_NATIVE(qvmedia_1get_1rtt)(env(), other), -1);
  EXPECT_EQ(calls(), std::vector<std::string>{"GetLongField(" + jvm.label(other) +
                                              ", native_mediaHandler)"});

  createInstance(other);
  jvm.clearJournal();
  QV_NATIVE(qvmedia_1mute_1me)(env(), other, 1);
  QV_NATIVE(qvmedia_1mute_1me)(env(), proxy, 0);
  EXPECT_EQ(calls({"qvmediasdk_"}),
            (std::vector<std::string>{"qvmediasdk_mute_me(H2,1)", "qvmediasdk_mute_me(H1,0)"}));
  releaseInstance(other);
}

}  // namespace
