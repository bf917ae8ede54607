// The processing switches: each native is one engine call with its Java
// arguments converted, and only the routing mode is checked.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioProcessConfig.h"
#include "qvsub/engine_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;
using sdktest::expectedLogText;
using Calls = std::vector<std::string>;

constexpr char kConfigSource[] = "com_qvsdk_mobile_audio_cap_AudioProcessConfig.cpp";

class ProcessConfigTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    config_ = jvm.classRef(sdktest::kProcessConfigClass);
  }

  std::vector<std::string> logTexts() {
    std::vector<std::string> texts;
    for (const sdktest::LogLine& line : sdktest::logLines()) texts.push_back(line.text);
    return texts;
  }

  jclass config_ = nullptr;
};

TEST_F(ProcessConfigTest, RoutingModesTheEngineDefinesPassThrough) {
  for (jint mode : {0, 1, 2, 3, 4}) {
    Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setAecmRoutingMode(env(), config_, mode);
  }
  EXPECT_EQ(engineJournal(),
            (Calls{"qvmobile::SetAecmRoutingMode(0)", "qvmobile::SetAecmRoutingMode(1)",
                   "qvmobile::SetAecmRoutingMode(2)", "qvmobile::SetAecmRoutingMode(3)",
                   "qvmobile::SetAecmRoutingMode(4)"}));
  EXPECT_TRUE(logTexts().empty());
}

TEST_F(ProcessConfigTest, OtherRoutingModesAreRefusedWithTheirNumber) {
  for (jint mode : {5, -1, 1 << 30, INT32_MIN}) {
    SCOPED_TRACE(mode);
    qvsub_journal_clear();
    Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setAecmRoutingMode(env(), config_, mode);
    EXPECT_EQ(engineJournal(), Calls{});
    const std::vector<sdktest::LogLine> lines = sdktest::logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text,
              expectedLogText(kConfigSource, 28,
                              "[aecm]setAecmRoutingMode: invalid mode:" + std::to_string(mode)));
    EXPECT_EQ(lines.back().priority, 6);
    EXPECT_EQ(lines.back().tag, "qvaudio");
  }
  EXPECT_EQ(logTexts().size(), 4u);
}

TEST_F(ProcessConfigTest, SwitchesReachTheEngineWithTheirArguments) {
  // A Java boolean is true whenever it is non-zero.
  const jboolean oddTrue = 2;
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAecm(env(), config_, JNI_TRUE);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAecm(env(), config_, oddTrue);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAecm(env(), config_, JNI_FALSE);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAGC(env(), config_, JNI_TRUE);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAGC(env(), config_, JNI_FALSE);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setSoundTouchEffect(env(), config_, JNI_FALSE,
                                                                         1.5f);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setSoundTouchEffect(env(), config_, oddTrue,
                                                                         -0.25f);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableRecFile(env(), config_, JNI_TRUE);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableRecFile(env(), config_, JNI_FALSE);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableNearendAudioProcessing(env(), config_,
                                                                                  oddTrue);
  Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableNearendAudioProcessing(env(), config_,
                                                                                  JNI_FALSE);

  EXPECT_EQ(
      engineJournal(),
      (Calls{"EnableAecm(1)", "EnableAecm(1)", "EnableAecm(0)", "qvmobile::SetAgcMode(2,0,255)",
             "qvmobile::SetAgcMode(0,0,255)", "qvmobile::SetSoundTouchEffect(0,1.5)",
             "qvmobile::SetSoundTouchEffect(1,-0.25)", "qvmobile::EnableDumpEncode(1)",
             "qvmobile::EnableDumpEncode(0)", "qvmobile::EnableNearendAudioProcessing(1)",
             "qvmobile::EnableNearendAudioProcessing(0)"}));
  EXPECT_EQ(jvm.journal().size(), engineJournal().size());  // no JNI at all
  EXPECT_TRUE(logTexts().empty());
}

}  // namespace
