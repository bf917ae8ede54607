// Natives that move strings and arrays: Java's own characters and elements
// are lent to the engine for one call and released in a fixed order; the
// engine's strings come back as new byte[]s; the ringtone and karaoke
// listeners handed over are the helper's, and reach Java when fired.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "fakejni/alloc_counter.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"

namespace {

using fakejni::Fault;
using sdktest::BridgeTest;

#define QV_NATIVE(method) Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_##method

// Loaded bridge, no instance: the process-wide natives work like this.
class StringNativeTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    proxy = newProxy();
    fakejni::resetBridgeAllocationCount();
    ASSERT_TRUE(fakejni::countedLibraryLoaded());
  }

  std::string fieldRead(jobject self, const char* field) {
    return "GetLongField(" + jvm.label(self) + ", " + field + ")";
  }
  std::string handleRead(jobject self) { return fieldRead(self, "native_mediaHandler"); }
  std::string helperRead(jobject self) { return fieldRead(self, "native_mediaSdkHelper"); }

  // None of these natives copies anything into memory of its own.
  void expectNothingLeft() {
    EXPECT_EQ(fakejni::bridgeAllocationCount(), 0u);
    EXPECT_EQ(jvm.liveLocalRefs(), 0u);
    EXPECT_EQ(jvm.livePins(), 0u);
    EXPECT_TRUE(jvm.violations().empty()) << ::testing::PrintToString(jvm.violations());
  }

  void expectOneErrorLineNaming(const std::string& native) {
    const std::vector<sdktest::LogLine> lines = sdktest::logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, 6);  // ANDROID_LOG_ERROR
    EXPECT_EQ(lines[0].tag, "qvaudio");
    const std::regex format("\\[E\\]\\[.{1,20}\\([0-9]{3,}\\)\\]:" + native + ":[^\n]*\n");
    EXPECT_TRUE(std::regex_match(lines[0].text, format)) << lines[0].text;
  }

  jobject proxy = nullptr;
};

// The proxy has an instance; the allocation count starts after create.
class InstanceStringTest : public StringNativeTest {
 protected:
  void SetUp() override {
    StringNativeTest::SetUp();
    createInstance(proxy);
    jvm.clearJournal();
    fakejni::resetBridgeAllocationCount();
  }
  void TearDown() override { releaseInstance(proxy); }

  // Runs `body` with the helper field cleared, then puts the helper back so
  // that release frees it.
  template <typename Body>
  void withoutHelper(Body body) {
    const jlong helper = jvm.longField(proxy, "native_mediaSdkHelper");
    jvm.setField(proxy, "native_mediaSdkHelper", jlong{0});
    body();
    jvm.setField(proxy, "native_mediaSdkHelper", helper);
  }
};

// --- Model info -------------------------------------------------------------

TEST_F(InstanceStringTest, ModelInfoLendsTheArrayElementsForOneCall) {
  jbyteArray info = jvm.newByteArray({77, -1, 0, 5});
  const jbyte writtenBack[] = {42};
  qvsub_script_write_back("qvmediasdk_set_model_info", 0, writtenBack, sizeof writtenBack);
  QV_NATIVE(qvmedia_1set_1model_1info)(env(), proxy, info);
  const std::string array = jvm.label(info);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{handleRead(proxy), "GetByteArrayElements(" + array + ")",
                                      "GetArrayLength(" + array + ")",
                                      "qvmediasdk_set_model_info(H1,[77,-1,0,5],4)",
                                      "ReleaseByteArrayElements(" + array + ", 0)"}));
  EXPECT_EQ(jvm.byteArray(info), (std::vector<jbyte>{42, -1, 0, 5}));

  jobject other = newProxy();
  jvm.clearJournal();
  QV_NATIVE(qvmedia_1set_1model_1info)(env(), other, info);
  EXPECT_EQ(calls(), std::vector<std::string>{handleRead(other)});
  expectNothingLeft();
}

TEST_F(InstanceStringTest, ModelInfoWithoutElementsCallsNoEngine) {
  struct Case {
    const char* what;
    bool nullArray;
  };
  for (const Case& c : {Case{"null array", true}, Case{"elements unobtainable", false}}) {
    SCOPED_TRACE(c.what);
    qvsub_log_clear();
    jbyteArray info = c.nullArray ? nullptr : jvm.newByteArray({1});
    if (!c.nullArray) jvm.inject(Fault("GetByteArrayElements", jvm.label(info)));
    jvm.clearJournal();
    QV_NATIVE(qvmedia_1set_1model_1info)(env(), proxy, info);
    EXPECT_TRUE(calls({"qvmediasdk_"}).empty());
    expectOneErrorLineNaming("qvmedia_set_model_info");
    expectNothingLeft();
  }
}

