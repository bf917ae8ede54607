// The capture and playback thread units: what the engine's start, stop and
// join do on its native threads, in JNI and in Java, and how each unit
// behaves when attaching, binding or constructing fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "library_exports.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;
using sdktest::expectedLogText;
using sdktest::kPlayThreadClass;
using sdktest::kRecordThreadClass;
using Calls = std::vector<std::string>;

constexpr char kNewRecordThread[] =
    "NewObject(com/qvsdk/mobile/audio/cap/AudioRecordThread, <init>)";

// The unit tests run the six thread functions the way the engine does: each
// on a fresh native thread, through the registrations of one instance.
class ThreadUnitTest : public BridgeTest {
 protected:
  void SetUp() override {
    defineSdk(omitted_);
    ASSERT_EQ(load(), JNI_VERSION_1_4);
    proxy_ = newProxy();
    createInstance(proxy_);
    forget();
  }

  void forget() {
    jvm.clearJournal();
    clearJavaCalls();
    qvsub_log_clear();
  }

  void TearDown() override { endCaptureThreads(); }

  // One thread function on a fresh native thread, as the engine calls it:
  // C c j start, stop, join capture; P (false) Q (true) p k the same for play.
  // Returns the capture start's result. A capture start's thread stays alive
  // (see startCaptureOnLiveThread).
  int fire(char op) {
    if (op == 'C') return startCaptureOnLiveThread();
    int result = -1;
    const char ops[] = {op, '\0'};
    EXPECT_EQ(qvsub_fire_thread_sequence(ops, QVSUB_NEW_THREAD, &result), QVSUB_OK);
    return result;
  }

  // The engine keeps the thread of a capture start alive until it has
  // detached it: here until the test ends (or endCaptureThreads()), as a
  // thread ending attached is mended at its end (CaptureStartThreadEndTest).
  int startCaptureOnLiveThread() {
    std::promise<int> started;
    std::future<int> result = started.get_future();
    liveThreads_.emplace_back([this, &started] {
      int status = -1;
      EXPECT_EQ(qvsub_fire_thread_sequence("C", QVSUB_CALLER_THREAD, &status), QVSUB_OK);
      started.set_value(status);
      std::unique_lock<std::mutex> lock(mutex_);
      ended_.wait(lock, [this] { return ending_; });
    });
    return result.get();
  }

  void endCaptureThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    ended_.notify_all();
    for (std::thread& thread : liveThreads_) thread.join();
    liveThreads_.clear();
    ending_ = false;
  }

  std::vector<std::string> logTexts() {
    std::vector<std::string> texts;
    for (const sdktest::LogLine& line : sdktest::logLines()) texts.push_back(line.text);
    return texts;
  }

  // The last thread the fake has seen: the engine thread of the last fire.
  fakejni::ThreadInfo lastThread() { return jvm.threads().back(); }

  std::set<std::string> omitted_;  // Java parts left out, see defineSdk()
  jobject proxy_ = nullptr;
  std::vector<std::thread> liveThreads_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
};

// --- The sequences of a working unit ---------------------------------------

TEST_F(ThreadUnitTest, CaptureStartConstructsKeepsAndStartsTheThreadAndStaysAttached) {
  EXPECT_EQ(fire('C'), 0);
  EXPECT_EQ(calls(),
            (Calls{"AttachCurrentThread(null)", kNewRecordThread,
                   "NewGlobalRef(AudioRecordThread#1)", "DeleteLocalRef(AudioRecordThread#1)",
                   "CallVoidMethod(AudioRecordThread#1, start)", "ExceptionCheck()"}));
  EXPECT_EQ(javaCalls(), (Calls{"AudioRecordThread.<init>()", "AudioRecordThread.start()"}));
  EXPECT_EQ(jvm.globalRefTargets().back(), "AudioRecordThread#1");
  EXPECT_TRUE(lastThread().attached);
  EXPECT_TRUE(logTexts().empty());
  EXPECT_TRUE(jvm.violations().empty());
}

