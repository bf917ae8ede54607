// The audio parameter exchange between the Java AudioParams object and the
// engine's parameter object: the changed-index walk, the volume table both
// ways, the build model, the echo delays, and what the natives do with
// missing fields, null arrays and indices outside the arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioParams.h"
#include "fakejni/alloc_counter.h"
#include "library_exports.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;
using sdktest::kAudioParamsClass;
using Calls = std::vector<std::string>;
using Ints = std::vector<jint>;

constexpr char kCls[] = "com/qvsdk/mobile/audio/cap/AudioParams";

struct SetCall {
  int index;
  int value;
  bool operator==(const SetCall& o) const { return index == o.index && value == o.value; }
};

std::ostream& operator<<(std::ostream& out, const SetCall& c) {
  return out << "set(" << c.index << "," << c.value << ")";
}

class ParamsTest : public BridgeTest {
 protected:
  void SetUp() override {
    defineSdk(omitted_);
    ASSERT_EQ(load(), JNI_VERSION_1_4);
    javaParams_ = jvm.newObject(kAudioParamsClass);
    jvm.clearJournal();
    qvsub_journal_clear();
    fakejni::resetBridgeAllocationCount();
  }

  // The Java side of one exchange; the arrays are made in this order, so
  // params is int[]#1, changedParamIndices int[]#2 and the table int[]#3.
  void java(const Ints& params, const Ints& indices, jint count, const Ints* table = nullptr) {
    params_ = jvm.newIntArray(params);
    indices_ = jvm.newIntArray(indices);
    table_ = table ? jvm.newIntArray(*table) : nullptr;
    setField("params", params_);
    setField("changedParamIndices", indices_);
    setField("changedParamNum", count);
    setField("mVolumnInfoArray", table_);
  }

  // Fields left out of the Java class are not set.
  void setField(const char* name, fakejni::Init value) {
    if (omitted_.count(std::string(kCls) + "." + name) == 0) jvm.setField(javaParams_, name, value);
  }

  void set() { Java_com_qvsdk_mobile_audio_cap_AudioParams_setAudioParams(env(), javaParams_); }
  void get() { Java_com_qvsdk_mobile_audio_cap_AudioParams_getAudioParams(env(), javaParams_); }
  // The receiver of the static natives, as the VM passes it.
  jclass paramsClass() { return jvm.classRef(kAudioParamsClass); }

  Ints params() { return jvm.intArray(params_); }
  Ints table() { return jvm.intArray(table_); }

  std::vector<SetCall> engineSets() {
    std::vector<SetCall> sets;
    for (int i = 0; i < qvsub_params_set_count(); ++i) {
      SetCall c{};
      qvsub_params_set_entry(i, &c.index, &c.value);
      sets.push_back(c);
    }
    return sets;
  }

  // -1 when loadVol2Ratio was never called.
  int loadedTable(Ints* entries) {
    entries->assign(64, 0);
    const int count = qvsub_loaded_vol2ratio(entries->data(), 64);
    entries->resize(count < 0 ? 0 : static_cast<size_t>(count));
    return count;
  }

  std::string buildModel() {
    char text[256] = {};
    const int state = qvsub_build_model(text, sizeof text);
    if (state == -1) return "(null)";
    if (state == -2) return "(never)";
    return text;
  }

  // README Troubleshooting quotes the messages for a shrunk AudioParams.
  Calls logMessages() { return records::logMessages(); }

  // The engine's volume tables, handed to the library to free: all freed.
  void expectTablesFreed(size_t made) {
    if (!fakejni::allocationCountingAvailable()) return;
    EXPECT_EQ(fakejni::bridgeFreeCount(), made) << "volume tables the library did not free";
  }

  void expectCleanJni() {
    EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 0u) << "the exchange kept memory";
    EXPECT_EQ(jvm.livePins(), 0u);
    EXPECT_TRUE(jvm.violations().empty());
    EXPECT_FALSE(jvm.pendingException().has_value());
  }

  std::set<std::string> omitted_;
  jobject javaParams_ = nullptr;
  jintArray params_ = nullptr;
  jintArray indices_ = nullptr;
  jintArray table_ = nullptr;
};

// --- Java to engine -----------------------------------------------------------