// --- Karaoke ----------------------------------------------------------------

struct KaraokeCase {
  const char* name;
  const char* path;         // null: a null String
  bool instance;            // false: an object that never created one
  bool helper;              // false: the helper field reads 0
  const char* engineEntry;  // null: no engine call
};

void PrintTo(const KaraokeCase& c, std::ostream* out) { *out << c.name; }

class KaraokeTest : public InstanceStringTest, public ::testing::WithParamInterface<KaraokeCase> {};

// The path is fetched and released whenever it is not null, also when the
// engine is not called; the engine sees a non-empty path or null.
TEST_P(KaraokeTest, PathAndListenerReachTheEngineOnlyWithHandleAndHelper) {
  const KaraokeCase& c = GetParam();
  jobject self = c.instance ? proxy : newProxy();
  jstring path = jvm.newString(c.path);
  auto run = [&] { QV_NATIVE(qvmedia_1start_1karaoke)(env(), self, path); };
  if (c.helper) {
    run();
  } else {
    withoutHelper(run);
  }

  std::vector<std::string> expected = {handleRead(self), helperRead(self)};
  const std::string string = jvm.label(path);
  if (path != nullptr) {
    expected.push_back("GetStringUTFChars(" + string + ")");
    expected.push_back("GetStringUTFLength(" + string + ")");
  }
  if (c.engineEntry != nullptr) expected.push_back(c.engineEntry);
  if (path != nullptr) expected.push_back("ReleaseStringUTFChars(" + string + ")");
  EXPECT_EQ(calls(), expected);
  expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KaraokeTest,
    ::testing::Values(
        KaraokeCase{"Path", "/sdcard/song.mp3", true, true,
                    "qvmediasdk_start_karaoke(H1,\"/sdcard/song.mp3\",obj)"},
        KaraokeCase{"EmptyPath", "", true, true, "qvmediasdk_start_karaoke(H1,null,obj)"},
        KaraokeCase{"NullPath", nullptr, true, true, "qvmediasdk_start_karaoke(H1,null,obj)"},
        KaraokeCase{"NoInstance", "/sdcard/song.mp3", false, true, nullptr},
        KaraokeCase{"NoHelper", "/sdcard/song.mp3", true, false, nullptr},
        KaraokeCase{"NoHelperNullPath", nullptr, true, false, nullptr}),
    [](const ::testing::TestParamInfo<KaraokeCase>& info) { return info.param.name; });

TEST_F(InstanceStringTest, UnobtainablePathCharactersReachTheEngineAsNull) {
  jstring path = jvm.newString("/sdcard/song.mp3");
  jvm.inject(Fault("GetStringUTFChars", jvm.label(path)));
  QV_NATIVE(qvmedia_1start_1karaoke)(env(), proxy, path);
  EXPECT_EQ(calls({"qvmediasdk_"}),
            std::vector<std::string>{"qvmediasdk_start_karaoke(H1,null,obj)"});
  expectNothingLeft();
}

// --- Version strings --------------------------------------------------------

struct VersionNative {
  const char* name;
  jbyteArray (*call)(JNIEnv*, jobject);
  const char* engineFunction;
};

void PrintTo(const VersionNative& c, std::ostream* out) { *out << c.name; }

class VersionTest : public StringNativeTest, public ::testing::WithParamInterface<VersionNative> {
 protected:
  std::vector<jbyte> bytes(const std::string& text) {
    return std::vector<jbyte>(text.begin(), text.end());
  }
};

// Works before any instance exists; each call makes a new byte[] holding
// the string's raw bytes, without the NUL and without any conversion.
TEST_P(VersionTest, EachCallReturnsANewArrayOfTheRawBytes) {
  const VersionNative& n = GetParam();
  const std::string version = "v2.1-\xC3\xA9\xFF";  // UTF-8 and a byte no UTF-8 has
  ASSERT_EQ(qvsub_script_string(n.engineFunction, version.c_str()), 0);

  jbyteArray first = n.call(env(), proxy);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{std::string(n.engineFunction) + "()", "NewByteArray(8)",
                                      "SetByteArrayRegion(" + jvm.label(first) + ", 0, 8)"}));
  jbyteArray second = n.call(env(), proxy);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(jvm.sameObject(first, second));
  EXPECT_EQ(jvm.byteArray(first), bytes(version));
  EXPECT_EQ(jvm.byteArray(second), bytes(version));
  EXPECT_EQ(fakejni::bridgeAllocationCount(), 0u);
  EXPECT_EQ(jvm.livePins(), 0u);
  EXPECT_TRUE(jvm.violations().empty());
}

