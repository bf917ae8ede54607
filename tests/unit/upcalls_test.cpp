// Engine events and engine questions reaching Java: how an engine thread
// gets its JNIEnv and gives it back, the JNI calls each upcall makes, and
// what the engine gets when Java cannot be reached.
//
// Every upcall is fired through the engine substitute, which calls what the
// bridge registered: the plain callbacks through their function pointers, the
// statistics provider and the listeners through the interface pointers the
// engine was handed (so a vtable out of order shows as the wrong Java call).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "fakejni/alloc_counter.h"
#include "jni_compat.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;
using sdktest::kProxyClass;
using sdktest::kSdkEnvironmentClass;
using Strings = std::vector<std::string>;

// A fire function's result slot before the fire; a query overwrites it.
constexpr int kUntouched = -12345;

// Java's answers while an upcall can reach Java.
constexpr jint kGetIntParamAnswer = -17;
constexpr jint kSetIntParamAnswer = -1;
constexpr jboolean kThreadPriorityAnswer = 7;  // any non-zero jboolean is true
constexpr jint kMemoryAnswer = -20;
constexpr jint kCpuAnswer = -33;
constexpr jint kLocalNetType = 0;  // a real value, not the fallback 5
constexpr jint kRemoteNetType = 3;

const char kGetEnv[] = "GetEnv(JNI_VERSION_1_4)";
const char* const kAttach = sdktest::kBridgeAttach;
const char kDetach[] = "DetachCurrentThread()";
const char kExceptionCheck[] = "ExceptionCheck()";

// Who the upcall asks: the proxy object, the AudioParams class, or the
// SdkEnvironment class.
enum class Receiver { kProxy, kAudioParams, kSdkEnvironment };

// Fires one upcall through the engine substitute; a query's result goes to
// `result`.
using Fire = int (*)(int where, int* result);

struct Upcall {
  const char* name;
  Fire fire;
  Receiver receiver;
  bool throughHelper;  // the provider or a listener, i.e. part of the MediaSdkHelper
  bool query;          // returns a value to the engine
  Strings body;        // the JNI calls of the upcall once the env is known
  Strings java;        // what Java receives
  int answer;          // the result while Java answers
  int fallback;        // the result when Java cannot be reached
};

// The rows of upcalls(), one factory per kind.

// An engine event: one void Java call on the proxy object.
Upcall event(const char* name, Fire fire, Strings body, Strings java) {
  return {name, fire, Receiver::kProxy, false, false, std::move(body), std::move(java), 0, 0};
}

// An engine event through a listener of the MediaSdkHelper.
Upcall listenerEvent(const char* name, Fire fire, Strings body, Strings java) {
  Upcall upcall = event(name, fire, std::move(body), std::move(java));
  upcall.throughHelper = true;
  return upcall;
}

// An engine question: `answer` while Java answers, `fallback` when Java
// cannot be reached.
Upcall question(const char* name, Fire fire, Receiver receiver, Strings body, Strings java,
                int answer, int fallback) {
  return {name, fire, receiver, false, true, std::move(body), std::move(java), answer, fallback};
}

// An engine question to the statistics provider of the MediaSdkHelper.
Upcall providerQuestion(const char* name, Fire fire, Receiver receiver, Strings body, Strings java,
                        int answer, int fallback) {
  Upcall upcall =
      question(name, fire, receiver, std::move(body), std::move(java), answer, fallback);
  upcall.throughHelper = true;
  return upcall;
}

