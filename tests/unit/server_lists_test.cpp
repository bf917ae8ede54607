// Server lists: the three parallel Java arrays of prepare and update_ms
// become the engine's records with native port copies; pause and resume
// hand two int arrays over as they are. Exact JNI order, what the engine
// receives, what is left behind, and what bad Java input does.
#include <gtest/gtest.h>

#include <stdint.h>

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

using fakejni::FakeJvm;
using fakejni::Fault;
using sdktest::BridgeTest;

#define QV_NATIVE(method) Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_##method

// One record as the engine received it.
struct Server {
  int32_t ip;
  std::vector<unsigned short> portsB;
  std::vector<unsigned short> portsA;
  bool operator==(const Server& other) const {
    return ip == other.ip && portsB == other.portsB && portsA == other.portsA;
  }
};

void PrintTo(const Server& s, std::ostream* out) {
  *out << "{ip=" << s.ip << ",B=" << ::testing::PrintToString(s.portsB)
       << ",A=" << ::testing::PrintToString(s.portsA) << "}";
}

std::vector<Server> engineServers(int which) {
  std::vector<Server> servers;
  for (int i = 0; i < qvsub_server_count(which); ++i) {
    Server s{};
    int32_t countB = 0;
    int32_t countA = 0;
    qvsub_server_get(which, i, &s.ip, &countB, nullptr, 0, &countA, nullptr, 0);
    s.portsB.resize(static_cast<size_t>(countB));
    s.portsA.resize(static_cast<size_t>(countA));
    qvsub_server_get(which, i, nullptr, nullptr, s.portsB.data(), countB, nullptr, s.portsA.data(),
                     countA);
    servers.push_back(s);
  }
  return servers;
}

// The example list: two servers, one empty port list among them.
constexpr jint kIpA = 0x0A000001;
const jint kIpB = static_cast<jint>(0xC0A80102u);  // negative as a Java int
const std::vector<std::vector<jshort>> kPortsA = {{1, 2}, {3}};
const std::vector<std::vector<jshort>> kPortsB = {{}, {4, 5, 6}};
const std::vector<Server> kExampleRecords = {{kIpA, {}, {1, 2}}, {kIpB, {4, 5, 6}, {3}}};

// The Java arguments of the four natives; valid unless a test spoils them.
struct ServerArgs {
  jbyteArray block = nullptr;
  jintArray ips = nullptr;
  jobjectArray portListsA = nullptr;
  jobjectArray portListsB = nullptr;
  std::vector<jobject> elementsA;  // the short[] inside portListsA
  std::vector<jobject> elementsB;
  jintArray first = nullptr;  // pause and resume
  jintArray second = nullptr;
};

enum class Native { kPrepare, kUpdateMs, kPause, kResume };

const char* nativeName(Native n) {
  switch (n) {
    case Native::kPrepare:
      return "qvmedia_prepare";
    case Native::kUpdateMs:
      return "qvmedia_update_ms";
    case Native::kPause:
      return "qvmedia_pause_media_from_server";
    case Native::kResume:
      return "qvmedia_resume_media_from_server";
  }
  return "";
}

class ServerListTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    proxy = newProxy();
    createInstance(proxy);
    jvm.clearJournal();
    fakejni::resetBridgeAllocationCount();
    ASSERT_TRUE(fakejni::countedLibraryLoaded());
  }
  void TearDown() override { releaseInstance(proxy); }

  jobjectArray portLists(const std::vector<std::vector<jshort>>& lists,
                         std::vector<jobject>* elements) {
    for (const std::vector<jshort>& list : lists) elements->push_back(jvm.newShortArray(list));
    return jvm.newObjectArray("[S", *elements);
  }

  ServerArgs exampleArgs() {
    ServerArgs a;
    a.block = jvm.newByteArray({7, -8, 9});
    a.ips = jvm.newIntArray({kIpA, kIpB});
    a.portListsA = portLists(kPortsA, &a.elementsA);
    a.portListsB = portLists(kPortsB, &a.elementsB);
    a.first = jvm.newIntArray({1, 2, 3});
    a.second = jvm.newIntArray({9, 8, 7, 6, 5});
    return a;
  }

  void call(Native n, const ServerArgs& a, jobject self = nullptr) {
    JNIEnv* e = env();
    self = self != nullptr ? self : proxy;
    switch (n) {
      case Native::kPrepare:
        Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1prepare(
            e, self, 11, 22, 33, a.block, 44, 55, -3, a.ips, a.portListsA, a.portListsB);
        break;
      case Native::kUpdateMs:
        QV_NATIVE(qvmedia_1update_1ms)(e, self, a.ips, a.portListsA, a.portListsB);
        break;
      case Native::kPause:
        QV_NATIVE(qvmedia_1pause_1media_1from_1server)(e, self, 70, 80, a.first, a.second);
        break;
      case Native::kResume:
        QV_NATIVE(qvmedia_1resume_1media_1from_1server)(e, self, 70, 80, a.first, a.second);
        break;
    }
  }

  std::string handleRead(jobject self) {
    return "GetLongField(" + jvm.label(self) + ", native_mediaHandler)";
  }

  // The JNI calls that copy element i of one short[][].
  std::vector<std::string> copyCalls(jobjectArray lists, int i, jobject element) {
    const std::string list = jvm.label(element);
    return {"GetObjectArrayElement(" + jvm.label(lists) + ", " + std::to_string(i) + ")",
            "GetShortArrayElements(" + list + ")", "GetArrayLength(" + list + ")",
            "ReleaseShortArrayElements(" + list + ", 0)", "DeleteLocalRef(" + list + ")"};
  }

  // The calls of step "ips, then the records" shared by prepare and update_ms.
  void appendRecordCalls(const ServerArgs& a, std::vector<std::string>* out) {
    const std::string ips = jvm.label(a.ips);
    // Both port-list arrays are measured against ips before the first copy.
    for (const std::string& call :
         {"GetArrayLength(" + ips + ")", "GetIntArrayElements(" + ips + ")",
          "GetArrayLength(" + jvm.label(a.portListsA) + ")",
          "GetArrayLength(" + jvm.label(a.portListsB) + ")"}) {
      out->push_back(call);
    }
    for (size_t i = 0; i < a.elementsA.size(); ++i) {
      for (const std::string& c : copyCalls(a.portListsA, static_cast<int>(i), a.elementsA[i])) {
        out->push_back(c);
      }
      for (const std::string& c : copyCalls(a.portListsB, static_cast<int>(i), a.elementsB[i])) {
        out->push_back(c);
      }
    }
  }

  // The port copies of one call: exactly `minimum`, or one more where the
  // records themselves need the heap. Not countable where the sanitizer
  // runtime owns operator new.
  void expectAllocations(size_t minimum, size_t extra = 0) {
    if (!fakejni::allocationCountingAvailable()) return;
    EXPECT_GE(fakejni::bridgeAllocationCount(), minimum);
    EXPECT_LE(fakejni::bridgeAllocationCount(), minimum + extra);
  }

  // Nothing of the call is left: references, pins, and the port copies
  // (freed before the native returns, also when the engine refused them).
  void expectNothingLeft() {
    EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 0u) << "port copies left live";
    EXPECT_EQ(jvm.liveLocalRefs(), 0u);
    EXPECT_EQ(jvm.livePins(), 0u);
    EXPECT_TRUE(jvm.violations().empty()) << ::testing::PrintToString(jvm.violations());
  }

  jobject proxy = nullptr;
};

const char kExamplePrepare[] =
    "qvmediasdk_prepare(H1,11,22,33,[7,-8,9],3,44,55,-3,"
    "[{ip=167772161,B=[],A=[1,2]},{ip=-1062731518,B=[4,5,6],A=[3]}],2)";
