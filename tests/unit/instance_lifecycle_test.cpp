// Creating, starting, stopping and releasing the engine instance of a proxy
// object, and the handle-read rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "fakejni/alloc_counter.h"
#include "qvsub/engine_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;
using sdktest::kSdkEnvironmentClass;

class InstanceTest : public BridgeTest {
 protected:
  void SetUp() override { loadBridge(); }

  jlong handleField(jobject proxy) { return jvm.longField(proxy, "native_mediaHandler"); }
  jlong helperField(jobject proxy) { return jvm.longField(proxy, "native_mediaSdkHelper"); }
};

const std::vector<std::string> kRegistrations = {
    "qvmediasdk_set_msg_callback(H1,fn)",
    "qvmediasdk_set_call_config_callback(H1,fn)",
    "qvmediasdk_set_media_params_callback(H1,fn)",
    "qvmediasdk_set_speaker_change_callback(H1,fn)",
    "qvmediasdk_set_local_speak_change_callback(H1,fn)",
    "qvmediasdk_set_stat_event_listener(H1,fn)",
    "qvmediasdk_set_local_speak_vol_callback(H1,fn)",
    "qvmediasdk_set_caller_fee_useout_callback(H1,fn)",
    "qvmediasdk_setCallback_AudioParams_getIntParamFromJava(H1,fn)",
    "qvmediasdk_setCallback_AudioParams_setIntParamToJava(H1,fn)",
    "qvmediasdk_set_start_audio_cap_thread_cb(H1,fn)",
    "qvmediasdk_set_stop_audio_cap_thread_cb(H1,fn)",
    "qvmediasdk_set_join_audio_cap_thread_cb(H1,fn)",
    "qvmediasdk_set_start_audio_play_thread_cb(H1,fn)",
    "qvmediasdk_set_stop_audio_play_thread_cb(H1,fn)",
    "qvmediasdk_set_join_audio_play_thread_cb(H1,fn)",
};