TEST_F(ThreadUnitTest, CaptureStartThenStopOnOneThreadLeavesItDetached) {
  int result = -1;
  ASSERT_EQ(qvsub_fire_thread_sequence("Cc", QVSUB_NEW_THREAD, &result), QVSUB_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls({"Attach", "Detach", "CallVoidMethod"}),
            (Calls{"AttachCurrentThread(null)", "CallVoidMethod(AudioRecordThread#1, start)",
                   "AttachCurrentThread(null)", "CallVoidMethod(AudioRecordThread#1, stopRecord)",
                   "DetachCurrentThread()"}));
  EXPECT_FALSE(lastThread().ended_attached);
}

// --- A capture start's thread that ends without stop and join ---------------

constexpr char kStartCapture[] = "AudioCaptureUnitJni::StartCaptureThread";
constexpr int kWarnPriority = 5;  // ANDROID_LOG_WARN

class CaptureStartThreadEndTest : public ThreadUnitTest {
 protected:
  // The start on a thread that ends at once, attached.
  int startOnEndingThread() {
    int result = -1;
    EXPECT_EQ(qvsub_fire_thread_sequence("C", QVSUB_NEW_THREAD, &result), QVSUB_OK);
    return result;
  }

  std::vector<sdktest::LogLine> warnings() {
    std::vector<sdktest::LogLine> found;
    for (const sdktest::LogLine& line : sdktest::logLines()) {
      if (line.priority == kWarnPriority) found.push_back(line);
    }
    return found;
  }
};

// Its thread-exit destructor asks the Java thread to stop, lets go of it,
// detaches the thread and says so; a later start succeeds.
TEST_F(CaptureStartThreadEndTest, TheJavaThreadIsStoppedAndLetGoAndTheThreadDetached) {
  ASSERT_EQ(startOnEndingThread(), 0);
  const Calls startCalls = {"AttachCurrentThread(null)",
                            kNewRecordThread,
                            "NewGlobalRef(AudioRecordThread#1)",
                            "DeleteLocalRef(AudioRecordThread#1)",
                            "CallVoidMethod(AudioRecordThread#1, start)",
                            "ExceptionCheck()"};
  Calls expected = startCalls;
  for (const char* atEnd : {"GetEnv(JNI_VERSION_1_4)", "ExceptionCheck()",
                            "CallVoidMethod(AudioRecordThread#1, stopRecord)", "ExceptionCheck()",
                            "DeleteGlobalRef(AudioRecordThread#1)", "DetachCurrentThread()"}) {
    expected.push_back(atEnd);
  }
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(javaCalls(), (Calls{"AudioRecordThread.<init>()", "AudioRecordThread.start()",
                                "AudioRecordThread.stopRecord()"}));
  EXPECT_FALSE(lastThread().ended_attached);
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);
  const std::vector<sdktest::LogLine> lines = warnings();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find(kStartCapture), std::string::npos) << lines[0].text;
  EXPECT_EQ(sdktest::logLines().size(), 1u);

  forget();
  EXPECT_EQ(fire('C'), 0);
  EXPECT_EQ(javaCalls(), (Calls{"AudioRecordThread.<init>()", "AudioRecordThread.start()"}));
  EXPECT_TRUE(logTexts().empty());
  EXPECT_TRUE(jvm.violations().empty());
}

// A stop or join on the start's own thread detaches it as before: nothing is
// left for its end.
TEST_F(CaptureStartThreadEndTest, AStopOrJoinOnTheSameThreadLeavesNothingForItsEnd) {
  for (const char* ops : {"Cc", "Ccj"}) {
    SCOPED_TRACE(ops);
    forget();
    int result = -1;
    ASSERT_EQ(qvsub_fire_thread_sequence(ops, QVSUB_NEW_THREAD, &result), QVSUB_OK);
    EXPECT_EQ(calls({"GetEnv"}), Calls{});  // no thread-exit destructor ran
    EXPECT_FALSE(lastThread().ended_attached);
    EXPECT_TRUE(warnings().empty());
    if (std::string(ops) == "Cc") fire('j');
  }
  EXPECT_EQ(javaCalls(), (Calls{"AudioRecordThread.<init>()", "AudioRecordThread.start()",
                                "AudioRecordThread.stopRecord()", "AudioRecordThread.join()"}));
}