const std::vector<Upcall>& upcalls() {
  static const std::vector<Upcall> kUpcalls = {
      event("Msg", [](int where, int*) { return qvsub_fire_msg(7, where); },
            {"CallVoidMethod(QVMediaJniProxy#1, onMsgCallBack, 7)"}, {"onMsgCallBack(7)"}),
      event("CallConfig",
            [](int where, int*) {
              const int a[] = {1, 2};
              const int b[] = {-3, 4};
              return qvsub_fire_call_config(a, b, 2, where);
            },
            {"NewIntArray(2)", "NewIntArray(2)", "SetIntArrayRegion(int[]#1, 0, 2)",
             "SetIntArrayRegion(int[]#2, 0, 2)",
             "CallVoidMethod(QVMediaJniProxy#1, onCallConfig, int[]#1, int[]#2)",
             "DeleteLocalRef(int[]#1)", "DeleteLocalRef(int[]#2)"},
            {"onCallConfig([1,2],[-3,4])"}),
      event("MediaParams",
            [](int where, int*) {
              const int a[] = {10, 11, 12};
              const int b[] = {20, 21, 22};
              return qvsub_fire_media_params(a, b, 3, where);
            },
            {"NewIntArray(3)", "NewIntArray(3)", "SetIntArrayRegion(int[]#1, 0, 3)",
             "SetIntArrayRegion(int[]#2, 0, 3)",
             "CallVoidMethod(QVMediaJniProxy#1, onMediaParams, int[]#1, int[]#2)",
             "DeleteLocalRef(int[]#1)", "DeleteLocalRef(int[]#2)"},
            {"onMediaParams([10,11,12],[20,21,22])"}),
      event("SpeakerChange",
            [](int where, int*) {
              const int values[] = {9, 8, 7};
              return qvsub_fire_speaker_change(values, 3, where);
            },
            {"NewIntArray(3)", "SetIntArrayRegion(int[]#1, 0, 3)",
             "CallVoidMethod(QVMediaJniProxy#1, onSpeakerChange, int[]#1, 3)",
             "DeleteLocalRef(int[]#1)"},
            {"onSpeakerChange([9,8,7],3)"}),
      event("LocalSpeakChange",
            [](int where, int*) { return qvsub_fire_local_speak_change(1, where); },
            {"CallVoidMethod(QVMediaJniProxy#1, onLocalSpeakChange, 1)"},
            {"onLocalSpeakChange(1)"}),
      event("LocalSpeakVol", [](int where, int*) { return qvsub_fire_local_speak_vol(-3, where); },
            {"CallVoidMethod(QVMediaJniProxy#1, onLocalSpeakVol, -3)"}, {"onLocalSpeakVol(-3)"}),
      event("CallerFeeUseout",
            [](int where, int*) { return qvsub_fire_caller_fee_useout(11, -12, where); },
            {"CallVoidMethod(QVMediaJniProxy#1, onCallerFeeUseoutCallBack, 11, -12)"},
            {"onCallerFeeUseoutCallBack(11,-12)"}),
      event("StatEvent", [](int where, int*) { return qvsub_fire_stat_event(42, 0.5f, where); },
            {"CallVoidMethod(QVMediaJniProxy#1, onStatEvent, 42, 0.5)"}, {"onStatEvent(42,0.5)"}),
      question(
          "GetIntParam",
          [](int where, int* result) { return qvsub_fire_get_int_param(3, -4, where, result); },
          Receiver::kAudioParams,
          {"CallStaticIntMethod(com/qvsdk/mobile/audio/cap/AudioParams, getIntParamFromJava, 3, "
           "-4)"},
          {"getIntParamFromJava(3,-4)"}, /*answer=*/kGetIntParamAnswer, /*fallback=*/0),
      question(
          "SetIntParam",
          [](int where, int* result) { return qvsub_fire_set_int_param(5, 6, where, result); },
          Receiver::kAudioParams,
          {"CallStaticIntMethod(com/qvsdk/mobile/audio/cap/AudioParams, setIntParamToJava, 5, 6)"},
          {"setIntParamToJava(5,6)"}, /*answer=*/kSetIntParamAnswer, /*fallback=*/0),
      question(
          "ThreadPriority",
          [](int where, int* result) { return qvsub_fire_thread_priority(-8, where, result); },
          Receiver::kProxy, {"CallBooleanMethod(QVMediaJniProxy#1, setThreadPriority, -8)"},
          {"setThreadPriority(-8)"}, /*answer=*/1, /*fallback=*/0),
      providerQuestion(
          "LocalNetworkType",
          [](int where, int* result) {
            return qvsub_fire_stat_provider(QVSUB_STAT_LOCAL_NETWORK_TYPE, where, result);
          },
          Receiver::kSdkEnvironment,
          {"GetStaticIntField(com/qvsdk/mobile/util/SdkEnvironment, localNetType)"}, {},
          /*answer=*/kLocalNetType, /*fallback=*/5),
      providerQuestion(
          "RemoteNetworkType",
          [](int where, int* result) {
            return qvsub_fire_stat_provider(QVSUB_STAT_REMOTE_NETWORK_TYPE, where, result);
          },
          Receiver::kSdkEnvironment,
          {"GetStaticIntField(com/qvsdk/mobile/util/SdkEnvironment, remoteNetType)"}, {},
          /*answer=*/kRemoteNetType, /*fallback=*/5),
      providerQuestion(
          "UsedMemory",
          [](int where, int* result) {
            return qvsub_fire_stat_provider(QVSUB_STAT_USED_MEMORY, where, result);
          },
          Receiver::kProxy, {"CallIntMethod(QVMediaJniProxy#1, getMemoryUsage)"},
          {"getMemoryUsage()"}, /*answer=*/kMemoryAnswer, /*fallback=*/0),
      providerQuestion(
          "CpuUsage",
          [](int where, int* result) {
            return qvsub_fire_stat_provider(QVSUB_STAT_CPU_USAGE, where, result);
          },
          Receiver::kProxy, {"CallIntMethod(QVMediaJniProxy#1, getCPUUsage)"}, {"getCPUUsage()"},
          /*answer=*/kCpuAnswer, /*fallback=*/0),
      listenerEvent("RingtoneCompletion",
                    [](int where, int*) { return qvsub_fire_ringtone_completion(where); },
                    {"CallVoidMethod(QVMediaJniProxy#1, onRingtoneCompletion)"},
                    {"onRingtoneCompletion()"}),
      listenerEvent("KaraokeStart",
                    [](int where, int*) { return qvsub_fire_karaoke_start(4, where); },
                    {"CallVoidMethod(QVMediaJniProxy#1, onKaraokePlayerStart, 4)"},
                    {"onKaraokePlayerStart(4)"}),
      listenerEvent("KaraokeStop",
                    [](int where, int*) { return qvsub_fire_karaoke_stop(1, where); },
                    {"CallVoidMethod(QVMediaJniProxy#1, onKaraokePlayerStop, 1)"},
                    {"onKaraokePlayerStop(1)"}),
  };
  return kUpcalls;
}

