// Reference and memory accounting over one whole session: load, an instance,
// every kind of native (scalars, arrays, strings, PCM, parameter exchange,
// processing switches, SILK, debug board), upcalls on the Java thread and on
// fresh engine threads, both thread units started, stopped and joined,
// release and unload. After each native the test looks at what is left in
// its frame; at the end at what the library still holds.
//
// A native may leave local references to the VM, which frees them when the
// native returns: its result, and the objects it reads from fields without
// deleting them. Each step below names how many it leaves; anything more is
// a reference the code did not mean to keep. Pinned elements and characters
// must all be released, and on engine threads no local reference may be
// left when the thread detaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioParams.h"
#include "com_qvsdk_mobile_audio_cap_AudioProcessConfig.h"
#include "com_qvsdk_mobile_audio_cap_AudioRecordThread.h"
#include "com_qvsdk_mobile_audio_codec_SilkFileDecoder.h"
#include "com_qvsdk_mobile_audio_render_AudioPlayThread.h"
#include "com_qvsdk_mobile_conn_NetworkStatusBoard.h"
#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "library_exports.h"
#include "qvsub/engine_control.h"
#include "sdk_fixture.h"

#define PROXY(method) Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1##method
#define RECORD(method) Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_##method
#define PLAY(method) Java_com_qvsdk_mobile_audio_render_AudioPlayThread_##method
#define PARAMS(method) Java_com_qvsdk_mobile_audio_cap_AudioParams_##method
#define CONFIG(method) Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_##method

namespace {

using sdktest::BridgeTest;
using Labels = std::vector<std::string>;

// One native call on the Java thread and the local references it leaves.
struct Step {
  std::string name;
  size_t leftLocals;
  std::function<void()> call;
};

class AccountingTest : public BridgeTest {
 protected:
  void SetUp() override {
    defineSdk();
    jvm.setStaticField(sdktest::kSdkEnvironmentClass, "debugOutputDir", jvm.newString("/dbg"));
    ASSERT_EQ(load(), JNI_VERSION_1_4);
    EXPECT_EQ(jvm.liveLocalRefs(), 0u) << "JNI_OnLoad";
    proxy_ = newProxy();
  }