const char kExampleUpdate[] =
    "qvmediasdk_update_ms(H1,[{ip=167772161,B=[],A=[1,2]},{ip=-1062731518,B=[4,5,6],A=[3]}],2)";

TEST_F(ServerListTest, PrepareBuildsTheRecordsInItsFixedJniOrder) {
  const ServerArgs a = exampleArgs();
  const jbyte writtenBack[] = {100, 101};
  qvsub_script_write_back("qvmediasdk_prepare", 0, writtenBack, sizeof writtenBack);
  call(Native::kPrepare, a);

  const std::string block = jvm.label(a.block);
  std::vector<std::string> expected = {handleRead(proxy), "GetArrayLength(" + block + ")",
                                       "GetByteArrayElements(" + block + ")"};
  appendRecordCalls(a, &expected);
  expected.push_back(kExamplePrepare);
  expected.push_back("ReleaseByteArrayElements(" + block + ", 0)");
  expected.push_back("ReleaseIntArrayElements(" + jvm.label(a.ips) + ", 0)");
  EXPECT_EQ(calls(), expected);

  EXPECT_EQ(engineServers(QVSUB_SERVERS_PREPARE), kExampleRecords);
  // The block was the Java array's own elements: what the engine wrote is
  // in the Java array now.
  EXPECT_EQ(jvm.byteArray(a.block), (std::vector<jbyte>{100, 101, 9}));
  // Two port copies per server, none of them kept (a leak shows under LSan).
  expectAllocations(4);
  expectNothingLeft();
}

TEST_F(ServerListTest, UpdateBuildsTheSameRecordsInItsFixedJniOrder) {
  const ServerArgs a = exampleArgs();
  call(Native::kUpdateMs, a);

  std::vector<std::string> expected = {handleRead(proxy)};
  appendRecordCalls(a, &expected);
  expected.push_back(kExampleUpdate);
  expected.push_back("ReleaseIntArrayElements(" + jvm.label(a.ips) + ", 0)");
  EXPECT_EQ(calls(), expected);

  EXPECT_EQ(engineServers(QVSUB_SERVERS_UPDATE), kExampleRecords);
  expectAllocations(4);
  expectNothingLeft();
}

TEST_F(ServerListTest, PortsArriveBitForBit) {
  ServerArgs a;
  a.ips = jvm.newIntArray({5});
  a.portListsA = portLists({{-1, -32768, 32767, 0}}, &a.elementsA);
  a.portListsB = portLists({{443}}, &a.elementsB);
  call(Native::kUpdateMs, a);
  EXPECT_EQ(engineServers(QVSUB_SERVERS_UPDATE),
            (std::vector<Server>{{5, {443}, {0xFFFF, 0x8000, 0x7FFF, 0}}}));
}

TEST_F(ServerListTest, WithoutAnInstanceNoArrayIsTouched) {
  const ServerArgs a = exampleArgs();
  jobject other = newProxy();
  for (Native n : {Native::kPrepare, Native::kUpdateMs}) {
    SCOPED_TRACE(nativeName(n));
    jvm.clearJournal();
    call(n, a, other);
    EXPECT_EQ(calls(), std::vector<std::string>{handleRead(other)});
  }
  expectAllocations(0);
  expectNothingLeft();
}

// An empty ips still reaches the engine; the port lists are not read even
// though they have elements.
TEST_F(ServerListTest, EmptyListStillCallsTheEngineAndReadsNoPortList) {
  ServerArgs a = exampleArgs();
  a.ips = jvm.newIntArray({});
  for (Native n : {Native::kPrepare, Native::kUpdateMs}) {
    SCOPED_TRACE(nativeName(n));
    jvm.clearJournal();
    call(n, a);
    const std::vector<std::string> engine = calls({"qvmediasdk_"});
    ASSERT_EQ(engine.size(), 1u);
    EXPECT_NE(engine[0].find(",[],0)"), std::string::npos) << engine[0];
    EXPECT_TRUE(calls({"GetObjectArrayElement", "GetShortArrayElements"}).empty());
  }
  EXPECT_EQ(qvsub_server_count(QVSUB_SERVERS_PREPARE), 0);
  EXPECT_EQ(qvsub_server_count(QVSUB_SERVERS_UPDATE), 0);
  expectAllocations(0);
  expectNothingLeft();
}