TEST_F(ParamsTest, SetResolvesTheFieldsThenWalksTheChangedIndicesInOrder) {
  java({10, 11, 12, 13, 0, 15}, {2, 0, 5}, 2);
  set();
  const std::string cls = kCls;
  EXPECT_EQ(calls(), (Calls{"getAudioParams()",
                            "GetObjectClass(AudioParams#1)",
                            "GetFieldID(" + cls + ", useOpenslPlay, Z)",
                            "GetFieldID(" + cls + ", mVolumnInfoArray, [I)",
                            "GetStaticFieldID(" + cls + ", mBuildModel, Ljava/lang/String;)",
                            "GetFieldID(" + cls + ", params, [I)",
                            "GetFieldID(" + cls + ", changedParamIndices, [I)",
                            "GetFieldID(" + cls + ", changedParamNum, I)",
                            "GetObjectField(AudioParams#1, params)",
                            "GetIntArrayElements(int[]#1)",
                            "GetObjectField(AudioParams#1, changedParamIndices)",
                            "GetIntArrayElements(int[]#2)",
                            "GetIntField(AudioParams#1, changedParamNum)",
                            "GetArrayLength(int[]#1)",
                            "GetArrayLength(int[]#2)",
                            "AudioParams::setParamFromIndex(2,12)",
                            "AudioParams::setParamFromIndex(0,10)",
                            "SwitchMixAecType(10)",
                            "ReleaseIntArrayElements(int[]#2, 0)",
                            "ReleaseIntArrayElements(int[]#1, 0)",
                            "AudioParams::isFilePathsSet()",
                            "AudioParams::setDefaultFilePaths()",
                            "AudioParams::isBuildModelSet()",
                            "GetObjectClass(AudioParams#1)",
                            "GetStaticObjectField(" + cls + ", mBuildModel)",
                            "AudioParams::setBuildModel(null)"}));
  EXPECT_EQ(params(), (Ints{10, 11, 12, 13, 0, 15}));
  expectCleanJni();
}

TEST_F(ParamsTest, FieldsAreResolvedOnlyOnce) {
  java({1, 2, 3, 4}, {1}, 1);
  set();
  get();
  jvm.clearJournal();
  set();
  get();
  EXPECT_EQ(calls({"GetFieldID", "GetStaticFieldID", "GetObjectClass"}),
            (Calls{"GetObjectClass(AudioParams#1)"}));  // the build model's, in set only
}

TEST_F(ParamsTest, NoChangedParametersStillSetsFilePathsAndTheBuildModel) {
  jvm.setStaticField(kCls, "mBuildModel", jvm.newString("Pixel 7"));
  java({1, 2, 3, 4, 5}, {0, 1, 2}, 0);
  set();
  EXPECT_EQ(engineJournal(),
            (Calls{"getAudioParams()", "AudioParams::isFilePathsSet()",
                   "AudioParams::setDefaultFilePaths()", "AudioParams::isBuildModelSet()",
                   "AudioParams::setBuildModel(\"Pixel 7\")"}));

  // File paths already set are left alone.
  qvsub_script_file_paths_set(1);
  qvsub_journal_clear();
  set();
  EXPECT_EQ(engineJournal()[1], "AudioParams::isFilePathsSet()");
  EXPECT_EQ(engineJournal()[2], "AudioParams::isBuildModelSet()");
  expectCleanJni();
}

// The lines that tell a shrunk or unusable mVolumnInfoArray.
constexpr char kNoTableToLoad[] = "setAudioParams: no mVolumnInfoArray, volume table not loaded";
constexpr char kNoTableElements[] =
    "setAudioParams: no elements of mVolumnInfoArray, volume table not loaded";
constexpr char kNoTableToCopy[] = "getAudioParams: no mVolumnInfoArray, volume table not copied";

struct WriteTableCase {
  const char* name;
  jint count;       // values[4]
  bool javaTable;   // whether mVolumnInfoArray holds an array
  int loadedCount;  // what loadVol2Ratio receives, -1 for no call
  Calls logged;     // the library's messages
};

void PrintTo(const WriteTableCase& c, std::ostream* out) { *out << c.name; }

class WriteTableTest : public ParamsTest, public ::testing::WithParamInterface<WriteTableCase> {};

