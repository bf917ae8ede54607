// SILK decoding (the two joined paths and the handling of the three Java
// strings) and the network debug board.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_codec_SilkFileDecoder.h"
#include "com_qvsdk_mobile_conn_NetworkStatusBoard.h"
#include "fakejni/alloc_counter.h"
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

// Engine text in any bytes gives the Java string it means, in bytes that
// every runtime takes (the fake flags what ART's CheckJNI and older ART
// refuse): valid modified UTF-8 as it is, a 4-byte character as its
// surrogate pair, anything else broken as U+FFFD, the rest of the text kept.
TEST_F(StatusBoardTest, EngineTextBecomesTheStringItMeansInModifiedUtf8) {
  auto bytes = [](std::initializer_list<int> values) {
    std::string text;
    for (int v : values) text += static_cast<char>(v);
    return text;
  };
  const std::string fffd = bytes({0xEF, 0xBF, 0xBD});
  const std::string emoji = bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80});  // U+1F600, surrogates
  struct Case {
    const char* what;
    std::string engine, java;
  };
  const Case cases[] = {
      {"ASCII", "rtt=42 loss=0.1%", "rtt=42 loss=0.1%"},
      {"2- and 3-byte", bytes({0xC3, 0xA9, 't', 0xE2, 0x82, 0xAC}),
       bytes({0xC3, 0xA9, 't', 0xE2, 0x82, 0xAC})},
      {"NUL as 0xC0 0x80", bytes({'a', 0xC0, 0x80, 'b'}), bytes({'a', 0xC0, 0x80, 'b'})},
      {"surrogate pair, 3-byte form", "s" + emoji + "e", "s" + emoji + "e"},
      {"4-byte emoji in text", bytes({'s', 0xF0, 0x9F, 0x98, 0x80, 'e'}), "s" + emoji + "e"},
      {"U+10FFFF", bytes({0xF4, 0x8F, 0xBF, 0xBF}), bytes({0xED, 0xAF, 0xBF, 0xED, 0xBF, 0xBF})},
      {"lone continuation byte", bytes({'a', 0x80, 'b'}), "a" + fffd + "b"},
      {"bad continuation mid-text", bytes({'x', 0xC3, 0x41, 'y'}), "x" + fffd + "Ay"},
      {"0xFF and 0xF8", bytes({'a', 0xFF, 'b', 0xF8, 'c'}), "a" + fffd + "b" + fffd + "c"},
      {"2-byte cut off", bytes({'a', 0xC3}), "a" + fffd},
      {"3-byte cut off", bytes({'a', 0xE2, 0x82}), "a" + fffd},
      {"4-byte cut off", bytes({'a', 0xF0, 0x9F, 0x98}), "a" + fffd},
      {"4-byte above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80, 'z'}), fffd + "z"},
      {"0xF5 start", bytes({0xF5, 0x80, 0x80, 0x80, 'z'}), fffd + "z"},
      {"overlong 4-byte", bytes({0xF0, 0x8F, 0xBF, 0xBF, 'z'}), fffd + "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvsub_script_string("qvmediasdk_NetworkStatusBoard_getdebugmsg", c.engine.c_str());
    fakejni::resetBridgeAllocationCount();
    EXPECT_EQ(jvm.string(message()), std::optional<std::string>(c.java));
    EXPECT_EQ(jvm.violations(), std::vector<std::string>{});
    // Valid text goes to the VM as it is; a converted copy is freed.
    if (fakejni::allocationCountingAvailable()) {
      EXPECT_EQ(fakejni::bridgeAllocationCount(), c.engine == c.java ? 0u : 1u);
      EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 0u);
    }
  }
}

// No memory for the converted copy: an empty string and one error line,
// never the invalid bytes.
TEST_F(StatusBoardTest, NoMemoryToConvertGivesAnEmptyStringAndOneLine) {
  if (!fakejni::allocationCountingAvailable()) GTEST_SKIP() << "allocation counter off";
  qvsub_script_string("qvmediasdk_NetworkStatusBoard_getdebugmsg", "a\x80z");
  qvsub_log_clear();
  fakejni::refuseBridgeAllocationAfter(0);
  EXPECT_EQ(jvm.string(message()), std::optional<std::string>(""));
  EXPECT_EQ(jvm.violations(), std::vector<std::string>{});
  const std::vector<sdktest::LogLine> lines = sdktest::logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("getDebugMessage: no memory"), std::string::npos) << lines[0].text;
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