// The end of a thread that started a capture which was joined elsewhere, and
// restarted by another thread since, leaves the newer capture alone.
TEST_F(CaptureStartThreadEndTest, AnEndLeavesAloneACaptureAnotherThreadStarted) {
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::promise<int> started;
  std::thread first([&] {
    int status = -1;
    qvsub_fire_thread_sequence("C", QVSUB_CALLER_THREAD, &status);
    started.set_value(status);
    released.wait();
  });
  ASSERT_EQ(started.get_future().get(), 0);
  fire('c');
  fire('j');
  ASSERT_EQ(fire('C'), 0);  // AudioRecordThread#2, on a thread that stays alive
  forget();
  go.set_value();
  first.join();
  EXPECT_EQ(calls({"CallVoidMethod", "DeleteGlobalRef"}), Calls{});
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);
  EXPECT_EQ(warnings().size(), 1u);
  forget();
  fire('c');
  EXPECT_EQ(javaCalls(), (Calls{"AudioRecordThread.stopRecord()"}));
}

// Starts whose threads end race stops, joins and starts on other threads:
// whatever the order, no reference is used or deleted twice (the fake sees
// every global reference), every thread ends detached and the unit is left
// startable.
TEST_F(CaptureStartThreadEndTest, EndsRacingStopsJoinsAndStartsLoseNothing) {
  constexpr int kRounds = 200;
  const size_t refsBefore = jvm.globalRefCount();
  for (int round = 0; round < kRounds; ++round) {
    std::thread ending([] { qvsub_fire_thread_sequence("C", QVSUB_NEW_THREAD, nullptr); });
    std::thread other(
        [round] { qvsub_fire_thread_sequence(round % 2 ? "cj" : "j", QVSUB_NEW_THREAD, nullptr); });
    ending.join();
    other.join();
    qvsub_fire_thread_sequence("j", QVSUB_NEW_THREAD, nullptr);  // idle again, whoever won
  }
  EXPECT_EQ(jvm.violations(), Calls{});
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);
  EXPECT_EQ(jvm.exceptionsAtDetach(), Calls{});
  EXPECT_EQ(jvm.globalRefCount(), refsBefore);
  forget();
  EXPECT_EQ(fire('C'), 0);
}

TEST_F(ThreadUnitTest, StopAndJoinCallJavaOnTheHeldThreadAndDetach) {
  ASSERT_EQ(fire('C'), 0);
  fire('P');
  forget();
  fire('c');
  fire('j');
  fire('p');
  fire('k');
  EXPECT_EQ(
      calls(),
      (Calls{"AttachCurrentThread(null)", "CallVoidMethod(AudioRecordThread#1, stopRecord)",
             "ExceptionCheck()", "DetachCurrentThread()",  //
             "AttachCurrentThread(null)", "CallVoidMethod(AudioRecordThread#1, join)",
             "ExceptionCheck()", "DeleteGlobalRef(AudioRecordThread#1)",
             "DetachCurrentThread()",  //
             "AttachCurrentThread(null)", "CallVoidMethod(AudioPlayThread#1, stopPlay)",
             "ExceptionCheck()", "DetachCurrentThread()",  //
             "AttachCurrentThread(null)", "CallVoidMethod(AudioPlayThread#1, join)",
             "ExceptionCheck()", "DeleteGlobalRef(AudioPlayThread#1)", "DetachCurrentThread()"}));
  EXPECT_EQ(javaCalls(), (Calls{"AudioRecordThread.stopRecord()", "AudioRecordThread.join()",
                                "AudioPlayThread.stopPlay()", "AudioPlayThread.join()"}));
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);  // the capture start's thread is alive, attached
  EXPECT_TRUE(jvm.violations().empty());
}

struct PlayFlagCase {
  char op;
  const char* constructed;
  const char* javaInit;
};