// Short lists keep their records in the native's frame; longer ones need
// one allocation for the records besides the two port copies per server.
TEST_F(ServerListTest, ListsOfAnyLengthReachTheEngineWhole) {
  for (int count : {1, 32, 33, 100}) {
    SCOPED_TRACE(count);
    ServerArgs a;
    std::vector<jint> ips;
    std::vector<std::vector<jshort>> listsA;
    std::vector<std::vector<jshort>> listsB;
    std::vector<Server> expected;
    for (int i = 0; i < count; ++i) {
      ips.push_back(1000 + i);
      listsA.push_back({static_cast<jshort>(i)});
      listsB.push_back(std::vector<jshort>(static_cast<size_t>(i % 3), static_cast<jshort>(-i)));
      expected.push_back(
          {1000 + i,
           std::vector<unsigned short>(static_cast<size_t>(i % 3), static_cast<unsigned short>(-i)),
           {static_cast<unsigned short>(i)}});
    }
    a.block = jvm.newByteArray({});
    a.ips = jvm.newIntArray(ips);
    a.portListsA = portLists(listsA, &a.elementsA);
    a.portListsB = portLists(listsB, &a.elementsB);
    for (Native n : {Native::kPrepare, Native::kUpdateMs}) {
      SCOPED_TRACE(nativeName(n));
      fakejni::resetBridgeAllocationCount();
      call(n, a);
      const size_t copies = 2u * static_cast<size_t>(count);
      expectAllocations(copies, count <= 32 ? 0 : 1);
      expectNothingLeft();
    }
    EXPECT_EQ(engineServers(QVSUB_SERVERS_PREPARE), expected);
    EXPECT_EQ(engineServers(QVSUB_SERVERS_UPDATE), expected);
  }
}

struct ServerMediaNative {
  const char* name;
  Native native;
  const char* engineFunction;
};

void PrintTo(const ServerMediaNative& n, std::ostream* out) { *out << n.name; }

class ServerMediaTest : public ServerListTest,
                        public ::testing::WithParamInterface<ServerMediaNative> {};

// Both arrays are fetched before the handle and released after it, with or
// without an instance; only the first array's length is passed.
TEST_P(ServerMediaTest, FetchesBothArraysBeforeTheHandleAndReleasesThemAlways) {
  const ServerMediaNative& n = GetParam();
  const ServerArgs a = exampleArgs();
  const jint writtenFirst[] = {-11};
  const jint writtenSecond[] = {-21, -22};
  qvsub_script_write_back(n.engineFunction, 0, writtenFirst, sizeof writtenFirst);
  qvsub_script_write_back(n.engineFunction, 1, writtenSecond, sizeof writtenSecond);
  const std::string first = jvm.label(a.first);
  const std::string second = jvm.label(a.second);
  auto expected = [&](jobject self, bool withEngine) {
    std::vector<std::string> c = {
        "GetArrayLength(" + first + ")",
        "GetArrayLength(" + second + ")",  // checked to be at least as long
        "GetIntArrayElements(" + first + ")",
        "GetIntArrayElements(" + second + ")",
        handleRead(self),
    };
    if (withEngine) c.push_back(std::string(n.engineFunction) + "(H1,70,80,[1,2,3],[9,8,7],3)");
    c.push_back("ReleaseIntArrayElements(" + first + ", 0)");
    c.push_back("ReleaseIntArrayElements(" + second + ", 0)");
    return c;
  };

  call(n.native, a);
  EXPECT_EQ(calls(), expected(proxy, true));
  EXPECT_EQ(jvm.intArray(a.first), (std::vector<jint>{-11, 2, 3}));
  EXPECT_EQ(jvm.intArray(a.second), (std::vector<jint>{-21, -22, 7, 6, 5}));

  jobject other = newProxy();
  jvm.clearJournal();
  call(n.native, a, other);
  EXPECT_EQ(calls(), expected(other, false));

  expectAllocations(0);
  expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Natives, ServerMediaTest,
    ::testing::Values(
        ServerMediaNative{"pause", Native::kPause, "qvmediasdk_pause_media_from_server"},
        ServerMediaNative{"resume", Native::kResume, "qvmediasdk_resume_media_from_server"}),
    [](const ::testing::TestParamInfo<ServerMediaNative>& info) { return info.param.name; });