std::vector<Upcall> plainCallbacks() {
  std::vector<Upcall> plain;
  for (const Upcall& u : upcalls()) {
    if (!u.throughHelper) plain.push_back(u);
  }
  return plain;
}

Strings concat(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The journal of an upcall on a thread without an env: attached for the one
// call, and detached afterwards once no exception is pending. The attach-once
// build checks after the call and leaves the thread attached; the detach
// comes when the thread ends.
Strings onUnattachedThread(const Strings& body) {
  if (sdktest::kAttachOnce) {
    const Strings thread = sdktest::javaThreadCheck();
    return concat({{kGetEnv, kAttach},
                   thread,
                   body,
                   {kExceptionCheck, kGetEnv, kExceptionCheck},
                   thread,
                   {kDetach}});
  }
  return concat({{kGetEnv, kAttach}, body, {kExceptionCheck, kDetach}});
}

// The journal of an upcall on a thread that was attached before, in either
// build: GetEnv and the call, no check after it (an exception stays pending:
// the thread is not the bridge's).
Strings onAttachedThread(const Strings& body) { return concat({{kGetEnv}, body}); }

std::string upcallName(const ::testing::TestParamInfo<Upcall>& info) { return info.param.name; }

// What one fire left behind on a native thread that attached itself before,
// as an engine thread attached by someone else.
struct AttachedRun {
  int status = 0;
  Strings journal;
  fakejni::ThreadInfo after;
};

class UpcallTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    answers.getIntParam = kGetIntParamAnswer;
    answers.setIntParam = kSetIntParamAnswer;
    answers.threadPriority = kThreadPriorityAnswer;
    answers.memoryUsage = kMemoryAnswer;
    answers.cpuUsage = kCpuAnswer;
    jvm.setStaticField(kSdkEnvironmentClass, "localNetType", kLocalNetType);
    jvm.setStaticField(kSdkEnvironmentClass, "remoteNetType", kRemoteNetType);
    proxy_ = newProxy();
  }

  void TearDown() override {
    if (created_) releaseInstance(proxy_);
  }

  // Creates the instance and hands the engine both listeners, so that every
  // kind of upcall is registered; then forgets what that took.
  void startInstance() {
    createInstance(proxy_);
    created_ = true;
    handOutListeners(env(), proxy_);
    ASSERT_TRUE(jvm.violations().empty());
    jvm.clearJournal();
    clearJavaCalls();
  }

  // An instance whose proxy object could not become the upcall receiver: the
  // engine has every callback, provider and listener, but no receiver is set.
  void startInstanceWithoutReceiver() {
    jvm.inject(fakejni::Fault("NewGlobalRef", "QVMediaJniProxy#1"));
    startInstance();
    jvm.clearFaults();
  }

  void stopInstance() {
    releaseInstance(proxy_);
    created_ = false;
    jvm.clearJournal();
    clearJavaCalls();
  }

  // Fires on the calling thread, counting the bridge's heap allocations.
  int fire(const Upcall& u, int where, int* result) {
    EXPECT_TRUE(fakejni::countedLibraryLoaded());
    fakejni::resetBridgeAllocationCount();
    const int status = u.fire(where, result);
    allocations_ = fakejni::bridgeAllocationCount();
    return status;
  }

  AttachedRun fireOnAttachedNativeThread(const Upcall& u, int* result) {
    AttachedRun run;
    std::thread thread([&] {
      JNIEnv* threadEnv = nullptr;
      ASSERT_EQ(jnicompat::attachCurrentThread(jvm.vm(), &threadEnv), JNI_OK);
      jvm.clearJournal();
      run.status = fire(u, QVSUB_CALLER_THREAD, result);
      run.journal = jvm.threadJournal();
      run.after = jvm.threadInfo();
      jvm.vm()->DetachCurrentThread();
    });
    thread.join();
    return run;
  }

  // The thread a fire on a new thread ran on.
  fakejni::ThreadInfo fireThread() {
    const std::vector<fakejni::ThreadInfo> all = jvm.threads();
    EXPECT_GE(all.size(), 2u);
    return all.back();
  }

  void expectEndedDetachedAfterOneAttach(const fakejni::ThreadInfo& t, int attaches) {
    EXPECT_NE(t.label, "main");
    EXPECT_TRUE(t.ended);
    EXPECT_FALSE(t.ended_attached);
    EXPECT_EQ(t.attaches, attaches);
    EXPECT_EQ(t.detaches, attaches);
  }

  // The one log line: an error naming the upcall and the exception's class.
  void expectOneErrorLine(const std::string& upcall, const std::string& exception) {
    const std::vector<sdktest::LogLine> lines = sdktest::logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, 6);
    EXPECT_NE(lines[0].text.find("]:" + upcall + ": upcall threw " + exception), std::string::npos)
        << lines[0].text;
  }

  void expectCleanJni() {
    EXPECT_EQ(jvm.violations(), Strings{});
    EXPECT_EQ(jvm.leakedLocalRefs(), Strings{});
    EXPECT_EQ(jvm.livePins(), 0u);
  }

  jobject proxy_ = nullptr;
  bool created_ = false;
  std::size_t allocations_ = 0;
};