TEST_P(VersionTest, EmptyOrNullEngineStringGivesAnEmptyArray) {
  const VersionNative& n = GetParam();
  for (const char* engineString : {"", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(engineString == nullptr ? "null" : "empty");
    qvsub_script_string(n.engineFunction, engineString);
    jbyteArray result = n.call(env(), proxy);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(jvm.byteArray(result).empty());
  }
  EXPECT_TRUE(jvm.violations().empty());
}

TEST_P(VersionTest, FailedArrayAllocationReturnsNullAndFillsNothing) {
  const VersionNative& n = GetParam();
  jvm.inject(Fault("NewByteArray"));
  EXPECT_EQ(n.call(env(), proxy), nullptr);
  EXPECT_TRUE(calls({"SetByteArrayRegion"}).empty());
  EXPECT_TRUE(jvm.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Natives, VersionTest,
    ::testing::Values(VersionNative{"version", QV_NATIVE(qvmedia_1get_1version),
                                    "qvmediasdk_get_version"},
                      VersionNative{"version_tag", QV_NATIVE(qvmedia_1get_1version_1tag),
                                    "qvmediasdk_get_version_tag"}),
    [](const ::testing::TestParamInfo<VersionNative>& info) { return info.param.name; });

// --- Play and send statistics ----------------------------------------------

struct StatNative {
  const char* name;
  void (*call)(JNIEnv*, jobject, jintArray);
  const char* engineFunction;
  const char* javaName;
};

void PrintTo(const StatNative& c, std::ostream* out) { *out << c.name; }

class StatTest : public InstanceStringTest, public ::testing::WithParamInterface<StatNative> {};

TEST_P(StatTest, EngineOutputsLandInTheFirstTwoElements) {
  const StatNative& n = GetParam();
  qvsub_script_outputs(n.engineFunction, 3, 5);
  jintArray stat = jvm.newIntArray({9, 9, 9, 9});
  n.call(env(), proxy, stat);
  const std::string array = jvm.label(stat);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{
                handleRead(proxy),
                "GetArrayLength(" + array + ")",  // checked to hold both outputs
                "GetIntArrayElements(" + array + ")", std::string(n.engineFunction) + "(H1,&9,&9)",
                "ReleaseIntArrayElements(" + array + ", 0)"}));
  EXPECT_EQ(jvm.intArray(stat), (std::vector<jint>{3, 5, 9, 9}));

  jobject other = newProxy();
  jvm.clearJournal();
  n.call(env(), other, stat);
  EXPECT_EQ(calls(), std::vector<std::string>{handleRead(other)});
  EXPECT_EQ(jvm.intArray(stat), (std::vector<jint>{3, 5, 9, 9}));
  expectNothingLeft();
  EXPECT_TRUE(sdktest::logLines().empty());
}

TEST_P(StatTest, ArrayTooShortForBothOutputsIsRefused) {
  const StatNative& n = GetParam();
  jintArray one = jvm.newIntArray({9});
  for (jintArray stat : {one, static_cast<jintArray>(nullptr)}) {
    SCOPED_TRACE(stat == nullptr ? "null" : "int[1]");
    qvsub_log_clear();
    jvm.clearJournal();
    n.call(env(), proxy, stat);
    EXPECT_TRUE(calls({"qvmediasdk_"}).empty());
    expectOneErrorLineNaming(n.javaName);
  }
  EXPECT_EQ(jvm.intArray(one), std::vector<jint>{9});
  expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Natives, StatTest,
    ::testing::Values(StatNative{"play", QV_NATIVE(qvmedia_1get_1audio_1play_1stat),
                                 "qvmediasdk_get_audio_play_stat", "qvmedia_get_audio_play_stat"},
                      StatNative{"send", QV_NATIVE(qvmedia_1get_1audio_1send_1stat),
                                 "qvmediasdk_get_audio_send_stat", "qvmedia_get_audio_send_stat"}),
    [](const ::testing::TestParamInfo<StatNative>& info) { return info.param.name; });

// --- Ringtone ---------------------------------------------------------------