std::vector<std::string> withHandle(const std::string& handle) {
  std::vector<std::string> rows;
  for (std::string row : kRegistrations) {
    row.replace(row.find("H1"), 2, handle);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(InstanceTest, CreateRunsItsStepsInOrderAndFillsBothFieldsLast) {
  jvm.setStaticField(kSdkEnvironmentClass, "debugOutputDir", jvm.newString("/sdcard/dbg"));
  jobject proxy = newProxy();
  createInstance(proxy);

  std::vector<std::string> expected = {
      "NewGlobalRef(QVMediaJniProxy#1)",
      "GetStaticFieldID(com/qvsdk/mobile/util/SdkEnvironment, debugOutputDir, Ljava/lang/String;)",
      "GetStaticObjectField(com/qvsdk/mobile/util/SdkEnvironment, debugOutputDir)",
      "GetStringUTFChars(String#1)",
      "qvmediasdk_set_debug_output_dir(\"/sdcard/dbg\")",
      "ReleaseStringUTFChars(String#1)",
      "qvmediasdk_set_set_thread_priority_cb(fn)",
      "qvmediasdk_set_misc_stat_provider(obj)",
      "qvmediasdk_createSdkIns(&0)",
  };
  expected.insert(expected.end(), kRegistrations.begin(), kRegistrations.end());
  const jlong handle = reinterpret_cast<jlong>(qvsub_instance_handle(1));
  ASSERT_NE(handle, 0);
  ASSERT_NE(helperField(proxy), 0);
  expected.push_back("SetLongField(QVMediaJniProxy#1, native_mediaHandler, " +
                     std::to_string(handle) + ")");
  expected.push_back("SetLongField(QVMediaJniProxy#1, native_mediaSdkHelper, " +
                     std::to_string(helperField(proxy)) + ")");
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(handleField(proxy), handle);
  EXPECT_EQ(jvm.globalRefsTo(proxy), 1u);
  EXPECT_EQ(jvm.livePins(), 0u);
  EXPECT_TRUE(jvm.violations().empty());
  releaseInstance(proxy);
}

struct DebugDirCase {
  const char* name;
  bool fieldExists;
  const char* value;        // null: the String is null
  const char* engineEntry;  // null: the engine is told nothing
};

class DebugDirTest : public BridgeTest, public ::testing::WithParamInterface<DebugDirCase> {};

TEST_P(DebugDirTest, EngineReceivesTheDirectoryAsJavaHoldsIt) {
  const DebugDirCase& c = GetParam();
  if (c.fieldExists) {
    defineSdk();
  } else {
    defineSdk({std::string(kSdkEnvironmentClass) + ".debugOutputDir"});
  }
  loadBridge();
  if (c.fieldExists && c.value != nullptr) {
    jvm.setStaticField(kSdkEnvironmentClass, "debugOutputDir", jvm.newString(c.value));
  }
  jobject proxy = newProxy();
  createInstance(proxy);
  const std::vector<std::string> told = calls({"qvmediasdk_set_debug_output_dir"});
  if (c.engineEntry == nullptr) {
    EXPECT_TRUE(told.empty());
  } else {
    EXPECT_EQ(told, std::vector<std::string>{c.engineEntry});
  }
  // The rest of create still runs, and never with an exception pending.
  EXPECT_NE(jvm.longField(proxy, "native_mediaHandler"), 0);
  EXPECT_FALSE(jvm.pendingException().has_value());
  EXPECT_TRUE(jvm.violations().empty());
  EXPECT_EQ(jvm.livePins(), 0u);
  releaseInstance(proxy);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DebugDirTest,
    ::testing::Values(
        DebugDirCase{"Path", true, "/data/log", "qvmediasdk_set_debug_output_dir(\"/data/log\")"},
        DebugDirCase{"Empty", true, "", "qvmediasdk_set_debug_output_dir(\"\")"},
        DebugDirCase{"NullString", true, nullptr, "qvmediasdk_set_debug_output_dir(null)"},
        DebugDirCase{"NoField", false, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<DebugDirCase>& info) { return info.param.name; });

TEST_F(InstanceTest, UnobtainableDirectoryCharactersReachTheEngineAsNull) {
  jvm.setStaticField(kSdkEnvironmentClass, "debugOutputDir", jvm.newString("/x"));
  jvm.inject(fakejni::Fault("GetStringUTFChars"));
  jobject proxy = newProxy();
  createInstance(proxy);
  EXPECT_EQ(calls({"qvmediasdk_set_debug_output_dir"}),
            std::vector<std::string>{"qvmediasdk_set_debug_output_dir(null)"});
  EXPECT_TRUE(jvm.violations().empty());
  releaseInstance(proxy);
}

TEST_F(InstanceTest, NullEngineHandleStillRegistersAndKeepsTheHelper) {
  qvsub_script_create_null(1);
  jobject proxy = newProxy();
  createInstance(proxy);
  // The debug directory, the two process-wide registrations and the 16.
  EXPECT_EQ(calls({"qvmediasdk_set_", "qvmediasdk_setCallback"}).size(), 19u);
  EXPECT_TRUE(fakejni::appearsInOrder(calls(), withHandle("0")));
  EXPECT_EQ(handleField(proxy), 0);
  EXPECT_NE(helperField(proxy), 0);

  // Natives that need the instance now do nothing.
  jvm.clearJournal();
  EXPECT_EQ(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start(env(), proxy), 0);
  EXPECT_TRUE(calls({"qvmediasdk_"}).empty());

  // Release gives up the helper and drops the receiver without the engine.
  releaseInstance(proxy);
  EXPECT_TRUE(calls({"qvmediasdk_"}).empty());
  EXPECT_EQ(helperField(proxy), 0);
  EXPECT_EQ(jvm.globalRefsTo(proxy), 0u);
}

TEST_F(InstanceTest, ReleaseEndsTheInstanceBeforeTheReceiverAndGivesUpTheHelper) {
  jobject proxy = newProxy();
  createInstance(proxy);
  jvm.clearJournal();
  const size_t globalsWithProxy = jvm.globalRefCount();
  releaseInstance(proxy);
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "GetLongField(QVMediaJniProxy#1, native_mediaHandler)",
                         "qvmediasdk_releaseSdkIns(&H1)",
                         "SetLongField(QVMediaJniProxy#1, native_mediaHandler, 0)",
                         "GetLongField(QVMediaJniProxy#1, native_mediaSdkHelper)",
                         "DeleteGlobalRef(QVMediaJniProxy#1)",
                         "SetLongField(QVMediaJniProxy#1, native_mediaSdkHelper, 0)",
                     }));
  EXPECT_EQ(jvm.globalRefCount(), globalsWithProxy - 1);
  EXPECT_EQ(jvm.globalRefsTo(proxy), 0u);
  EXPECT_EQ(qvsub_live_instances(), 0);

  // A second release, and a release of an object never created, change
  // nothing.
  jvm.clearJournal();
  releaseInstance(proxy);
  jobject other = newProxy();
  createInstance(other);
  jvm.clearJournal();
  releaseInstance(newProxy());
  EXPECT_TRUE(calls({"qvmediasdk_", "DeleteGlobalRef", "SetLongField"}).empty());
  EXPECT_EQ(jvm.globalRefsTo(other), 1u);
  releaseInstance(other);
}