class EveryUpcallTest : public UpcallTest, public ::testing::WithParamInterface<Upcall> {};

// A Java thread that called into the engine: GetEnv only, never detached.
TEST_P(EveryUpcallTest, OnTheJavaThreadOnlyGetsTheEnvAndStaysAttached) {
  const Upcall& u = GetParam();
  startInstance();
  const std::size_t localsBefore = jvm.liveLocalRefs();
  int result = kUntouched;
  ASSERT_EQ(fire(u, QVSUB_CALLER_THREAD, &result), QVSUB_OK);

  EXPECT_EQ(calls(), onAttachedThread(u.body));
  EXPECT_EQ(javaCalls(), u.java);
  if (u.query) {
    EXPECT_EQ(result, u.answer);
  }
  EXPECT_TRUE(jvm.isAttached());
  EXPECT_EQ(jvm.attachCount(), 0);
  EXPECT_EQ(jvm.detachCount(), 0);
  EXPECT_EQ(jvm.liveLocalRefs(), localsBefore);  // the arrays are gone at once
  EXPECT_EQ(allocations_, 0u);
  expectCleanJni();
}

// A native thread someone else attached: the same, and it stays attached.
TEST_P(EveryUpcallTest, OnAnAttachedNativeThreadNeverDetaches) {
  const Upcall& u = GetParam();
  startInstance();
  int result = kUntouched;
  const AttachedRun run = fireOnAttachedNativeThread(u, &result);
  ASSERT_EQ(run.status, QVSUB_OK);

  EXPECT_EQ(run.journal, onAttachedThread(u.body));
  EXPECT_EQ(javaCalls(), u.java);
  if (u.query) {
    EXPECT_EQ(result, u.answer);
  }
  EXPECT_TRUE(run.after.attached);
  EXPECT_EQ(run.after.detaches, 0);
  EXPECT_EQ(run.after.live_local_refs, 0u);
  EXPECT_EQ(allocations_, 0u);
  expectCleanJni();
}

TEST_P(EveryUpcallTest, OnAnUnattachedThreadAttachesForTheOneCallAndDetaches) {
  const Upcall& u = GetParam();
  startInstance();
  int result = kUntouched;
  ASSERT_EQ(fire(u, QVSUB_NEW_THREAD, &result), QVSUB_OK);

  EXPECT_EQ(calls(), onUnattachedThread(u.body));
  EXPECT_EQ(javaCalls(), u.java);
  if (u.query) {
    EXPECT_EQ(result, u.answer);
  }
  expectEndedDetachedAfterOneAttach(fireThread(), 1);
  // The attach-once build records the thread it keeps, until the thread ends
  // (where the sanitizer's runtime leaves allocations uncounted, none show).
  const bool counted = fakejni::allocationCountingAvailable();
  EXPECT_EQ(allocations_, sdktest::kAttachOnce && counted ? 1u : 0u);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 0u);
  expectCleanJni();
}

TEST_P(EveryUpcallTest, WhenAttachingFailsCallsNoJavaDetachesOnceAndAnswersTheDefault) {
  const Upcall& u = GetParam();
  startInstance();
  jvm.failAttach();
  int result = kUntouched;
  ASSERT_EQ(fire(u, QVSUB_NEW_THREAD, &result), QVSUB_OK);

  EXPECT_EQ(calls(), (Strings{kGetEnv, kAttach, kDetach}));
  EXPECT_EQ(javaCalls(), Strings{});
  if (u.query) {
    EXPECT_EQ(result, u.fallback);
  }
  EXPECT_EQ(allocations_, 0u);
  expectCleanJni();
}