TEST_P(WriteTableTest, LoadsAtMostWhatTheJavaTableHolds) {
  const WriteTableCase& c = GetParam();
  const Ints javaTable = {9, 8, 7, 6, 5};
  java({0, 0, 0, 0, c.count}, {4}, 1, c.javaTable ? &javaTable : nullptr);
  set();

  EXPECT_EQ(engineSets(), (std::vector<SetCall>{{4, c.count}}));
  Ints loaded;
  EXPECT_EQ(loadedTable(&loaded), c.loadedCount);
  if (c.loadedCount > 0) {
    EXPECT_EQ(loaded, Ints(javaTable.begin(), javaTable.begin() + c.loadedCount));
  }
  if (c.loadedCount < 0 && c.javaTable) {
    EXPECT_EQ(calls({"GetIntArrayElements(int[]#3)", "GetArrayLength(int[]#3)"}), Calls{});
  }
  if (c.javaTable) {
    EXPECT_EQ(table(), javaTable);
  }
  EXPECT_EQ(logMessages(), c.logged);
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTableTest,
    ::testing::Values(WriteTableCase{"PartOfTheTable", 3, true, 3, {}},
                      WriteTableCase{"CountZeroLoadsNothing", 0, true, -1, {}},
                      WriteTableCase{"NegativeCountLoadsNothing", -2, true, -1, {}},
                      WriteTableCase{"CountBeyondTheTableIsCut", 20, true, 5, {}},
                      WriteTableCase{"NullTableIsSkippedWithALine", 3, false, -1, {kNoTableToLoad}},
                      WriteTableCase{"NullTableWithCountZeroIsQuiet", 0, false, -1, {}}),
    [](const ::testing::TestParamInfo<WriteTableCase>& info) { return info.param.name; });

TEST_F(ParamsTest, TableElementsTheVmCannotProvideAreSkippedAndTheWriteGoesOn) {
  const Ints javaTable = {1, 2, 3};
  java({0, 0, 0, 0, 2}, {4, 2}, 2, &javaTable);
  jvm.inject(fakejni::Fault("GetIntArrayElements", jvm.label(table_)));  // raises OutOfMemoryError
  set();
  Ints loaded;
  EXPECT_EQ(loadedTable(&loaded), -1);
  EXPECT_EQ(engineSets(), (std::vector<SetCall>{{4, 2}, {2, 0}}));
  EXPECT_EQ(buildModel(), "(null)");  // the rest of the write still ran
  EXPECT_EQ(logMessages(), Calls{kNoTableElements});
  expectCleanJni();
}

TEST_F(ParamsTest, TableReferencesMadeInTheWalkAreDeletedAtOnce) {
  const Ints javaTable = {1, 2, 3};
  java({0, 0, 0, 0, 2}, {4, 4, 4, 4}, 4, &javaTable);
  set();
  // Each table reference is gone before the next index is looked at; the
  // references of params, changedParamIndices and the class stay with the
  // native's frame.
  const Calls tableCalls = calls({"GetObjectField(AudioParams#1, mVolumnInfoArray)",
                                  "DeleteLocalRef", "AudioParams::loadVol2Ratio"});
  ASSERT_EQ(tableCalls.size(), 12u);
  for (size_t i = 0; i < tableCalls.size(); i += 3) {
    EXPECT_EQ(tableCalls[i], "GetObjectField(AudioParams#1, mVolumnInfoArray)");
    EXPECT_EQ(tableCalls[i + 1], "AudioParams::loadVol2Ratio([1,2],2)");
    EXPECT_EQ(tableCalls[i + 2], "DeleteLocalRef(int[]#3)");
  }
}

// --- Engine to Java -----------------------------------------------------------

struct ReadTableCase {
  const char* name;
  int mode;         // QVSUB_TABLE_*
  int engineCount;  // entries of a QVSUB_TABLE_VALUES table
  int javaLength;   // of mVolumnInfoArray, -1 for a null field
  jint values4;     // params[4] afterwards
  int copied;       // leading entries of the Java table overwritten
  Calls logged;     // the library's messages
  bool raises;      // ArrayIndexOutOfBoundsException left for Java
};

void PrintTo(const ReadTableCase& c, std::ostream* out) { *out << c.name; }

class ReadTableTest : public ParamsTest, public ::testing::WithParamInterface<ReadTableCase> {};