TEST_F(InstanceTest, StartAndStopForwardTheEngineResultOnlyWithAnInstance) {
  jobject proxy = newProxy();
  qvsub_script_result("qvmediasdk_start", 11);
  qvsub_script_result("qvmediasdk_stop", -3);
  EXPECT_EQ(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start(env(), proxy), 0);
  EXPECT_EQ(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop(env(), proxy), 0);
  EXPECT_TRUE(calls({"qvmediasdk_"}).empty());

  createInstance(proxy);
  jvm.clearJournal();
  EXPECT_EQ(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start(env(), proxy), 11);
  EXPECT_EQ(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop(env(), proxy), -3);
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "GetLongField(QVMediaJniProxy#1, native_mediaHandler)",
                         "qvmediasdk_start(H1)",
                         "GetLongField(QVMediaJniProxy#1, native_mediaHandler)",
                         "qvmediasdk_stop(H1)",
                     }));
  releaseInstance(proxy);
}

TEST_F(InstanceTest, SecondCreateTakesOverWithoutReleasingTheFirst) {
  jobject first = newProxy();
  createInstance(first);
  jobject second = newProxy();
  createInstance(second);
  EXPECT_EQ(jvm.globalRefsTo(second), 1u);
  EXPECT_EQ(qvsub_live_instances(), 2);
  EXPECT_TRUE(fakejni::appearsInOrder(calls(), withHandle("H2")));
  EXPECT_EQ(jvm.globalRefsTo(first), 1u);  // overwritten, not deleted
  releaseInstance(second);
}

// The helper is the one block create hands on (to the proxy's field).
// Release keeps it, since the engine may still call its members, and every
// later create takes it again: cycles of create and release allocate once.
TEST_F(InstanceTest, CreateAllocatesOnlyTheHelperAndLaterCreatesReuseIt) {
  if (!fakejni::allocationCountingAvailable()) GTEST_SKIP() << "no allocation counting here";
  jobject proxy = newProxy();
  fakejni::resetBridgeAllocationCount();
  createInstance(proxy);
  EXPECT_EQ(fakejni::bridgeAllocationCount(), 1u);
  const jlong helper = jvm.longField(proxy, "native_mediaSdkHelper");
  releaseInstance(proxy);
  releaseInstance(proxy);  // a second release has nothing to give back
  for (int cycle = 0; cycle < 100; ++cycle) {
    createInstance(proxy);
    EXPECT_EQ(jvm.longField(proxy, "native_mediaSdkHelper"), helper);
    releaseInstance(proxy);
  }
  EXPECT_EQ(fakejni::bridgeAllocationCount(), 1u);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 1u);
}

// A create after a release takes the released helper back, and the next
// create, with that one in use, gets another: two live instances never share
// the provider and listeners of one helper.
TEST_F(InstanceTest, LiveInstancesNeverShareAHelper) {
  jobject a = newProxy();
  jobject b = newProxy();
  createInstance(a);
  const jlong released = helperField(a);
  releaseInstance(a);
  createInstance(a);
  createInstance(b);
  EXPECT_EQ(helperField(a), released);
  EXPECT_NE(helperField(b), 0);
  EXPECT_NE(helperField(b), helperField(a));
  releaseInstance(b);
  releaseInstance(a);
}

}  // namespace

namespace {

class OutOfMemoryTest : public sdktest::BridgeTest {
 protected:
  void SetUp() override {
    if (!fakejni::allocationCountingAvailable()) GTEST_SKIP() << "allocation counter off";
    loadBridge();
  }
};

TEST_F(OutOfMemoryTest, CreateWithoutMemoryForTheHelperMakesNothing) {
  jobject proxy = newProxy();
  fakejni::refuseBridgeAllocationAfter(0);
  createInstance(proxy);
  // Neither a proxy reference, nor an engine call, nor a field write.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(jvm.globalRefsTo(proxy), 0u);
  EXPECT_EQ(jvm.longField(proxy, "native_mediaHandler"), 0);
  EXPECT_EQ(jvm.longField(proxy, "native_mediaSdkHelper"), 0);
  EXPECT_EQ(qvsub_live_instances(), 0);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 0u);
  const std::vector<sdktest::LogLine> lines = sdktest::logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("qvmedia_createSdkIns"), std::string::npos) << lines[0].text;

  // The next create, with memory, works as ever.
  createInstance(proxy);
  EXPECT_NE(jvm.longField(proxy, "native_mediaSdkHelper"), 0);
}

}  // namespace