// Without a receiver nothing reaches the proxy object, but the AudioParams
// class and the SdkEnvironment fields are still there to be asked.
TEST_P(EveryUpcallTest, WithoutAReceiverOnlyTheStaticReceiversAreAsked) {
  const Upcall& u = GetParam();
  startInstanceWithoutReceiver();
  const bool reachesJava = u.receiver != Receiver::kProxy;

  int result = kUntouched;
  ASSERT_EQ(fire(u, QVSUB_NEW_THREAD, &result), QVSUB_OK);
  EXPECT_EQ(calls(), onUnattachedThread(reachesJava ? u.body : Strings{}));
  EXPECT_EQ(javaCalls(), reachesJava ? u.java : Strings{});
  if (u.query) {
    EXPECT_EQ(result, reachesJava ? u.answer : u.fallback);
  }
  expectEndedDetachedAfterOneAttach(fireThread(), 1);

  jvm.clearJournal();
  clearJavaCalls();
  result = kUntouched;
  ASSERT_EQ(fire(u, QVSUB_CALLER_THREAD, &result), QVSUB_OK);
  EXPECT_EQ(calls(), onAttachedThread(reachesJava ? u.body : Strings{}));
  if (u.query) {
    EXPECT_EQ(result, reachesJava ? u.answer : u.fallback);
  }
  EXPECT_TRUE(jvm.isAttached());
  EXPECT_EQ(allocations_, 0u);
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryUpcallTest, ::testing::ValuesIn(upcalls()), upcallName);

// The plain callbacks stay registered with the engine after release (a late
// engine thread may still call them). The provider and the listeners, which
// the engine may still hold too, are upcall_lifetime_test.cpp's.
class PlainCallbackTest : public UpcallTest, public ::testing::WithParamInterface<Upcall> {};

TEST_P(PlainCallbackTest, AfterReleaseOnlyTheAudioParamsUpcallsReachJava) {
  const Upcall& u = GetParam();
  startInstance();
  stopInstance();
  const bool reachesJava = u.receiver == Receiver::kAudioParams;

  int result = kUntouched;
  ASSERT_EQ(fire(u, QVSUB_NEW_THREAD, &result), QVSUB_OK);
  EXPECT_EQ(calls(), onUnattachedThread(reachesJava ? u.body : Strings{}));
  EXPECT_EQ(javaCalls(), reachesJava ? u.java : Strings{});
  if (u.query) {
    EXPECT_EQ(result, reachesJava ? u.answer : u.fallback);
  }
  expectEndedDetachedAfterOneAttach(fireThread(), 1);
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlainCallbackTest, ::testing::ValuesIn(plainCallbacks()),
                         upcallName);

// Only the env pointer counts, never the status attaching reports.
struct AttachOutcome {
  const char* name;
  fakejni::Fault fault;
  bool envWritten;
};

class AttachOutcomeTest : public UpcallTest, public ::testing::WithParamInterface<AttachOutcome> {};

TEST_P(AttachOutcomeTest, TheCallIsMadeExactlyWhenAnEnvCameBackAndTheThreadIsDetachedAnyway) {
  const AttachOutcome& c = GetParam();
  startInstance();
  jvm.inject(c.fault);
  int result = kUntouched;
  ASSERT_EQ(qvsub_fire_thread_priority(9, QVSUB_NEW_THREAD, &result), QVSUB_OK);

  const Strings body = {"CallBooleanMethod(QVMediaJniProxy#1, setThreadPriority, 9)"};
  // Without an env there is nothing to check before the detach.
  const Strings expected =
      c.envWritten ? onUnattachedThread(body) : Strings{kGetEnv, kAttach, kDetach};
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(result, c.envWritten ? 1 : 0);
  const fakejni::ThreadInfo t = fireThread();
  EXPECT_FALSE(t.ended_attached);
  EXPECT_EQ(t.attaches, t.detaches);
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AttachOutcomeTest,
    ::testing::Values(
        AttachOutcome{"ErrorWithoutEnv", fakejni::Fault("AttachCurrentThread"), false},
        AttachOutcome{"OkWithoutEnv", fakejni::Fault("AttachCurrentThread").returning(JNI_OK),
                      false},
        AttachOutcome{"ErrorWithEnv", fakejni::Fault("AttachCurrentThread").writingEnv(), true},
        AttachOutcome{"NoMemoryWithEnv",
                      fakejni::Fault("AttachCurrentThread").returning(JNI_ENOMEM).writingEnv(),
                      true}),
    [](const ::testing::TestParamInfo<AttachOutcome>& info) { return info.param.name; });

// Vectors of length 0 still arrive, as empty arrays.
struct EmptyVector {
  const char* name;
  int (*fire)();
  Strings body;
  std::string java;
};

class EmptyVectorTest : public UpcallTest, public ::testing::WithParamInterface<EmptyVector> {};