TEST_P(ReadTableTest, CopiesTheWholeTableOrNothingAndFreesIt) {
  const ReadTableCase& c = GetParam();
  Ints engineTable;
  for (int i = 0; i < c.engineCount; ++i) engineTable.push_back(100 + i);
  qvsub_script_vol2ratio(c.mode, engineTable.data(), c.engineCount);
  qvsub_script_param(4, 42);
  const Ints javaTable(c.javaLength < 0 ? 0 : static_cast<size_t>(c.javaLength), -9);
  java({0, 0, 0, 0, 0}, {4}, 1, c.javaLength < 0 ? nullptr : &javaTable);

  get();

  EXPECT_EQ(params()[4], c.values4);
  EXPECT_EQ(qvsub_vol2ratio_tables_handed_out(), 1);
  expectTablesFreed(c.mode == QVSUB_TABLE_NULL ? 0 : 1);
  if (c.javaLength >= 0) {
    Ints expected = javaTable;
    std::copy(engineTable.begin(), engineTable.begin() + c.copied, expected.begin());
    EXPECT_EQ(table(), expected);
  }
  EXPECT_EQ(logMessages(), c.logged);
  EXPECT_EQ(jvm.pendingException(),
            c.raises ? std::optional<std::string>("java/lang/ArrayIndexOutOfBoundsException")
                     : std::nullopt);
  jvm.clearException();
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTableTest,
    ::testing::Values(
        ReadTableCase{"FiveEntries", QVSUB_TABLE_VALUES, 5, 16, 5, 5, {}, false},
        ReadTableCase{"ExactlyTheJavaTable", QVSUB_TABLE_VALUES, 16, 16, 16, 16, {}, false},
        ReadTableCase{"NoTableKeepsTheParameter", QVSUB_TABLE_NULL, 0, 16, 42, 0, {}, false},
        ReadTableCase{
            "EmptyTableIsFreedAndKeepsTheParameter", QVSUB_TABLE_EMPTY, 0, 16, 42, 0, {}, false},
        // The VM refuses the region: nothing copied, the count still reported.
        ReadTableCase{"LongerThanTheJavaTable", QVSUB_TABLE_VALUES, 17, 16, 17, 0, {}, true},
        ReadTableCase{"NullJavaTable", QVSUB_TABLE_VALUES, 3, -1, 3, 0, {kNoTableToCopy}, false}),
    [](const ::testing::TestParamInfo<ReadTableCase>& info) { return info.param.name; });

TEST_F(ParamsTest, AfterARefusedTableTheExchangeMakesNoJniCallWithTheExceptionPending) {
  const Ints engineTable{100, 101, 102};
  qvsub_script_vol2ratio(QVSUB_TABLE_VALUES, engineTable.data(), 3);
  qvsub_script_param(3, 33);
  const Ints javaTable{-9, -9};
  java({0, 0, 0, 0, 0}, {4, 2, 4}, 3, &javaTable);

  get();

  EXPECT_EQ(table(), javaTable);
  EXPECT_EQ(params(), (Ints{0, 0, 0, 33, 3}));
  EXPECT_EQ(qvsub_vol2ratio_tables_handed_out(), 2);
  expectTablesFreed(2);
  const Calls afterRefusal = calls({"SetIntArrayRegion", "GetObjectField", "ExceptionCheck",
                                    "ReleaseIntArrayElements", "DeleteLocalRef"});
  EXPECT_EQ(afterRefusal, (Calls{"GetObjectField(AudioParams#1, params)",
                                 "GetObjectField(AudioParams#1, changedParamIndices)",
                                 "GetObjectField(AudioParams#1, mVolumnInfoArray)",
                                 "SetIntArrayRegion(int[]#3, 0, 3)", "DeleteLocalRef(int[]#3)",
                                 "ExceptionCheck()", "ReleaseIntArrayElements(int[]#2, 0)",
                                 "ReleaseIntArrayElements(int[]#1, 0)"}));
  EXPECT_EQ(jvm.pendingException(), "java/lang/ArrayIndexOutOfBoundsException");
  jvm.clearException();
  expectCleanJni();
}