// Java input that breaks the natives' contract: the engine is not called,
// everything acquired is released, no JNI call runs with an exception
// pending, and one error line names the native.
struct BadInput {
  const char* name;
  Native native;
  void (*spoil)(FakeJvm& jvm, ServerArgs& a);
};

const BadInput kBadInputs[] = {
    {"PrepareNullBlock", Native::kPrepare, [](FakeJvm&, ServerArgs& a) { a.block = nullptr; }},
    {"PrepareNullIps", Native::kPrepare, [](FakeJvm&, ServerArgs& a) { a.ips = nullptr; }},
    {"PrepareNullPortListsA", Native::kPrepare,
     [](FakeJvm&, ServerArgs& a) { a.portListsA = nullptr; }},
    {"PrepareNullPortListsB", Native::kPrepare,
     [](FakeJvm&, ServerArgs& a) { a.portListsB = nullptr; }},
    {"PrepareFewerPortListsA", Native::kPrepare,
     [](FakeJvm& jvm, ServerArgs& a) {
       a.portListsA = jvm.newObjectArray("[S", {a.elementsA[0]});
     }},
    {"PrepareFewerPortListsB", Native::kPrepare,
     [](FakeJvm& jvm, ServerArgs& a) { a.portListsB = jvm.newObjectArray("[S", {}); }},
    // The first server's copies exist when the second's list turns out null.
    {"PrepareNullShortArrayA", Native::kPrepare,
     [](FakeJvm& jvm, ServerArgs& a) {
       a.portListsA = jvm.newObjectArray("[S", {a.elementsA[0], nullptr});
     }},
    {"PrepareNullShortArrayB", Native::kPrepare,
     [](FakeJvm& jvm, ServerArgs& a) {
       a.portListsB = jvm.newObjectArray("[S", {nullptr, a.elementsB[1]});
     }},
    {"PrepareBlockUnobtainable", Native::kPrepare,
     [](FakeJvm& jvm, ServerArgs& a) {
       jvm.inject(Fault("GetByteArrayElements", jvm.label(a.block)));
     }},
    {"PrepareIpsUnobtainable", Native::kPrepare,
     [](FakeJvm& jvm, ServerArgs& a) {
       jvm.inject(Fault("GetIntArrayElements", jvm.label(a.ips)));
     }},
    {"PreparePortsUnobtainable", Native::kPrepare,
     [](FakeJvm& jvm, ServerArgs& a) {
       jvm.inject(Fault("GetShortArrayElements", jvm.label(a.elementsB[1])));
     }},
    {"UpdateNullIps", Native::kUpdateMs, [](FakeJvm&, ServerArgs& a) { a.ips = nullptr; }},
    {"UpdateNullPortListsA", Native::kUpdateMs,
     [](FakeJvm&, ServerArgs& a) { a.portListsA = nullptr; }},
    {"UpdateFewerPortListsB", Native::kUpdateMs,
     [](FakeJvm& jvm, ServerArgs& a) {
       a.portListsB = jvm.newObjectArray("[S", {a.elementsB[0]});
     }},
    {"UpdateNullShortArrayA", Native::kUpdateMs,
     [](FakeJvm& jvm, ServerArgs& a) {
       a.portListsA = jvm.newObjectArray("[S", {a.elementsA[0], nullptr});
     }},
    {"UpdateIpsUnobtainable", Native::kUpdateMs,
     [](FakeJvm& jvm, ServerArgs& a) {
       jvm.inject(Fault("GetIntArrayElements", jvm.label(a.ips)));
     }},
    {"UpdatePortsUnobtainable", Native::kUpdateMs,
     [](FakeJvm& jvm, ServerArgs& a) {
       jvm.inject(Fault("GetShortArrayElements", jvm.label(a.elementsA[1])));
     }},
    {"PauseNullFirst", Native::kPause, [](FakeJvm&, ServerArgs& a) { a.first = nullptr; }},
    {"PauseNullSecond", Native::kPause, [](FakeJvm&, ServerArgs& a) { a.second = nullptr; }},
    {"PauseSecondShorter", Native::kPause,
     [](FakeJvm& jvm, ServerArgs& a) {
       a.second = jvm.newIntArray({1, 2});
     }},
    {"PauseFirstUnobtainable", Native::kPause,
     [](FakeJvm& jvm, ServerArgs& a) {
       jvm.inject(Fault("GetIntArrayElements", jvm.label(a.first)));
     }},
    {"PauseSecondUnobtainable", Native::kPause,
     [](FakeJvm& jvm, ServerArgs& a) {
       jvm.inject(Fault("GetIntArrayElements", jvm.label(a.second)));
     }},
    {"ResumeNullFirst", Native::kResume, [](FakeJvm&, ServerArgs& a) { a.first = nullptr; }},
    {"ResumeSecondShorter", Native::kResume,
     [](FakeJvm& jvm, ServerArgs& a) { a.second = jvm.newIntArray({}); }},
    {"ResumeSecondUnobtainable", Native::kResume,
     [](FakeJvm& jvm, ServerArgs& a) {
       jvm.inject(Fault("GetIntArrayElements", jvm.label(a.second)));
     }},
};