TEST_F(InstanceStringTest, RingtoneLendsItsBytesAndTheHelpersListener) {
  jbyteArray tone = jvm.newByteArray({1, 2, 3});
  QV_NATIVE(qvmedia_1play_1ringtone)(env(), proxy, tone, 2);
  const std::string array = jvm.label(tone);
  EXPECT_EQ(calls(), (std::vector<std::string>{handleRead(proxy), helperRead(proxy),
                                               "GetArrayLength(" + array + ")",
                                               "GetByteArrayElements(" + array + ")",
                                               "qvmediasdk_play_ringtone(H1,[1,2,3],3,obj,1)",
                                               "ReleaseByteArrayElements(" + array + ", 0)"}));
  jvm.clearJournal();
  QV_NATIVE(qvmedia_1play_1ringtone)(env(), proxy, tone, JNI_FALSE);
  EXPECT_EQ(calls({"qvmediasdk_"}),
            std::vector<std::string>{"qvmediasdk_play_ringtone(H1,[1,2,3],3,obj,0)"});

  jvm.clearJournal();
  QV_NATIVE(qvmedia_1stop_1play_1ringtone)(env(), proxy);
  EXPECT_EQ(calls(), (std::vector<std::string>{handleRead(proxy), helperRead(proxy),
                                               "qvmediasdk_stop_play_ringtone(H1)"}));
  expectNothingLeft();
}

// Without a handle or without a helper both natives only read the fields.
TEST_F(InstanceStringTest, RingtoneNativesNeedHandleAndHelper) {
  jbyteArray tone = jvm.newByteArray({1, 2, 3});
  auto expectOnlyFieldReads = [&](jobject self) {
    jvm.clearJournal();
    QV_NATIVE(qvmedia_1play_1ringtone)(env(), self, tone, JNI_TRUE);
    QV_NATIVE(qvmedia_1stop_1play_1ringtone)(env(), self);
    EXPECT_EQ(calls(), (std::vector<std::string>{handleRead(self), helperRead(self),
                                                 handleRead(self), helperRead(self)}));
  };
  {
    SCOPED_TRACE("no instance");
    expectOnlyFieldReads(newProxy());
  }
  {
    SCOPED_TRACE("no helper");
    withoutHelper([&] { expectOnlyFieldReads(proxy); });
  }
  expectNothingLeft();
}

TEST_F(InstanceStringTest, RingtoneWithoutBytesCallsNoEngine) {
  QV_NATIVE(qvmedia_1play_1ringtone)(env(), proxy, nullptr, JNI_TRUE);
  EXPECT_TRUE(calls({"qvmediasdk_"}).empty());
  expectOneErrorLineNaming("qvmedia_play_ringtone");
  expectNothingLeft();
}

// --- Build information and proxy credentials (process-wide) ----------------

struct BuildInfoCase {
  const char* name;
  const char* first;  // null: a null String
  const char* second;
  jboolean flag;
  const char* engineEntry;
};

void PrintTo(const BuildInfoCase& c, std::ostream* out) { *out << c.name; }

class BuildInfoTest : public StringNativeTest,
                      public ::testing::WithParamInterface<BuildInfoCase> {};

// Null Strings go to the engine as null; the engine is always called, with
// the constant 1 last; the second String's characters go back first; the
// third String is never touched.
TEST_P(BuildInfoTest, StringsReachTheEngineAndAreReleasedInReverse) {
  const BuildInfoCase& c = GetParam();
  jstring first = jvm.newString(c.first);
  jstring second = jvm.newString(c.second);
  jstring third = jvm.newString("unused");
  QV_NATIVE(qvmedia_1set_1build_1info)(env(), proxy, 7, first, second, c.flag, third);

  std::vector<std::string> expected;
  for (jstring s : {first, second}) {
    if (s != nullptr) expected.push_back("GetStringUTFChars(" + jvm.label(s) + ")");
  }
  expected.push_back(c.engineEntry);
  for (jstring s : {second, first}) {
    if (s != nullptr) expected.push_back("ReleaseStringUTFChars(" + jvm.label(s) + ")");
  }
  EXPECT_EQ(calls(), expected);
  expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildInfoTest,
    ::testing::Values(BuildInfoCase{"Both", "1.2.3", "abc", 2,
                                    "qvmediasdk_set_mediasdk_buildinfo(7,\"1.2.3\",\"abc\",1,1)"},
                      BuildInfoCase{"NeitherString", nullptr, nullptr, JNI_FALSE,
                                    "qvmediasdk_set_mediasdk_buildinfo(7,null,null,0,1)"},
                      BuildInfoCase{"NoFirst", nullptr, "abc", JNI_TRUE,
                                    "qvmediasdk_set_mediasdk_buildinfo(7,null,\"abc\",1,1)"},
                      BuildInfoCase{"NoSecond", "", nullptr, JNI_TRUE,
                                    "qvmediasdk_set_mediasdk_buildinfo(7,\"\",null,1,1)"}),
    [](const ::testing::TestParamInfo<BuildInfoCase>& info) { return info.param.name; });