TEST_F(ParamsTest, GetRefreshesTheChangedParametersAndTheEchoDelays) {
  qvsub_script_param(2, 22);
  qvsub_script_param(3, 33);
  qvsub_script_param(5, 55);
  qvsub_script_aec_delays(120, 40);
  java({-1, -1, -1, -1, -1, -1, -1}, {5, 2}, 2);

  get();

  EXPECT_EQ(params(), (Ints{-1, 120, 22, 33, -1, 55, -1}));
  EXPECT_EQ(engineJournal(),
            (Calls{"getAudioParams()", "AudioParams::getParamFromIndex(5)",
                   "AudioParams::getParamFromIndex(2)", "AudioParams::fetchAecInfo()",
                   "AudioParams::getAecTrackedDelayInMs()", "AudioParams::getParamFromIndex(3)"}));
  EXPECT_EQ(calls({"Release"}),
            (Calls{"ReleaseIntArrayElements(int[]#2, 0)", "ReleaseIntArrayElements(int[]#1, 0)"}));
  expectCleanJni();
}

TEST_F(ParamsTest, GetWithNoChangedParametersStillRefreshesOneAndThree) {
  qvsub_script_param(3, 33);
  qvsub_script_aec_delays(120, 40);
  java({7, 7, 7, 7, 7}, {0, 2, 4}, 0);
  get();
  EXPECT_EQ(params(), (Ints{7, 120, 7, 33, 7}));
}

// --- Entries and counts outside the arrays --------------------------------------

TEST_F(ParamsTest, IndicesOutsideParamsAreSkipped) {
  java({10, 11, 12, 13}, {-1, 4, 100, 2, 0}, 5);
  set();
  EXPECT_EQ(engineSets(), (std::vector<SetCall>{{2, 12}, {0, 10}}));
  qvsub_journal_clear();
  get();
  EXPECT_EQ(engineJournal(),
            (Calls{"getAudioParams()", "AudioParams::getParamFromIndex(2)",
                   "AudioParams::getParamFromIndex(0)", "AudioParams::fetchAecInfo()",
                   "AudioParams::getAecTrackedDelayInMs()", "AudioParams::getParamFromIndex(3)"}));
  expectCleanJni();
}

TEST_F(ParamsTest, ChangedCountCoversOnlyExistingEntries) {
  struct Case {
    jint count;
    std::vector<SetCall> sets;
  };
  for (const Case& c : {Case{5, {{1, 11}, {2, 12}}}, Case{1, {{1, 11}}}, Case{-3, {}}}) {
    SCOPED_TRACE(c.count);
    qvsub_reset();
    java({10, 11, 12, 13}, {1, 2}, c.count);
    set();
    EXPECT_EQ(engineSets(), c.sets);
  }
  expectCleanJni();
}

TEST_F(ParamsTest, ShortParamsGetNoWriteBackWhereTheyEnd) {
  qvsub_script_aec_delays(120, 0);
  qvsub_script_param(3, 33);
  java({5, 6}, {0}, 1);
  get();
  EXPECT_EQ(params(), (Ints{0, 120}));
  java({5}, {0}, 1);
  get();
  EXPECT_EQ(params(), (Ints{0}));
  expectCleanJni();
}

// --- Null arrays and missing fields ---------------------------------------------

TEST_F(ParamsTest, NullOrUnobtainableArraysSkipTheExchangeWithOneLine) {
  enum Unusable { kNullParams, kNullIndices, kNoParamsElements, kNoIndicesElements };
  for (Unusable what : {kNullParams, kNullIndices, kNoParamsElements, kNoIndicesElements}) {
    for (bool writing : {true, false}) {
      SCOPED_TRACE(std::to_string(what) + (writing ? " set" : " get"));
      qvsub_journal_clear();
      qvsub_log_clear();
      jvm.clearFaults();
      java({1, 2, 3, 4}, {0, 1}, 2);
      if (what == kNullParams) setField("params", nullptr);
      if (what == kNullIndices) setField("changedParamIndices", nullptr);
      if (what == kNoParamsElements || what == kNoIndicesElements) {
        const std::string array = jvm.label(what == kNoParamsElements ? params_ : indices_);
        jvm.inject(fakejni::Fault("GetIntArrayElements", array).withoutException());
      }
      writing ? set() : get();
      EXPECT_EQ(engineJournal(), (Calls{"getAudioParams()"}));
      EXPECT_EQ(logMessages(), Calls{std::string(writing ? "set" : "get") +
                                     "AudioParams: no params or changedParamIndices, nothing "
                                     "exchanged"});
      EXPECT_EQ(params(), (Ints{1, 2, 3, 4}));
      expectCleanJni();
    }
  }
}

struct MissingFieldCase {
  const char* name;
  const char* field;
};

void PrintTo(const MissingFieldCase& c, std::ostream* out) { *out << c.name; }