void PrintTo(const BadInput& row, std::ostream* out) { *out << row.name; }

class BadServerInputTest : public ServerListTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadServerInputTest, CallsNoEngineAndLeavesNothingBehind) {
  const BadInput& row = GetParam();
  ServerArgs a = exampleArgs();
  row.spoil(jvm, a);
  call(row.native, a);

  EXPECT_TRUE(calls({"qvmediasdk_"}).empty());
  expectNothingLeft();
  const std::vector<sdktest::LogLine> lines = sdktest::logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, 6);  // ANDROID_LOG_ERROR
  EXPECT_EQ(lines[0].tag, "qvaudio");
  const std::regex format(
      "\\[E\\]\\[.{1,20}\\([0-9]{3,}\\)\\]:" + std::string(nativeName(row.native)) + ":[^\n]*\n");
  EXPECT_TRUE(std::regex_match(lines[0].text, format)) << lines[0].text;
}

// Memory running out at any one of the example's four port copies: no
// engine call, the copies made so far freed (LeakSanitizer in the sanitizer
// build), every array released, one error line.
TEST_F(ServerListTest, NoMemoryForACopyCallsNoEngineAndLeavesNothingBehind) {
  if (!fakejni::allocationCountingAvailable()) GTEST_SKIP() << "allocation counter off";
  for (Native n : {Native::kPrepare, Native::kUpdateMs}) {
    for (int copiesMade = 0; copiesMade < 4; ++copiesMade) {
      SCOPED_TRACE(std::string(nativeName(n)) + ", refused after " + std::to_string(copiesMade));
      ServerArgs a = exampleArgs();
      qvsub_log_clear();
      jvm.clearJournal();
      fakejni::refuseBridgeAllocationAfter(copiesMade);
      call(n, a);
      EXPECT_TRUE(calls({"qvmediasdk_"}).empty());
      expectNothingLeft();
      EXPECT_EQ(sdktest::logLines().size(), 1u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadServerInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return info.param.name;
                         });

}  // namespace
