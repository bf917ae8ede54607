// Loading and unloading: the binding registry, the refusal values and the
// three diagnostic lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_exports.h"
#include "qvsub/engine_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;
using sdktest::expectedLogText;
using sdktest::kAudioParamsClass;
using sdktest::kPlayThreadClass;
using sdktest::kProxyClass;
using sdktest::kRecordThreadClass;
using sdktest::kSdkEnvironmentClass;

constexpr char kProxySource[] = "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.cpp";

class LoadTest : public BridgeTest {};

TEST_F(LoadTest, SucceedsAndFillsTheRegistryThenBindsTheThreadUnitsLast) {
  EXPECT_EQ(load(), JNI_VERSION_1_4);
  EXPECT_EQ(gJavaVM, jvm.vm());
  EXPECT_EQ(jvm.globalRefTargets(),
            (std::vector<std::string>{"com/qvsdk/mobile/util/SdkEnvironment",
                                      "com/qvsdk/mobile/audio/cap/AudioParams",
                                      "com/qvsdk/mobile/audio/cap/AudioRecordThread",
                                      "com/qvsdk/mobile/audio/render/AudioPlayThread"}));

  // Every lookup in its fixed order, each local class reference deleted
  // after its lookups, the thread units last, capture first.
  EXPECT_EQ(
      calls(),
      (std::vector<std::string>{
          "GetEnv(JNI_VERSION_1_4)",
          "FindClass(com/qvsdk/mobile/mediasdk/QVMediaJniProxy)",
          "GetFieldID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, native_mediaHandler, J)",
          "GetFieldID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, native_mediaSdkHelper, J)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onCallConfig, ([I[I)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onMediaParams, ([I[I)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onMsgCallBack, (I)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onSpeakerChange, ([II)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onLocalSpeakChange, (I)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onLocalSpeakVol, (I)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onCallerFeeUseoutCallBack, "
          "(II)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onRingtoneCompletion, ()V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, getMemoryUsage, ()I)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, getCPUUsage, ()I)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onKaraokePlayerStart, (I)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onKaraokePlayerStop, (I)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onStatEvent, (IF)V)",
          "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, setThreadPriority, (I)Z)",
          "DeleteLocalRef(com/qvsdk/mobile/mediasdk/QVMediaJniProxy)",
          "FindClass(com/qvsdk/mobile/util/SdkEnvironment)",
          "NewGlobalRef(com/qvsdk/mobile/util/SdkEnvironment)",
          "GetStaticFieldID(com/qvsdk/mobile/util/SdkEnvironment, localNetType, I)",
          "GetStaticFieldID(com/qvsdk/mobile/util/SdkEnvironment, remoteNetType, I)",
          "DeleteLocalRef(com/qvsdk/mobile/util/SdkEnvironment)",
          "FindClass(com/qvsdk/mobile/audio/cap/AudioParams)",
          "NewGlobalRef(com/qvsdk/mobile/audio/cap/AudioParams)",
          "GetStaticMethodID(com/qvsdk/mobile/audio/cap/AudioParams, getIntParamFromJava, (II)I)",
          "GetStaticMethodID(com/qvsdk/mobile/audio/cap/AudioParams, setIntParamToJava, (II)I)",
          "DeleteLocalRef(com/qvsdk/mobile/audio/cap/AudioParams)",
          "FindClass(com/qvsdk/mobile/audio/cap/AudioRecordThread)",
          "NewGlobalRef(com/qvsdk/mobile/audio/cap/AudioRecordThread)",
          "DeleteLocalRef(com/qvsdk/mobile/audio/cap/AudioRecordThread)",
          "GetMethodID(com/qvsdk/mobile/audio/cap/AudioRecordThread, <init>, ()V)",
          "GetMethodID(com/qvsdk/mobile/audio/cap/AudioRecordThread, start, ()V)",
          "GetMethodID(com/qvsdk/mobile/audio/cap/AudioRecordThread, stopRecord, ()V)",
          "GetMethodID(com/qvsdk/mobile/audio/cap/AudioRecordThread, join, ()V)",
          "FindClass(com/qvsdk/mobile/audio/render/AudioPlayThread)",
          "NewGlobalRef(com/qvsdk/mobile/audio/render/AudioPlayThread)",
          "DeleteLocalRef(com/qvsdk/mobile/audio/render/AudioPlayThread)",
          "GetMethodID(com/qvsdk/mobile/audio/render/AudioPlayThread, <init>, (Z)V)",
          "GetMethodID(com/qvsdk/mobile/audio/render/AudioPlayThread, start, ()V)",
          "GetMethodID(com/qvsdk/mobile/audio/render/AudioPlayThread, stopPlay, ()V)",
          "GetMethodID(com/qvsdk/mobile/audio/render/AudioPlayThread, join, ()V)",
      }));
  EXPECT_EQ(jvm.liveLocalRefs(), 0u);
  EXPECT_TRUE(jvm.violations().empty());
  EXPECT_TRUE(sdktest::logLines().empty());
}