TEST_P(EmptyVectorTest, CountZeroPassesEmptyArrays) {
  const EmptyVector& c = GetParam();
  startInstance();
  ASSERT_EQ(c.fire(), QVSUB_OK);
  EXPECT_EQ(calls(), onUnattachedThread(c.body));
  EXPECT_EQ(javaCalls(), Strings{c.java});
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EmptyVectorTest,
    ::testing::Values(
        EmptyVector{"CallConfig",
                    [] { return qvsub_fire_call_config(nullptr, nullptr, 0, QVSUB_NEW_THREAD); },
                    {"NewIntArray(0)", "NewIntArray(0)", "SetIntArrayRegion(int[]#1, 0, 0)",
                     "SetIntArrayRegion(int[]#2, 0, 0)",
                     "CallVoidMethod(QVMediaJniProxy#1, onCallConfig, int[]#1, int[]#2)",
                     "DeleteLocalRef(int[]#1)", "DeleteLocalRef(int[]#2)"},
                    "onCallConfig([],[])"},
        EmptyVector{"MediaParams",
                    [] { return qvsub_fire_media_params(nullptr, nullptr, 0, QVSUB_NEW_THREAD); },
                    {"NewIntArray(0)", "NewIntArray(0)", "SetIntArrayRegion(int[]#1, 0, 0)",
                     "SetIntArrayRegion(int[]#2, 0, 0)",
                     "CallVoidMethod(QVMediaJniProxy#1, onMediaParams, int[]#1, int[]#2)",
                     "DeleteLocalRef(int[]#1)", "DeleteLocalRef(int[]#2)"},
                    "onMediaParams([],[])"},
        EmptyVector{"SpeakerChange",
                    [] { return qvsub_fire_speaker_change(nullptr, 0, QVSUB_NEW_THREAD); },
                    {"NewIntArray(0)", "SetIntArrayRegion(int[]#1, 0, 0)",
                     "CallVoidMethod(QVMediaJniProxy#1, onSpeakerChange, int[]#1, 0)",
                     "DeleteLocalRef(int[]#1)"},
                    "onSpeakerChange([],0)"}),
    [](const ::testing::TestParamInfo<EmptyVector>& info) { return info.param.name; });

// An array that cannot be made: no Java call, what was made is deleted, and
// the thread is still detached.
struct ArrayFailure {
  const char* name;
  const char* upcall;
  const char* function;  // named by the error line
  int failingArray;      // 0: the first NewIntArray, 1: the second
  Strings body;
};

class ArrayFailureTest : public UpcallTest, public ::testing::WithParamInterface<ArrayFailure> {};

TEST_P(ArrayFailureTest, NoJavaCallAndWhatWasMadeIsDeleted) {
  const ArrayFailure& c = GetParam();
  startInstance();
  const Upcall* u = nullptr;
  for (const Upcall& candidate : upcalls()) {
    if (std::strcmp(candidate.name, c.upcall) == 0) u = &candidate;
  }
  ASSERT_NE(u, nullptr);
  jvm.inject(fakejni::Fault("NewIntArray").afterSuccesses(c.failingArray).times(1));
  qvsub_log_clear();
  ASSERT_EQ(fire(*u, QVSUB_NEW_THREAD, nullptr), QVSUB_OK);

  // The VM's OutOfMemoryError is cleared, and named, before the detach.
  const Strings all = calls();
  const Strings cleared = concat({{kGetEnv, kAttach},
                                  sdktest::javaThreadCheck(),
                                  c.body,
                                  {kExceptionCheck, "ExceptionOccurred()", "ExceptionClear()"}});
  ASSERT_GE(all.size(), cleared.size());
  EXPECT_EQ(Strings(all.begin(), all.begin() + cleared.size()), cleared);
  EXPECT_EQ(all.back(), kDetach);
  EXPECT_EQ(jvm.exceptionsAtDetach(), Strings{});
  expectOneErrorLine(c.function, "java.lang.OutOfMemoryError");
  EXPECT_EQ(javaCalls(), Strings{});
  expectEndedDetachedAfterOneAttach(fireThread(), 1);
  expectCleanJni();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayFailureTest,
    ::testing::Values(
        ArrayFailure{"CallConfigFirst", "CallConfig", "callConfigCallBack", 0, {"NewIntArray(2)"}},
        ArrayFailure{"CallConfigSecond",
                     "CallConfig",
                     "callConfigCallBack",
                     1,
                     {"NewIntArray(2)", "NewIntArray(2)", "DeleteLocalRef(int[]#1)"}},
        ArrayFailure{
            "MediaParamsFirst", "MediaParams", "mediaParamsCallBack", 0, {"NewIntArray(3)"}},
        ArrayFailure{"MediaParamsSecond",
                     "MediaParams",
                     "mediaParamsCallBack",
                     1,
                     {"NewIntArray(3)", "NewIntArray(3)", "DeleteLocalRef(int[]#1)"}},
        ArrayFailure{
            "SpeakerChange", "SpeakerChange", "speakerChangeCallBack", 0, {"NewIntArray(3)"}}),
    [](const ::testing::TestParamInfo<ArrayFailure>& info) { return info.param.name; });

// A Java handler throws. On a thread the bridge attached for the upcall the
// exception is cleared and named before the detach, which would otherwise hand
// it to the uncaught-exception handler; on a thread attached before, it stays
// pending for that thread's owner.
struct ThrowingHandler {
  const char* upcall;  // a row of upcalls()
  const char* cls;     // whose method throws
  const char* method;
  const char* sig;
  bool isStatic;
  const char* function;  // named by the error line
};