class MissingFieldTest : public ParamsTest, public ::testing::WithParamInterface<MissingFieldCase> {
 protected:
  void SetUp() override {
    omitted_ = {std::string(kCls) + "." + GetParam().field};
    ParamsTest::SetUp();
  }
};

TEST_P(MissingFieldTest, AnExchangeWithoutItsFieldsOnlyLogs) {
  java({1, 2, 3, 4}, {0, 1}, 2);
  set();
  get();
  EXPECT_EQ(engineJournal(), (Calls{"getAudioParams()", "getAudioParams()"}));
  EXPECT_EQ(
      logMessages(),
      (Calls{"setAudioParams: AudioParams has no params/changedParamIndices/changedParamNum",
             "getAudioParams: AudioParams has no params/changedParamIndices/changedParamNum"}));
  EXPECT_EQ(calls({"GetObjectField", "GetIntArrayElements"}), Calls{});
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(Fields, MissingFieldTest,
                         ::testing::Values(MissingFieldCase{"Params", "params"},
                                           MissingFieldCase{"Indices", "changedParamIndices"},
                                           MissingFieldCase{"Count", "changedParamNum"}),
                         [](const ::testing::TestParamInfo<MissingFieldCase>& info) {
                           return info.param.name;
                         });

TEST_F(ParamsTest, LoadFieldClearsEachFailedLookupAtOnce) {
  jvm.failLookup(kCls, "useOpenslPlay");
  jvm.failLookup(kCls, "mBuildModel");
  loadField(env(), javaParams_);
  EXPECT_EQ(calls({"GetFieldID", "GetStaticFieldID", "ExceptionClear"}),
            (Calls{"GetFieldID(" + std::string(kCls) + ", useOpenslPlay, Z)", "ExceptionClear()",
                   "GetFieldID(" + std::string(kCls) + ", mVolumnInfoArray, [I)",
                   "GetStaticFieldID(" + std::string(kCls) + ", mBuildModel, Ljava/lang/String;)",
                   "ExceptionClear()", "GetFieldID(" + std::string(kCls) + ", params, [I)",
                   "GetFieldID(" + std::string(kCls) + ", changedParamIndices, [I)",
                   "GetFieldID(" + std::string(kCls) + ", changedParamNum, I)"}));
  expectCleanJni();
}

TEST_F(ParamsTest, WhileTheIndicesFieldIsUnresolvedEveryExchangeResolvesAgain) {
  jvm.inject(fakejni::Fault("GetFieldID", std::string(kCls) + ".changedParamIndices").times(1));
  java({1, 2, 3, 4}, {0}, 1);
  set();  // resolves, misses the indices field, logs
  EXPECT_EQ(engineSets(), std::vector<SetCall>{});
  jvm.clearJournal();
  set();  // resolves again, now completely
  EXPECT_EQ(calls({"GetFieldID"}).size(), 5u);
  EXPECT_EQ(engineSets(), (std::vector<SetCall>{{0, 1}}));
  expectCleanJni();
}

TEST_F(ParamsTest, AnExchangeRacingTheFirstResolutionSeesEveryFieldOrResolvesItself) {
  // The first exchange, on a Java thread, is held inside its lookup of the
  // last field; meanwhile this thread runs its own first exchange.
  const std::string lastLookup = "GetFieldID(" + std::string(kCls) + ", changedParamNum, I)";
  std::mutex mu;
  std::condition_variable changed;
  std::thread::id firstThread;
  bool firstHeld = false;
  bool secondDone = false;
  jvm.onCall([&](const std::string& entry) {
    std::unique_lock<std::mutex> lock(mu);
    if (entry != lastLookup || std::this_thread::get_id() != firstThread) return;
    firstHeld = true;
    changed.notify_all();
    changed.wait(lock, [&] { return secondDone; });
  });
  qvsub_script_aec_delays(120, 40);
  java({0, 0, 0, 0}, {}, 0);
  std::thread first([&] {
    JNIEnv* javaEnv = jvm.enterJavaThread();
    {
      std::lock_guard<std::mutex> lock(mu);
      firstThread = std::this_thread::get_id();
    }
    Java_com_qvsdk_mobile_audio_cap_AudioParams_setAudioParams(javaEnv, javaParams_);
    jvm.dropLocalRefs();
    jvm.leaveJavaThread();
  });
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return firstHeld; }));
  }

  get();

  {
    std::lock_guard<std::mutex> lock(mu);
    secondDone = true;
  }
  changed.notify_all();
  first.join();
  jvm.onCall(nullptr);
  EXPECT_EQ(params()[1], 120) << "the racing exchange was skipped";
  EXPECT_EQ(logMessages(), Calls{});
  expectCleanJni();
}

