// SILK decoding (the two joined paths and the handling of the three Java
// strings) and the network debug board.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_codec_SilkFileDecoder.h"
#include "com_qvsdk_mobile_conn_NetworkStatusBoard.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;
using Calls = std::vector<std::string>;

std::string decodeEntry(const std::string& in, const std::string& out) {
  return "qvmobile::decodeSilkFile(\"" + in + "\",\"" + out + "\")";
}

class SilkTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    decoder_ = jvm.classRef(sdktest::kSilkDecoderClass);
  }

  void decode(jstring dir, jstring first, jstring second) {
    Java_com_qvsdk_mobile_audio_codec_SilkFileDecoder_nativeDecodeFile(env(), decoder_, dir, first,
                                                                       second);
  }

  void expectCleanJni() {
    EXPECT_EQ(jvm.livePins(), 0u);
    EXPECT_TRUE(jvm.violations().empty());
  }

  jclass decoder_ = nullptr;
};

TEST_F(SilkTest, JoinsTheDirectoryWithEachNameByOneSeparator) {
  struct Case {
    std::string dir, first, second, in, out;
  };
  const std::string longDir = "/sdcard/" + std::string(5 * 1024, 'd');
  for (const Case& c : {
           Case{"/sdcard/rec", "a.silk", "a.pcm", "/sdcard/rec/a.silk", "/sdcard/rec/a.pcm"},
           Case{"/sdcard/rec/", "a.silk", "a.pcm", "/sdcard/rec//a.silk", "/sdcard/rec//a.pcm"},
           Case{"", "a.silk", "a.pcm", "/a.silk", "/a.pcm"},
           Case{"/d", "", "b", "/d/", "/d/b"},
           Case{longDir, "a.silk", "a.pcm", longDir + "/a.silk", longDir + "/a.pcm"},
       }) {
    SCOPED_TRACE(c.in.substr(0, 40));
    qvsub_journal_clear();
    decode(jvm.newString(c.dir.c_str()), jvm.newString(c.first.c_str()),
           jvm.newString(c.second.c_str()));
    EXPECT_EQ(engineJournal(), (Calls{decodeEntry(c.in, c.out)}));
  }
  EXPECT_TRUE(sdktest::logLines().empty());
  expectCleanJni();
}

TEST_F(SilkTest, CharactersAreReleasedInReverseOrderAfterTheDecode) {
  jstring dir = jvm.newString("/sdcard/rec");  // String#1
  jstring first = jvm.newString("a.silk");     // String#2
  jstring second = jvm.newString("a.pcm");     // String#3
  decode(dir, first, second);
  EXPECT_EQ(calls(), (Calls{"GetStringUTFChars(String#1)", "GetStringUTFChars(String#2)",
                            "GetStringUTFChars(String#3)",
                            decodeEntry("/sdcard/rec/a.silk", "/sdcard/rec/a.pcm"),
                            "ReleaseStringUTFChars(String#3)", "ReleaseStringUTFChars(String#2)",
                            "ReleaseStringUTFChars(String#1)"}));
}

// A string without characters, null or refused by the VM, ends the taking:
// nothing is decoded and what was taken is given back.
TEST_F(SilkTest, AMissingStringDecodesNothingAndReleasesWhatWasTaken) {
  struct Case {
    const char* name;
    int nullString;     // 0 to 2, or -1
    int refusedString;  // 0 to 2, or -1
    Calls jni;
  };
  // Strings are made anew for every case; their serials are given in order.
  for (const Case& c :
       {Case{"null directory", 0, -1, {}},
        Case{"null first name", 1, -1, {"GetStringUTFChars(a)", "ReleaseStringUTFChars(a)"}},
        Case{"null second name",
             2,
             -1,
             {"GetStringUTFChars(a)", "GetStringUTFChars(b)", "ReleaseStringUTFChars(b)",
              "ReleaseStringUTFChars(a)"}},
        Case{"no characters of the directory", -1, 0, {"GetStringUTFChars(a)"}},
        Case{"no characters of the second name",
             -1,
             2,
             {"GetStringUTFChars(a)", "GetStringUTFChars(b)", "GetStringUTFChars(c)",
              "ReleaseStringUTFChars(b)", "ReleaseStringUTFChars(a)"}}}) {
    SCOPED_TRACE(c.name);
    jstring strings[3] = {jvm.newString("/sdcard/rec"), jvm.newString("a.silk"),
                          jvm.newString("a.pcm")};
    const std::string labels[3] = {jvm.label(strings[0]), jvm.label(strings[1]),
                                   jvm.label(strings[2])};
    if (c.nullString >= 0) strings[c.nullString] = nullptr;
    jvm.clearFaults();
    jvm.clearException();
    if (c.refusedString >= 0) {
      jvm.inject(fakejni::Fault("GetStringUTFChars", labels[c.refusedString]));
    }
    jvm.clearJournal();
    qvsub_journal_clear();
    qvsub_log_clear();

    decode(strings[0], strings[1], strings[2]);

    Calls expected;
    for (std::string entry : c.jni) {
      const size_t open = entry.find('(');
      const char which = entry[open + 1];
      entry.replace(open + 1, 1, labels[which - 'a']);
      expected.push_back(entry);
    }
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(engineJournal(), Calls{});
    EXPECT_EQ(sdktest::logLines().size(), 1u);
    expectCleanJni();
  }
}

// --- The debug board --------------------------------------------------------

class StatusBoardTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    board_ = jvm.classRef(sdktest::kStatusBoardClass);
  }
  jstring message() {
    return Java_com_qvsdk_mobile_conn_NetworkStatusBoard_getDebugMessage(env(), board_);
  }

  jclass board_ = nullptr;
};

TEST_F(StatusBoardTest, EveryCallReturnsANewStringWithTheEnginesText) {
  qvsub_script_string("qvmediasdk_NetworkStatusBoard_getdebugmsg", "rtt=42 loss=0.1%");
  jstring first = message();
  jstring second = message();
  EXPECT_EQ(jvm.string(first), std::optional<std::string>("rtt=42 loss=0.1%"));
  EXPECT_EQ(jvm.string(second), std::optional<std::string>("rtt=42 loss=0.1%"));
  EXPECT_FALSE(jvm.sameObject(first, second));
  EXPECT_EQ(calls({"NewStringUTF"}),
            (Calls{"NewStringUTF(\"rtt=42 loss=0.1%\")", "NewStringUTF(\"rtt=42 loss=0.1%\")"}));
}

TEST_F(StatusBoardTest, NoEngineMessageGivesAnEmptyString) {
  qvsub_script_string("qvmediasdk_NetworkStatusBoard_getdebugmsg", nullptr);
  EXPECT_EQ(jvm.string(message()), std::optional<std::string>(""));
}

TEST_F(StatusBoardTest, ToggleTestButtonOnlyTellsTheEngine) {
  Java_com_qvsdk_mobile_conn_NetworkStatusBoard_toggleTestButton(env(), board_);
  EXPECT_EQ(calls(), (Calls{"qvmediasdk_networkstatusboard_toggletestbutton()"}));
}

}  // namespace