  // Runs each step as the VM runs a native: afterwards exactly its own
  // local references are left and nothing is pinned; then its frame ends.
  void run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      step.call();
      EXPECT_EQ(jvm.liveLocalRefs(), step.leftLocals) << step.name;
      EXPECT_EQ(jvm.livePins(), 0u) << step.name;
      EXPECT_FALSE(jvm.pendingException().has_value()) << step.name;
      jvm.dropLocalRefs();
    }
  }

  // The upcalls the engine makes, each once, on the thread `where` names.
  void fireEveryUpcall(int where) {
    const int first[] = {1, 2, 3};
    const int second[] = {4, 5, 6};
    int answer = 0;
    ASSERT_EQ(qvsub_fire_msg(7, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_call_config(first, second, 3, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_media_params(first, second, 3, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_speaker_change(first, 3, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_local_speak_change(1, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_local_speak_vol(40, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_caller_fee_useout(1, 2, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_stat_event(3, 0.5f, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_get_int_param(1, 2, where, &answer), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_set_int_param(1, 2, where, &answer), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_thread_priority(-19, where, &answer), QVSUB_OK);
    for (int operation : {QVSUB_STAT_LOCAL_NETWORK_TYPE, QVSUB_STAT_REMOTE_NETWORK_TYPE,
                          QVSUB_STAT_USED_MEMORY, QVSUB_STAT_CPU_USAGE}) {
      ASSERT_EQ(qvsub_fire_stat_provider(operation, where, &answer), QVSUB_OK);
    }
    ASSERT_EQ(qvsub_fire_ringtone_completion(where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_karaoke_start(1, where), QVSUB_OK);
    ASSERT_EQ(qvsub_fire_karaoke_stop(2, where), QVSUB_OK);
  }

  jobjectArray portLists(std::size_t count) {
    std::vector<jobject> lists;
    for (std::size_t i = 0; i < count; ++i) {
      lists.push_back(jvm.newShortArray({static_cast<jshort>(i), -1}));
    }
    return jvm.newObjectArray("[S", lists);
  }

  std::vector<Step> proxyNatives() {
    JNIEnv* e = env();
    jobject p = proxy_;
    // More servers than the records kept on the stack.
    const std::vector<jint> manyIps(40, 0x0A000001);
    return {
        {"qvmedia_createSdkIns (leaves debugOutputDir's String)", 1, [=] { createInstance(p); }},
        {"qvmedia_start", 0,
         [=] {
           PROXY(start)
           (e, p);
         }},
        {"qvmedia_prepare", 0,
         [=] {
           PROXY(prepare)
           (e, p, 1, 2, 3, jvm.newByteArray({1, 2}), 4, 5, 6, jvm.newIntArray({10, 20}),
            portLists(2), portLists(2));
         }},
        {"qvmedia_update_ms", 0,
         [=] {
           PROXY(update_1ms)
           (e, p, jvm.newIntArray(manyIps), portLists(40), portLists(40));
         }},
        {"qvmedia_pause_media_from_server", 0,
         [=] {
           PROXY(pause_1media_1from_1server)
           (e, p, 1, 2, jvm.newIntArray({1}), jvm.newIntArray({2}));
         }},
        {"qvmedia_resume_media_from_server", 0,
         [=] {
           PROXY(resume_1media_1from_1server)
           (e, p, 1, 2, jvm.newIntArray({1}), jvm.newIntArray({2}));
         }},
        {"qvmedia_mute_me", 0,
         [=] {
           PROXY(mute_1me)
           (e, p, JNI_TRUE);
         }},
        {"qvmedia_get_rtt", 0,
         [=] {
           PROXY(get_1rtt)
           (e, p);
         }},
        {"qvmedia_get_mic_min_volume", 0,
         [=] {
           PROXY(get_1mic_1min_1volume)
           (e, p);
         }},
        {"qvmedia_set_proxy_info", 0,
         [=] {
           PROXY(set_1proxy_1info)
           (e, p, JNI_TRUE, 1, 2);
         }},
        {"qvmedia_set_model_info", 0,
         [=] {
           PROXY(set_1model_1info)
           (e, p, jvm.newByteArray({1}));
         }},
        {"qvmedia_start_karaoke", 0,
         [=] {
           PROXY(start_1karaoke)
           (e, p, jvm.newString("song"));
         }},
        {"qvmedia_get_version (its byte[])", 1,
         [=] {
           PROXY(get_1version)
           (e, p);
         }},
        {"qvmedia_get_version_tag (its byte[])", 1,
         [=] {
           PROXY(get_1version_1tag)
           (e, p);
         }},
        {"qvmedia_get_audio_play_stat", 0,
         [=] {
           PROXY(get_1audio_1play_1stat)(e, p, jvm.newIntArray({0, 0}));
         }},
        {"qvmedia_get_audio_send_stat", 0,
         [=] {
           PROXY(get_1audio_1send_1stat)(e, p, jvm.newIntArray({0, 0, 0}));
         }},
        {"qvmedia_play_ringtone", 0,
         [=] {
           PROXY(play_1ringtone)(e, p, jvm.newByteArray({1, 2, 3}), JNI_FALSE);
         }},
        {"qvmedia_stop_play_ringtone", 0,
         [=] {
           PROXY(stop_1play_1ringtone)
           (e, p);
         }},
        {"qvmedia_set_build_info", 0,
         [=] {
           PROXY(set_1build_1info)
           (e, p, 1, jvm.newString("a"), jvm.newString("b"), JNI_TRUE, jvm.newString("c"));
         }},
        {"qvmedia_set_proxy_auth_name", 0,
         [=] {
           PROXY(set_1proxy_1auth_1name)(e, p, JNI_TRUE, jvm.newString("u"), jvm.newString("pw"));
         }},
    };
  }

  std::vector<Step> pcmNatives() {
    JNIEnv* e = env();
    jobject thread = jvm.newObject("java/lang/Object");
    return {
        {"writeNativeData", 0,
         [=] {
           RECORD(writeNativeData)(e, thread, jvm.newByteArray({1, 2}), 2);
         }},
        {"write8Kto16KNativeData", 0,
         [=] {
           RECORD(write8Kto16KNativeData)(e, thread, jvm.newByteArray({1, 2}), 9);
         }},
        {"updateAudioRecordAllZeroState", 0,
         [=] {
           RECORD(updateAudioRecordAllZeroState)
           (e, thread, 1);
         }},
        {"clearFarQueue", 0,
         [=] {
           RECORD(clearFarQueue)
           (e, thread);
         }},
        {"readNativeData", 0,
         [=] {
           PLAY(readNativeData)(e, thread, jvm.newByteArray({0, 0}), 2);
         }},
        {"readNativeDataInTailUnblocked", 0,
         [=] {
           const char delivered[] = {5};
           qvsub_script_play_delivery(delivered, 1, 1);
           PLAY(readNativeDataInTailUnblocked)(e, thread, jvm.newByteArray({0, 0, 0}), 3);
         }},
        {"savePlayMinBufferSize", 0,
         [=] {
           PLAY(savePlayMinBufferSize)
           (e, thread, 640);
         }},
        {"createNativeMixAecm", 0,
         [=] {
           PLAY(createNativeMixAecm)
           (e, thread);
         }},
        {"releaseNativeMixAecm", 0,
         [=] {
           PLAY(releaseNativeMixAecm)
           (e, thread);
         }},
        {"clearNativeData", 0,
         [=] {
           PLAY(clearNativeData)
           (e, thread);
         }},
    };
  }

  // The exchanges leave the arrays they read from fields (params and
  // changedParamIndices), the first one also the class loadField looked at,
  // and a build model read the class and the String it holds.
  std::vector<Step> parameterNatives() {
    JNIEnv* e = env();
    jobject params = jvm.newObject(sdktest::kAudioParamsClass);
    jvm.setField(params, "params", jvm.newIntArray({0, 0, 0, 0, 3, 0}));
    jvm.setField(params, "changedParamIndices", jvm.newIntArray({0, 4, 2}));
    jvm.setField(params, "changedParamNum", 3);
    jvm.setField(params, "mVolumnInfoArray", jvm.newIntArray({1, 2, 3, 4}));
    jvm.setStaticField(sdktest::kAudioParamsClass, "mBuildModel", jvm.newString("model"));
    const int table[] = {7, 8};
    qvsub_script_vol2ratio(QVSUB_TABLE_VALUES, table, 2);
    qvsub_script_build_model_set(QVSUB_AUTO);
    jclass config = jvm.classRef(sdktest::kProcessConfigClass);
    jclass paramsClass = jvm.classRef(sdktest::kAudioParamsClass);
    return {
        {"setAudioParams, first (arrays, classes, model)", 5,
         [=] {
           PARAMS(setAudioParams)
           (e, params);
         }},
        {"setAudioParams, model set (arrays)", 2,
         [=] {
           PARAMS(setAudioParams)
           (e, params);
         }},
        {"getAudioParams (arrays)", 2,
         [=] {
           PARAMS(getAudioParams)
           (e, params);
         }},
        {"enableLowVoiceSuppression", 0,
         [=] {
           PARAMS(enableLowVoiceSuppression)
           (e, paramsClass);
         }},
        {"disableLowVoiceSuppression", 0,
         [=] {
           PARAMS(disableLowVoiceSuppression)
           (e, paramsClass);
         }},
        {"fetchAecInitDelay", 0,
         [=] {
           PARAMS(fetchAecInitDelay)
           (e, paramsClass);
         }},
        {"enableAecm", 0,
         [=] {
           CONFIG(enableAecm)
           (e, config, JNI_TRUE);
         }},
        {"setAecmRoutingMode", 0,
         [=] {
           CONFIG(setAecmRoutingMode)
           (e, config, 2);
         }},
        {"setSoundTouchEffect", 0,
         [=] {
           CONFIG(setSoundTouchEffect)
           (e, config, JNI_TRUE, 0.5f);
         }},
        {"enableAGC", 0,
         [=] {
           CONFIG(enableAGC)
           (e, config, JNI_TRUE);
         }},
        {"enableRecFile", 0,
         [=] {
           CONFIG(enableRecFile)
           (e, config, JNI_FALSE);
         }},
        {"enableNearendAudioProcessing", 0,
         [=] {
           CONFIG(enableNearendAudioProcessing)
           (e, config, JNI_TRUE);
         }},
    };
  }

  std::vector<Step> utilityNatives() {
    JNIEnv* e = env();
    jclass decoder = jvm.classRef(sdktest::kSilkDecoderClass);
    jclass board = jvm.classRef(sdktest::kStatusBoardClass);
    return {
        {"nativeDecodeFile", 0,
         [=] {
           Java_com_qvsdk_mobile_audio_codec_SilkFileDecoder_nativeDecodeFile(
               e, decoder, jvm.newString("/sdcard/rec"), jvm.newString("a.silk"),
               jvm.newString("a.pcm"));
         }},
        {"getDebugMessage (its String)", 1,
         [=] { Java_com_qvsdk_mobile_conn_NetworkStatusBoard_getDebugMessage(e, board); }},
        {"toggleTestButton", 0,
         [=] { Java_com_qvsdk_mobile_conn_NetworkStatusBoard_toggleTestButton(e, board); }},
    };
  }

  // The engine's thread functions, each sequence on a fresh native thread:
  // a capture start and its stop on one thread, as the engine runs them.
  void runThreadUnits() {
    int started = -1;
    ASSERT_EQ(qvsub_fire_thread_sequence("Cc", QVSUB_NEW_THREAD, &started), QVSUB_OK);
    EXPECT_EQ(started, 0);
    ASSERT_EQ(qvsub_fire_thread_sequence("Q", QVSUB_NEW_THREAD, nullptr), QVSUB_OK);
    const Labels running = jvm.globalRefTargets();
    EXPECT_EQ(std::count(running.begin(), running.end(), "AudioRecordThread#1"), 1);
    EXPECT_EQ(std::count(running.begin(), running.end(), "AudioPlayThread#1"), 1);
    for (const char* ops : {"j", "p", "k"}) {
      ASSERT_EQ(qvsub_fire_thread_sequence(ops, QVSUB_NEW_THREAD, nullptr), QVSUB_OK) << ops;
    }
  }

  jobject proxy_ = nullptr;
};

TEST_F(AccountingTest, ASessionLeavesOnlyTheReferencesTheLibraryMeansToKeep) {
  run(proxyNatives());
  run(pcmNatives());
  run(parameterNatives());
  run(utilityNatives());

  fireEveryUpcall(QVSUB_CALLER_THREAD);
  EXPECT_EQ(jvm.liveLocalRefs(), 0u) << "upcalls on the attached Java thread";
  fireEveryUpcall(QVSUB_NEW_THREAD);
  runThreadUnits();
  int attachedAfter = -1;
  EXPECT_GT(qvsub_fire_burst(4, 64, QVSUB_KIND_ALL, 1, &attachedAfter), 0);
  EXPECT_EQ(jvm.leakedLocalRefs(), Labels{}) << "left on engine threads when they detached";
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);

  const Labels loaded = {sdktest::kSdkEnvironmentClass, sdktest::kAudioParamsClass,
                         sdktest::kRecordThreadClass, sdktest::kPlayThreadClass};
  Labels withInstance = loaded;
  withInstance.push_back("QVMediaJniProxy#1");
  EXPECT_EQ(jvm.globalRefTargets(), withInstance) << "thread objects released by the joins";

  run({{"qvmedia_stop", 0,
        [&] {
          PROXY(stop)
          (env(), proxy_);
        }},
       {"qvmedia_releaseSdkIns", 0, [&] { releaseInstance(proxy_); }}});
  EXPECT_EQ(jvm.globalRefTargets(), loaded);
  EXPECT_EQ(qvsub_live_instances(), 0);

  JNI_OnUnload(jvm.vm(), nullptr);
  // The thread units keep their classes for the life of the process.
  EXPECT_EQ(jvm.globalRefTargets(),
            (Labels{sdktest::kRecordThreadClass, sdktest::kPlayThreadClass}));
  EXPECT_EQ(jvm.livePins(), 0u);
  EXPECT_EQ(jvm.violations(), Labels{});
  for (const fakejni::ThreadInfo& thread : jvm.threads()) {
    EXPECT_TRUE(thread.java_thread || !thread.attached) << thread.label << " still attached";
  }
}

}  // namespace