// --- The build model ------------------------------------------------------------

TEST_F(ParamsTest, BuildModelIsHandedOverOnce) {
  jvm.setStaticField(kCls, "mBuildModel", jvm.newString("Pixel 7"));
  java({1, 2, 3, 4}, {}, 0);
  set();
  EXPECT_EQ(buildModel(), "Pixel 7");
  EXPECT_EQ(calls({"GetStringUTFChars", "ReleaseStringUTFChars"}),
            (Calls{"GetStringUTFChars(String#1)", "ReleaseStringUTFChars(String#1)"}));

  // Once the engine reports it set, Java is not asked again.
  qvsub_script_build_model_set(1);
  jvm.clearJournal();
  jvm.setStaticField(kCls, "mBuildModel", jvm.newString("Other"));
  set();
  EXPECT_EQ(calls({"GetStaticObjectField", "GetStringUTFChars"}), Calls{});
  EXPECT_EQ(buildModel(), "Pixel 7");
  expectCleanJni();
}

TEST_F(ParamsTest, NullBuildModelOrNoCharactersReachTheEngineAsNull) {
  java({1, 2, 3, 4}, {}, 0);
  set();  // the field holds null
  EXPECT_EQ(buildModel(), "(null)");
  EXPECT_EQ(calls({"GetStringUTFChars"}), Calls{});

  jvm.setStaticField(kCls, "mBuildModel", jvm.newString("Pixel 7"));
  jvm.inject(fakejni::Fault("GetStringUTFChars").withoutException());
  set();
  EXPECT_EQ(buildModel(), "(null)");
  expectCleanJni();
}

class NoBuildModelFieldTest : public ParamsTest {
 protected:
  void SetUp() override {
    omitted_ = {std::string(kCls) + ".mBuildModel"};
    ParamsTest::SetUp();
  }
};

TEST_F(NoBuildModelFieldTest, EveryWriteHandsOverOneSpace) {
  java({1, 2, 3, 4}, {2}, 1);
  set();
  EXPECT_EQ(buildModel(), " ");
  EXPECT_EQ(engineSets(), (std::vector<SetCall>{{2, 3}}));
  qvsub_journal_clear();
  qvsub_script_build_model_set(1);
  set();
  EXPECT_EQ(engineJournal().back(), "AudioParams::setBuildModel(\" \")");
  EXPECT_EQ(calls({"GetStaticObjectField"}), Calls{});
  expectCleanJni();
}

// --- The three small natives, and no engine object ------------------------------

TEST_F(ParamsTest, SuppressionSwitchAndInitialDelay) {
  qvsub_script_aec_delays(0, 64);
  Java_com_qvsdk_mobile_audio_cap_AudioParams_enableLowVoiceSuppression(env(), paramsClass());
  EXPECT_EQ(qvsub_bg_suppression(), 1);
  Java_com_qvsdk_mobile_audio_cap_AudioParams_disableLowVoiceSuppression(env(), paramsClass());
  EXPECT_EQ(qvsub_bg_suppression(), 0);
  EXPECT_EQ(Java_com_qvsdk_mobile_audio_cap_AudioParams_fetchAecInitDelay(env(), paramsClass()),
            64);
}

TEST_F(ParamsTest, WithoutAnEngineObjectEveryNativeOnlyAsksForIt) {
  qvsub_script_audio_params_null(1);
  java({1, 2, 3, 4}, {0}, 1);
  jvm.clearJournal();
  set();
  get();
  Java_com_qvsdk_mobile_audio_cap_AudioParams_enableLowVoiceSuppression(env(), paramsClass());
  Java_com_qvsdk_mobile_audio_cap_AudioParams_disableLowVoiceSuppression(env(), paramsClass());
  EXPECT_EQ(Java_com_qvsdk_mobile_audio_cap_AudioParams_fetchAecInitDelay(env(), paramsClass()),
            -1);
  EXPECT_EQ(calls(), Calls(5, "getAudioParams()"));
  EXPECT_EQ(logMessages(), Calls{});
}

}  // namespace