class ThrowingHandlerTest : public UpcallTest,
                            public ::testing::WithParamInterface<ThrowingHandler> {
 protected:
  const Upcall& row() {
    for (const Upcall& u : upcalls()) {
      if (std::strcmp(u.name, GetParam().upcall) == 0) return u;
    }
    ADD_FAILURE() << GetParam().upcall;
    return upcalls().front();
  }

  void makeThrow() {
    const ThrowingHandler& c = GetParam();
    fakejni::Handler handler = [this](JNIEnv*, jobject, const std::vector<jvalue>&) {
      jvm.throwJava("java/lang/IllegalStateException", "from a handler");
      return jvalue{};
    };
    fakejni::JavaClass cls = jvm.defineClass(c.cls);
    if (c.isStatic) {
      cls.staticMethod(c.method, c.sig, handler);
    } else {
      cls.method(c.method, c.sig, handler);
    }
  }
};

TEST_P(ThrowingHandlerTest, OnABridgeAttachedThreadTheExceptionIsClearedAndNamedBeforeTheDetach) {
  startInstance();
  makeThrow();
  qvsub_log_clear();
  int result = kUntouched;
  ASSERT_EQ(fire(row(), QVSUB_NEW_THREAD, &result), QVSUB_OK);
  const Strings all = calls();
  const Strings cleared = concat({{kGetEnv, kAttach},
                                  sdktest::javaThreadCheck(),
                                  row().body,
                                  {kExceptionCheck, "ExceptionOccurred()", "ExceptionClear()"}});
  ASSERT_GE(all.size(), cleared.size());
  EXPECT_EQ(Strings(all.begin(), all.begin() + cleared.size()), cleared);
  EXPECT_EQ(all.back(), kDetach);
  EXPECT_EQ(jvm.exceptionsAtDetach(), Strings{});
  expectOneErrorLine(GetParam().function, "java.lang.IllegalStateException");
  expectEndedDetachedAfterOneAttach(fireThread(), 1);
  expectCleanJni();
}