void PrintTo(const PlayFlagCase& c, std::ostream* out) { *out << c.op; }

class PlayStartTest : public ThreadUnitTest, public ::testing::WithParamInterface<PlayFlagCase> {};

TEST_P(PlayStartTest, ConstructsWithTheFlagStartsAndDetaches) {
  fire(GetParam().op);
  EXPECT_EQ(calls(), (Calls{"AttachCurrentThread(null)", GetParam().constructed,
                            "NewGlobalRef(AudioPlayThread#1)", "DeleteLocalRef(AudioPlayThread#1)",
                            "CallVoidMethod(AudioPlayThread#1, start)", "ExceptionCheck()",
                            "DetachCurrentThread()"}));
  EXPECT_EQ(javaCalls(), (Calls{GetParam().javaInit, "AudioPlayThread.start()"}));
  EXPECT_FALSE(lastThread().ended_attached);
  EXPECT_TRUE(logTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Flags, PlayStartTest,
    ::testing::Values(
        PlayFlagCase{'P', "NewObject(com/qvsdk/mobile/audio/render/AudioPlayThread, <init>, false)",
                     "AudioPlayThread.<init>(0)"},
        PlayFlagCase{'Q', "NewObject(com/qvsdk/mobile/audio/render/AudioPlayThread, <init>, true)",
                     "AudioPlayThread.<init>(1)"}));

TEST_F(ThreadUnitTest, AfterAJoinEachUnitStartsANewThreadObject) {
  for (const char* ops : {"Ccj", "Pkp"}) {
    int result = -1;
    ASSERT_EQ(qvsub_fire_thread_sequence(ops, QVSUB_NEW_THREAD, &result), QVSUB_OK);
  }
  const size_t heldBetweenRuns = jvm.globalRefCount();
  forget();
  EXPECT_EQ(fire('C'), 0);
  fire('P');
  EXPECT_EQ(calls({"CallVoidMethod"}), (Calls{"CallVoidMethod(AudioRecordThread#2, start)",
                                              "CallVoidMethod(AudioPlayThread#2, start)"}));
  EXPECT_EQ(jvm.globalRefCount(), heldBetweenRuns + 2);
  EXPECT_TRUE(logTexts().empty());
}

// --- A unit that holds no thread, or one already ---------------------------

TEST_F(ThreadUnitTest, StopAndJoinWithoutAThreadOnlyLog) {
  struct Case {
    char op;
    const char* function;
  };
  for (const Case& c : {Case{'c', "AudioCaptureUnitJni::StopCaptureThread"},
                        Case{'j', "AudioCaptureUnitJni::JoinCaptureThread"},
                        Case{'p', "AudioPlayUnitJni::StopPlayThread"},
                        Case{'k', "AudioPlayUnitJni::JoinPlayThread"}}) {
    SCOPED_TRACE(c.function);
    forget();
    fire(c.op);
    EXPECT_EQ(calls(), Calls{});
    ASSERT_EQ(logTexts().size(), 1u);
    EXPECT_NE(logTexts()[0].find(c.function), std::string::npos) << logTexts()[0];
  }
  EXPECT_EQ(jvm.attachCount(), 0);
}

TEST_F(ThreadUnitTest, ASecondJoinFindsNoThread) {
  int result = -1;
  ASSERT_EQ(qvsub_fire_thread_sequence("Ccj", QVSUB_NEW_THREAD, &result), QVSUB_OK);
  forget();
  fire('j');
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(logTexts().size(), 1u);
}

TEST_F(ThreadUnitTest, StartWhileAThreadIsHeldIsRefused) {
  ASSERT_EQ(fire('C'), 0);
  fire('P');
  forget();
  EXPECT_EQ(fire('C'), 2);
  fire('Q');
  EXPECT_EQ(calls(), Calls{});
  EXPECT_TRUE(javaCalls().empty());
  const int line = sdktest::sourceLineOf("thread_unit.h", "a Java thread is still held");
  const std::string refused = ": a Java thread is still held, refusing to start another";
  EXPECT_EQ(logTexts(), (Calls{expectedLogText("thread_unit.h", line,
                                               "AudioCaptureUnitJni::StartCaptureThread" + refused),
                               expectedLogText("thread_unit.h", line,
                                               "AudioPlayUnitJni::StartPlayThread" + refused)}));
}

// --- Attaching fails --------------------------------------------------------

TEST_F(ThreadUnitTest, CaptureStartThatCannotAttachReturns2AndConstructsNothing) {
  jvm.failAttach();
  EXPECT_EQ(fire('C'), 2);
  EXPECT_EQ(calls(), (Calls{"AttachCurrentThread(null)"}));
  EXPECT_TRUE(javaCalls().empty());
  EXPECT_TRUE(logTexts().empty());
}

TEST_F(ThreadUnitTest, PlayStartThatCannotAttachWritesItsOneLine) {
  jvm.failAttach();
  fire('P');
  EXPECT_EQ(calls(), (Calls{"AttachCurrentThread(null)"}));
  EXPECT_TRUE(javaCalls().empty());
  EXPECT_EQ(logTexts(),
            (Calls{"[E][AudioPlayUnitJni.cpp(030)]:fail to attach AudioPlayUnit::runLoop "
                   "thread to Java VM at start\n"}));
  EXPECT_EQ(logTexts()[0], expectedLogText("AudioPlayUnitJni.cpp", 30,
                                           "fail to attach AudioPlayUnit::runLoop thread to "
                                           "Java VM at start"));
  const std::vector<sdktest::LogLine> lines = sdktest::logLines();
  EXPECT_EQ(lines[0].priority, 6);
  EXPECT_EQ(lines[0].tag, "qvaudio");
}

TEST_F(ThreadUnitTest, StopAndJoinThatCannotAttachCallNothingAndStayHeld) {
  ASSERT_EQ(fire('C'), 0);
  forget();
  jvm.failAttach();
  fire('c');
  fire('j');
  EXPECT_EQ(calls(), (Calls{"AttachCurrentThread(null)", "AttachCurrentThread(null)"}));
  EXPECT_TRUE(javaCalls().empty());
  EXPECT_TRUE(logTexts().empty());

  // The failed join left the thread held: a working join still finds it.
  jvm.clearFaults();
  fire('j');
  EXPECT_EQ(javaCalls(), (Calls{"AudioRecordThread.join()"}));
}

TEST_F(ThreadUnitTest, WithoutAVmEveryThreadFunctionBehavesAsAFailedAttach) {
  ASSERT_EQ(fire('C'), 0);
  JNI_OnUnload(jvm.vm(), nullptr);
  ASSERT_EQ(gJavaVM, nullptr);
  forget();
  fire('c');
  fire('j');
  EXPECT_EQ(calls(), Calls{});
  EXPECT_TRUE(logTexts().empty());
}

// --- Binding fails ----------------------------------------------------------

struct BindFailureCase {
  const char* name;
  const char* omitted;  // class or "class.member" left out of the Java side
  bool capture;
};

void PrintTo(const BindFailureCase& c, std::ostream* out) { *out << c.name; }

class UnboundUnitTest : public ThreadUnitTest,
                        public ::testing::WithParamInterface<BindFailureCase> {
 protected:
  void SetUp() override {
    omitted_ = {GetParam().omitted};
    ThreadUnitTest::SetUp();
  }
};

TEST_P(UnboundUnitTest, LoadsWithNothingPendingAndTheUnitOnlyLogs) {
  const BindFailureCase& c = GetParam();
  EXPECT_FALSE(jvm.pendingException().has_value());
  EXPECT_TRUE(jvm.violations().empty());
  // The other unit's class reference shows the label the fake gives it.
  const std::string cls = c.capture ? kRecordThreadClass : kPlayThreadClass;
  const std::string other = c.capture ? kPlayThreadClass : kRecordThreadClass;
  const std::vector<std::string> held = jvm.globalRefTargets();
  EXPECT_EQ(std::count(held.begin(), held.end(), other), 1);
  EXPECT_EQ(std::count(held.begin(), held.end(), cls), 0) << "the unbound unit still holds " << cls;

  // Start, stop and join: one line each, and no JNI at all.
  const int result = fire(c.capture ? 'C' : 'P');
  if (c.capture) {
    EXPECT_EQ(result, 2);
  }
  fire(c.capture ? 'c' : 'p');
  fire(c.capture ? 'j' : 'k');
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(logTexts().size(), 3u);

  // The other unit is unaffected.
  forget();
  fire(c.capture ? 'P' : 'C');
  EXPECT_EQ(javaCalls().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    MissingJavaParts, UnboundUnitTest,
    ::testing::Values(
        BindFailureCase{"NoRecordThread", kRecordThreadClass, true},
        BindFailureCase{"NoRecordInit", "com/qvsdk/mobile/audio/cap/AudioRecordThread.<init>",
                        true},
        BindFailureCase{"NoRecordStart", "com/qvsdk/mobile/audio/cap/AudioRecordThread.start",
                        true},
        BindFailureCase{"NoStopRecord", "com/qvsdk/mobile/audio/cap/AudioRecordThread.stopRecord",
                        true},
        BindFailureCase{"NoRecordJoin", "com/qvsdk/mobile/audio/cap/AudioRecordThread.join", true},
        BindFailureCase{"NoPlayThread", kPlayThreadClass, false},
        BindFailureCase{"NoPlayInit", "com/qvsdk/mobile/audio/render/AudioPlayThread.<init>",
                        false},
        BindFailureCase{"NoStopPlay", "com/qvsdk/mobile/audio/render/AudioPlayThread.stopPlay",
                        false},
        BindFailureCase{"NoPlayJoin", "com/qvsdk/mobile/audio/render/AudioPlayThread.join", false}),
    [](const ::testing::TestParamInfo<BindFailureCase>& info) { return info.param.name; });

// Only the binder's own part of the load, from its FindClass up to the next
// unit's.
Calls binderCalls(const Calls& all, const std::string& cls, const std::string& next) {
  Calls part;
  bool inside = false;
  for (const std::string& entry : all) {
    if (entry == "FindClass(" + cls + ")") inside = true;
    if (entry == "FindClass(" + next + ")") break;
    if (inside) part.push_back(entry);
  }
  return part;
}

TEST_F(BridgeTest, ABinderResolvesInOrderThenStopsAtTheFirstMissingMethod) {
  defineSdk({"com/qvsdk/mobile/audio/cap/AudioRecordThread.stopRecord"});
  ASSERT_EQ(load(), JNI_VERSION_1_4);
  const std::string cls = kRecordThreadClass;
  EXPECT_EQ(
      binderCalls(calls(), cls, kPlayThreadClass),
      (Calls{"FindClass(" + cls + ")", "NewGlobalRef(" + cls + ")", "DeleteLocalRef(" + cls + ")",
             "GetMethodID(" + cls + ", <init>, ()V)", "GetMethodID(" + cls + ", start, ()V)",
             "GetMethodID(" + cls + ", stopRecord, ()V)", "ExceptionClear()",
             "DeleteGlobalRef(" + cls + ")"}));
  EXPECT_FALSE(jvm.pendingException().has_value());
}

TEST_F(BridgeTest, ABinderWhoseClassIsMissingClearsTheExceptionAndHoldsNothing) {
  defineSdk({kPlayThreadClass});
  ASSERT_EQ(load(), JNI_VERSION_1_4);
  const Calls all = calls();
  const std::string find = std::string("FindClass(") + kPlayThreadClass + ")";
  auto at = std::find(all.begin(), all.end(), find);
  ASSERT_NE(at, all.end());
  EXPECT_EQ(Calls(at, all.end()), (Calls{find, "ExceptionClear()"}));
  EXPECT_FALSE(jvm.pendingException().has_value());
}

// --- Constructing fails, and Java calls that throw ---------------------------

// A Java call of a thread function throws: whatever the step, the exception
// is cleared before the function detaches or returns, one line names the
// function and the exception's class, a failed start holds nothing and leaves
// its thread detached, and the unit starts again afterwards.
struct ThrowCase {
  const char* name;
  const char* ops;       // the sequence on one engine thread
  char throwingOp;       // which of its steps throws
  const char* cls;       // the Java thread class
  const char* method;    // the Java method that throws
  const char* thrown;    // the exception's class
  const char* function;  // named by the error line
  int captureResult;     // of the capture start, -1 when the sequence has none
  size_t lines;          // the throw's, then one per stop or join finding no thread
};

void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.name; }

class ThrowingJavaTest : public ThreadUnitTest, public ::testing::WithParamInterface<ThrowCase> {
 protected:
  // Makes `method` of the thread class throw `thrown`, the others behave.
  void makeThrow(const ThrowCase& c) {
    fakejni::JavaClass cls = jvm.defineClass(c.cls);
    const std::string sig = std::string(c.method) == "<init>"
                                ? (c.cls == std::string(kPlayThreadClass) ? "(Z)V" : "()V")
                                : "()V";
    const std::string thrown = c.thrown;
    fakejni::Handler handler = [this, thrown](JNIEnv*, jobject, const std::vector<jvalue>&) {
      jvm.throwJava(thrown, "from the test");
      return jvalue{};
    };
    if (std::string(c.method) == "<init>") {
      cls.constructor(sig, handler);
    } else {
      cls.method(c.method, sig, handler);
    }
  }
};

TEST_P(ThrowingJavaTest, NothingStaysPendingAndTheUnitStartsAgain) {
  const ThrowCase& c = GetParam();
  const bool capture = c.cls == std::string(kRecordThreadClass);
  const size_t refsBefore = jvm.globalRefCount();
  // The steps before the throwing one run first, on a thread of their own.
  const std::string ops = c.ops;
  const std::string before = ops.substr(0, ops.find(c.throwingOp));
  if (before == "C") {
    ASSERT_EQ(fire('C'), 0);
  } else if (!before.empty()) {
    ASSERT_EQ(qvsub_fire_thread_sequence(before.c_str(), QVSUB_NEW_THREAD, nullptr), QVSUB_OK);
  }
  forget();
  makeThrow(c);

  int result = -1;
  const std::string rest = ops.substr(before.size());
  ASSERT_EQ(qvsub_fire_thread_sequence(rest.c_str(), QVSUB_NEW_THREAD, &result), QVSUB_OK);

  if (c.captureResult >= 0) {
    EXPECT_EQ(result, c.captureResult);
  }
  EXPECT_EQ(jvm.exceptionsAtDetach(), Calls{});
  EXPECT_FALSE(lastThread().ended_attached);
  EXPECT_EQ(logTexts().size(), c.lines);
  if (!logTexts().empty()) {
    EXPECT_NE(logTexts()[0].find(c.function), std::string::npos) << logTexts()[0];
    std::string dotted = c.thrown;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    EXPECT_NE(logTexts()[0].find(dotted), std::string::npos) << logTexts()[0];
  }
  EXPECT_EQ(jvm.globalRefCount(), refsBefore);
  EXPECT_EQ(jvm.leakedLocalRefs(), Calls{});
  EXPECT_EQ(jvm.violations(), Calls{});

  // Java behaves again: the unit starts a fresh thread.
  jvm.clearViolations();
  defineSdk();
  forget();
  const int restarted = fire(capture ? 'C' : 'P');
  if (capture) {
    EXPECT_EQ(restarted, 0);
  }
  EXPECT_EQ(javaCalls().size(), 2u) << "constructed and started";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ThrowingJavaTest,
    ::testing::Values(
        ThrowCase{"CaptureConstructorThrows", "Ccj", 'C', kRecordThreadClass, "<init>",
                  "java/lang/OutOfMemoryError", "AudioCaptureUnitJni::StartCaptureThread", 2, 3},
        ThrowCase{"CaptureStartThrows", "Ccj", 'C', kRecordThreadClass, "start",
                  "java/lang/OutOfMemoryError", "AudioCaptureUnitJni::StartCaptureThread", 2, 3},
        ThrowCase{"CaptureStopThrows", "Ccj", 'c', kRecordThreadClass, "stopRecord",
                  "java/lang/IllegalStateException", "AudioCaptureUnitJni::StopCaptureThread", -1,
                  1},
        ThrowCase{"CaptureJoinThrows", "Ccj", 'j', kRecordThreadClass, "join",
                  "java/lang/InterruptedException", "AudioCaptureUnitJni::JoinCaptureThread", -1,
                  1},
        ThrowCase{"PlayConstructorThrows", "Ppk", 'P', kPlayThreadClass, "<init>",
                  "java/lang/OutOfMemoryError", "AudioPlayUnitJni::StartPlayThread", -1, 3},
        ThrowCase{"PlayStartThrows", "Ppk", 'P', kPlayThreadClass, "start",
                  "java/lang/OutOfMemoryError", "AudioPlayUnitJni::StartPlayThread", -1, 3},
        ThrowCase{"PlayStopThrows", "Ppk", 'p', kPlayThreadClass, "stopPlay",
                  "java/lang/IllegalStateException", "AudioPlayUnitJni::StopPlayThread", -1, 1},
        ThrowCase{"PlayJoinThrows", "Ppk", 'k', kPlayThreadClass, "join",
                  "java/lang/InterruptedException", "AudioPlayUnitJni::JoinPlayThread", -1, 1}),
    [](const ::testing::TestParamInfo<ThrowCase>& info) { return info.param.name; });

TEST_F(ThreadUnitTest, CaptureStartWhoseConstructionFailsHoldsNothingAndDetaches) {
  jvm.inject(fakejni::Fault("NewObject", kRecordThreadClass));
  EXPECT_EQ(fire('C'), 2);
  const std::string lastCalls[] = {"ExceptionCheck()", "ExceptionOccurred()", "ExceptionClear()"};
  const Calls all = calls();
  EXPECT_TRUE(
      fakejni::appearsInOrder(all, {"AttachCurrentThread(null)", kNewRecordThread, lastCalls[0],
                                    lastCalls[1], lastCalls[2], "DetachCurrentThread()"}))
      << ::testing::PrintToString(all);
  EXPECT_EQ(all.back(), "DetachCurrentThread()");
  EXPECT_FALSE(lastThread().ended_attached);
  ASSERT_EQ(logTexts().size(), 1u);
  EXPECT_NE(logTexts()[0].find("java.lang.OutOfMemoryError"), std::string::npos);
  EXPECT_TRUE(jvm.violations().empty());

  // Nothing is held: stop only logs, and a later start works.
  forget();
  jvm.clearFaults();
  fire('c');
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(fire('C'), 0);
}

TEST_F(ThreadUnitTest, StartWhoseGlobalReferenceFailsDeletesTheLocalOne) {
  jvm.inject(fakejni::Fault("NewGlobalRef"));
  EXPECT_EQ(fire('C'), 2);
  EXPECT_FALSE(lastThread().ended_attached);
  fire('Q');
  EXPECT_EQ(
      calls(),
      (Calls{"AttachCurrentThread(null)", kNewRecordThread, "NewGlobalRef(AudioRecordThread#1)",
             "ExceptionClear()", "DeleteLocalRef(AudioRecordThread#1)", "DetachCurrentThread()",  //
             "AttachCurrentThread(null)",
             "NewObject(com/qvsdk/mobile/audio/render/AudioPlayThread, <init>, true)",
             "NewGlobalRef(AudioPlayThread#1)", "ExceptionClear()",
             "DeleteLocalRef(AudioPlayThread#1)", "DetachCurrentThread()"}));
  EXPECT_EQ(javaCalls(), (Calls{"AudioRecordThread.<init>()", "AudioPlayThread.<init>(1)"}));
  EXPECT_EQ(logTexts().size(), 2u);
  EXPECT_TRUE(jvm.leakedLocalRefs().empty());
}

}  // namespace