struct RefusalCase {
  const char* name;
  std::set<std::string> omitted;
  jint result;
  int logLine;  // 0: nothing logged
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LoadRefusalTest : public BridgeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoadRefusalTest, ReturnsItsValueAndLogsOnlyTheNamedLines) {
  const RefusalCase& c = GetParam();
  defineSdk(c.omitted);
  EXPECT_EQ(load(), c.result);
  EXPECT_EQ(gJavaVM, jvm.vm());
  std::vector<std::string> texts;
  for (const sdktest::LogLine& line : sdktest::logLines()) {
    EXPECT_EQ(line.priority, 6);
    EXPECT_EQ(line.tag, "qvaudio");
    texts.push_back(line.text);
  }
  if (c.logLine == 0) {
    EXPECT_TRUE(texts.empty());
  } else {
    EXPECT_EQ(texts, std::vector<std::string>{expectedLogText(kProxySource, c.logLine, c.message)});
  }
  // The VM's exception stays pending and the thread units never bind.
  EXPECT_TRUE(jvm.pendingException().has_value());
  EXPECT_EQ(calls({std::string("FindClass(") + kRecordThreadClass,
                   std::string("FindClass(") + kPlayThreadClass}),
            std::vector<std::string>{});
}

std::string member(const char* cls, const char* name) { return std::string(cls) + "." + name; }

INSTANTIATE_TEST_SUITE_P(
    MissingJavaParts, LoadRefusalTest,
    ::testing::Values(
        RefusalCase{"NoProxyClass", {kProxyClass}, 6, 0, ""},
        RefusalCase{"NoHandleField", {member(kProxyClass, "native_mediaHandler")}, -1, 0, ""},
        RefusalCase{"NoHelperField", {member(kProxyClass, "native_mediaSdkHelper")}, -1, 0, ""},
        RefusalCase{"NoFeeUseoutMethod",
                    {member(kProxyClass, "onCallerFeeUseoutCallBack")},
                    -1,
                    89,
                    "AudioClient::mCallerFeeUseoutCallBack: fail to get onCallerFeeUseoutCallBack "
                    "ID"},
        RefusalCase{"NoStatEventMethod", {member(kProxyClass, "onStatEvent")}, -1, 0, ""},
        RefusalCase{"NoFirstMethod", {member(kProxyClass, "onCallConfig")}, -1, 0, ""},
        RefusalCase{"NoLastMethod", {member(kProxyClass, "setThreadPriority")}, -1, 0, ""},
        RefusalCase{"NoSdkEnvironment", {kSdkEnvironmentClass}, 6, 0, ""},
        RefusalCase{"NoLocalNetType", {member(kSdkEnvironmentClass, "localNetType")}, -1, 0, ""},
        RefusalCase{"NoRemoteNetType", {member(kSdkEnvironmentClass, "remoteNetType")}, -1, 0, ""},
        RefusalCase{"NoAudioParams", {kAudioParamsClass}, 7, 0, ""},
        RefusalCase{"NoIntParamGetter",
                    {member(kAudioParamsClass, "getIntParamFromJava")},
                    -1,
                    164,
                    "AudioParams:mAudioParamsGetIntParamFromJava failed to get ID"},
        RefusalCase{"NoIntParamSetter",
                    {member(kAudioParamsClass, "setIntParamToJava")},
                    -1,
                    169,
                    "AudioParams:mAudioParamsSetIntParamToJava failed to get ID"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(LoadTest, FailedGetEnvReturnsMinusOneAfterStoringTheVm) {
  defineSdk();
  jvm.failGetEnv();
  EXPECT_EQ(load(), -1);
  EXPECT_EQ(gJavaVM, jvm.vm());
  EXPECT_TRUE(calls({"FindClass"}).empty());
  EXPECT_TRUE(sdktest::logLines().empty());
}

TEST_F(LoadTest, MissingAudioParamsLeavesTheEnvironmentReferenceHeld) {
  defineSdk({kAudioParamsClass});
  EXPECT_EQ(load(), 7);
  EXPECT_EQ(jvm.globalRefTargets(),
            std::vector<std::string>{"com/qvsdk/mobile/util/SdkEnvironment"});
}

TEST_F(LoadTest, UnloadClearsTheVmDeletesBothClassesAndTearsDownEchoControl) {
  loadBridge();
  JNI_OnUnload(jvm.vm(), nullptr);
  EXPECT_EQ(gJavaVM, nullptr);
  EXPECT_EQ(
      calls({"GetEnv", "DeleteGlobalRef", "qvmobile::"}),
      (std::vector<std::string>{
          "GetEnv(JNI_VERSION_1_4)", "DeleteGlobalRef(com/qvsdk/mobile/util/SdkEnvironment)",
          "DeleteGlobalRef(com/qvsdk/mobile/audio/cap/AudioParams)", "qvmobile::DeInitAecmEnv()"}));
  // The thread units keep their class references for the life of the process.
  EXPECT_EQ(jvm.globalRefCount(), 2u);

  jvm.clearJournal();
  JNI_OnUnload(jvm.vm(), nullptr);
  EXPECT_EQ(calls({"DeleteGlobalRef", "qvmobile::"}),
            std::vector<std::string>{"qvmobile::DeInitAecmEnv()"});
  EXPECT_TRUE(jvm.violations().empty());
}

TEST_F(LoadTest, UnloadWithoutEnvClearsOnlyTheVmPointers) {
  loadBridge();
  jvm.failGetEnv();
  JNI_OnUnload(jvm.vm(), nullptr);
  EXPECT_EQ(gJavaVM, nullptr);
  EXPECT_EQ(jvm.globalRefCount(), 4u);
  EXPECT_TRUE(calls({"DeleteGlobalRef", "qvmobile::"}).empty());
}

}  // namespace