// The engine is told null for characters the VM cannot provide, and the
// second String is read only once that failure is cleared.
TEST_F(StringNativeTest, UnobtainableBuildInfoCharactersReachTheEngineAsNull) {
  jstring first = jvm.newString("1.2.3");
  jstring second = jvm.newString("abc");
  jvm.inject(Fault("GetStringUTFChars", jvm.label(first)));
  QV_NATIVE(qvmedia_1set_1build_1info)(env(), proxy, 7, first, second, JNI_TRUE, nullptr);
  EXPECT_EQ(calls({"qvmediasdk_"}),
            std::vector<std::string>{"qvmediasdk_set_mediasdk_buildinfo(7,null,\"abc\",1,1)"});
  expectNothingLeft();
}

TEST_F(StringNativeTest, ProxyCredentialsAreReleasedInReverse) {
  jstring name = jvm.newString("user");
  jstring password = jvm.newString("pw");
  QV_NATIVE(qvmedia_1set_1proxy_1auth_1name)(env(), proxy, 2, name, password);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"GetStringUTFChars(" + jvm.label(name) + ")",
                                      "GetStringUTFChars(" + jvm.label(password) + ")",
                                      "qvmediasdk_enable_proxy_name_auth(1,\"user\",\"pw\")",
                                      "ReleaseStringUTFChars(" + jvm.label(password) + ")",
                                      "ReleaseStringUTFChars(" + jvm.label(name) + ")"}));
  expectNothingLeft();
}

TEST_F(StringNativeTest, ProxyCredentialsWithANullStringAreDropped) {
  jstring name = jvm.newString("user");
  jstring password = jvm.newString("pw");
  const jstring none = nullptr;
  for (auto [n, p] : {std::pair{none, password}, std::pair{name, none}, std::pair{none, none}}) {
    QV_NATIVE(qvmedia_1set_1proxy_1auth_1name)(env(), proxy, JNI_TRUE, n, p);
  }
  EXPECT_TRUE(calls().empty());
  expectNothingLeft();
}

// Characters the VM cannot provide count as a missing String; after a
// failed Get nothing but releases may run while its error is pending.
TEST_F(StringNativeTest, UnobtainableCredentialsAreDroppedWithOneErrorLine) {
  for (bool failName : {true, false}) {
    SCOPED_TRACE(failName ? "name" : "password");
    jstring name = jvm.newString("user");
    jstring password = jvm.newString("pw");
    jvm.clearFaults();
    jvm.clearViolations();
    jvm.inject(Fault("GetStringUTFChars", jvm.label(failName ? name : password)));
    qvsub_log_clear();
    jvm.clearJournal();
    QV_NATIVE(qvmedia_1set_1proxy_1auth_1name)(env(), proxy, JNI_TRUE, name, password);
    EXPECT_TRUE(calls({"qvmediasdk_"}).empty());
    expectOneErrorLineNaming("qvmedia_set_proxy_auth_name");
    expectNothingLeft();
  }
}

// --- Listeners --------------------------------------------------------------

// What the engine was handed are live listeners: firing them, on an engine
// thread or on the caller's, reaches the Java object.
TEST_F(InstanceStringTest, HandedListenersReachJavaWhenTheEngineFiresThem) {
  EXPECT_EQ(qvsub_fire_ringtone_completion(QVSUB_CALLER_THREAD), QVSUB_NOT_REGISTERED);
  EXPECT_EQ(qvsub_fire_karaoke_start(1, QVSUB_CALLER_THREAD), QVSUB_NOT_REGISTERED);

  jbyteArray tone = jvm.newByteArray({1});
  QV_NATIVE(qvmedia_1play_1ringtone)(env(), proxy, tone, JNI_FALSE);
  QV_NATIVE(qvmedia_1start_1karaoke)(env(), proxy, jvm.newString("/sdcard/song.mp3"));
  clearJavaCalls();
  EXPECT_EQ(qvsub_fire_ringtone_completion(QVSUB_NEW_THREAD), QVSUB_OK);
  EXPECT_EQ(qvsub_fire_karaoke_start(5, QVSUB_NEW_THREAD), QVSUB_OK);
  EXPECT_EQ(qvsub_fire_karaoke_stop(2, QVSUB_CALLER_THREAD), QVSUB_OK);
  EXPECT_EQ(javaCalls(),
            (std::vector<std::string>{"onRingtoneCompletion()", "onKaraokePlayerStart(5)",
                                      "onKaraokePlayerStop(2)"}));
  EXPECT_TRUE(jvm.violations().empty());
}

}  // namespace