TEST_P(ThrowingHandlerTest, OnAThreadAttachedBeforeTheExceptionStaysPending) {
  startInstance();
  makeThrow();
  qvsub_log_clear();
  std::optional<std::string> pending;
  Strings journal;
  std::thread thread([&] {
    JNIEnv* threadEnv = nullptr;
    ASSERT_EQ(jnicompat::attachCurrentThread(jvm.vm(), &threadEnv), JNI_OK);
    jvm.clearJournal();
    int result = kUntouched;
    row().fire(QVSUB_CALLER_THREAD, &result);
    journal = jvm.threadJournal();
    pending = jvm.pendingException();
    threadEnv->ExceptionClear();
    jvm.vm()->DetachCurrentThread();
  });
  thread.join();
  EXPECT_EQ(journal, onAttachedThread(row().body));
  EXPECT_EQ(pending, std::optional<std::string>("java/lang/IllegalStateException"));
  EXPECT_TRUE(sdktest::logLines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ThrowingHandlerTest,
    ::testing::Values(
        ThrowingHandler{"Msg", kProxyClass, "onMsgCallBack", "(I)V", false, "mediaMsgCallBack"},
        ThrowingHandler{"CallConfig", kProxyClass, "onCallConfig", "([I[I)V", false,
                        "callConfigCallBack"},
        ThrowingHandler{"GetIntParam", sdktest::kAudioParamsClass, "getIntParamFromJava", "(II)I",
                        true, "AudioParams_getIntParamFromJava"},
        ThrowingHandler{"UsedMemory", kProxyClass, "getMemoryUsage", "()I", false,
                        "PAL_MiscStatImpl::getUsedMemory"},
        ThrowingHandler{"KaraokeStart", kProxyClass, "onKaraokePlayerStart", "(I)V", false,
                        "KaraokePlayerListener::onStart"}),
    [](const ::testing::TestParamInfo<ThrowingHandler>& info) { return info.param.upcall; });

// Whatever non-zero jboolean Java returns counts as true.
struct PriorityAnswer {
  jboolean java;
  int engine;
};

class ThreadPriorityAnswerTest : public UpcallTest,
                                 public ::testing::WithParamInterface<PriorityAnswer> {};

TEST_P(ThreadPriorityAnswerTest, EngineGetsTrueForEveryNonZeroJboolean) {
  startInstance();
  answers.threadPriority = GetParam().java;
  int result = kUntouched;
  ASSERT_EQ(qvsub_fire_thread_priority(19, QVSUB_NEW_THREAD, &result), QVSUB_OK);
  EXPECT_EQ(result, GetParam().engine);
}

INSTANTIATE_TEST_SUITE_P(Answers, ThreadPriorityAnswerTest,
                         ::testing::Values(PriorityAnswer{JNI_FALSE, 0},
                                           PriorityAnswer{JNI_TRUE, 1}, PriorityAnswer{7, 1},
                                           PriorityAnswer{0x80, 1}, PriorityAnswer{0xFF, 1}),
                         [](const ::testing::TestParamInfo<PriorityAnswer>& info) {
                           return "Java" + std::to_string(info.param.java);
                         });

// Values the bridge passes on without a meaning of its own.
class PassThroughTest : public UpcallTest, public ::testing::WithParamInterface<int> {};

TEST_P(PassThroughTest, NetworkTypesAreTheJavaFieldsUnmapped) {
  startInstance();
  jvm.setStaticField(kSdkEnvironmentClass, "localNetType", GetParam());
  jvm.setStaticField(kSdkEnvironmentClass, "remoteNetType", GetParam() ^ 1);
  int local = kUntouched;
  int remote = kUntouched;
  ASSERT_EQ(qvsub_fire_stat_provider(QVSUB_STAT_LOCAL_NETWORK_TYPE, QVSUB_NEW_THREAD, &local),
            QVSUB_OK);
  ASSERT_EQ(qvsub_fire_stat_provider(QVSUB_STAT_REMOTE_NETWORK_TYPE, QVSUB_NEW_THREAD, &remote),
            QVSUB_OK);
  EXPECT_EQ(local, GetParam());
  EXPECT_EQ(remote, GetParam() ^ 1);
}

TEST_P(PassThroughTest, MemoryAndCpuUseReachTheEngineUnchanged) {
  startInstance();
  answers.memoryUsage = GetParam();
  answers.cpuUsage = -GetParam() - 1;
  int memory = kUntouched;
  int cpu = kUntouched;
  ASSERT_EQ(qvsub_fire_stat_provider(QVSUB_STAT_USED_MEMORY, QVSUB_NEW_THREAD, &memory), QVSUB_OK);
  ASSERT_EQ(qvsub_fire_stat_provider(QVSUB_STAT_CPU_USAGE, QVSUB_NEW_THREAD, &cpu), QVSUB_OK);
  EXPECT_EQ(memory, GetParam());
  EXPECT_EQ(cpu, -GetParam() - 1);
}

TEST_P(PassThroughTest, AudioParamsResultsReachTheEngineUnchanged) {
  startInstance();
  answers.getIntParam = GetParam();
  answers.setIntParam = -GetParam() - 1;
  int got = kUntouched;
  int set = kUntouched;
  ASSERT_EQ(qvsub_fire_get_int_param(GetParam(), 2, QVSUB_NEW_THREAD, &got), QVSUB_OK);
  ASSERT_EQ(qvsub_fire_set_int_param(-2, GetParam(), QVSUB_NEW_THREAD, &set), QVSUB_OK);
  EXPECT_EQ(got, GetParam());
  EXPECT_EQ(set, -GetParam() - 1);
  EXPECT_EQ(javaCalls(), (Strings{"getIntParamFromJava(" + std::to_string(GetParam()) + ",2)",
                                  "setIntParamToJava(-2," + std::to_string(GetParam()) + ")"}));
}

TEST_P(PassThroughTest, KaraokeStopReasonArrivesAsItsNumericValue) {
  startInstance();
  ASSERT_EQ(qvsub_fire_karaoke_stop(GetParam(), QVSUB_NEW_THREAD), QVSUB_OK);
  EXPECT_EQ(javaCalls(), Strings{"onKaraokePlayerStop(" + std::to_string(GetParam()) + ")"});
}

INSTANTIATE_TEST_SUITE_P(Values, PassThroughTest,
                         ::testing::Values(0, 1, 2, 5, -1, std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max()));

// The stat event's float reaches Java bit for bit (it crosses the variadic
// call as a double).
class StatEventValueTest : public BridgeTest, public ::testing::WithParamInterface<float> {};

TEST_P(StatEventValueTest, ArrivesBitExact) {
  defineSdk();
  std::vector<float> received;
  jvm.defineClass(kProxyClass)
      .method("onStatEvent", "(IF)V", [&](JNIEnv*, jobject, const std::vector<jvalue>& args) {
        received.push_back(args[1].f);
        return jvalue{};
      });
  loadBridge();
  jobject proxy = newProxy();
  createInstance(proxy);
  ASSERT_EQ(qvsub_fire_stat_event(1, GetParam(), QVSUB_NEW_THREAD), QVSUB_OK);
  ASSERT_EQ(received.size(), 1u);
  std::uint32_t sent;
  std::uint32_t got;
  const float value = GetParam();
  std::memcpy(&sent, &value, sizeof sent);
  std::memcpy(&got, &received[0], sizeof got);
  EXPECT_EQ(got, sent);
  releaseInstance(proxy);
}

INSTANTIATE_TEST_SUITE_P(Values, StatEventValueTest,
                         ::testing::Values(0.5f, 0.1f, -3.25f, 0.0f, -0.0f, 1e-40f,
                                           std::numeric_limits<float>::max()));

}  // namespace
