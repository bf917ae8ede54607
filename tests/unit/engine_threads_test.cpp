// What the engine may do with its threads, in both builds: start a capture
// on one thread and stop or join it on others, end a thread mid-capture,
// detach or re-attach its own thread, make upcalls that throw on a thread
// the bridge keeps attached. Each test drives named engine threads one step
// at a time, so every order here is exact.
#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakejni/alloc_counter.h"
#include "jni_compat.h"
#include "library_exports.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::kProxyClass;
using Strings = std::vector<std::string>;

constexpr char kStartCapture[] = "AudioCaptureUnitJni::StartCaptureThread";
constexpr char kThreadEndText[] =
    "engine thread ended without its stop and join; detached at its end";

// An engine thread that runs each step it is given, in order, and ends only
// when told to (or when the test ends).
class EngineThread {
 public:
  EngineThread() : thread_([this] { loop(); }) {}
  ~EngineThread() { end(); }
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // Runs `step` on this thread and waits for it.
  void run(std::function<void()> step) {
    std::unique_lock<std::mutex> lock(mu_);
    step_ = std::move(step);
    cv_.notify_all();
    cv_.wait(lock, [this] { return !step_; });
  }

  // Lets the thread end, its thread-exit destructors included.
  void end() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ending_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return ending_ || step_; });
      if (!step_) return;
      step_();
      step_ = nullptr;
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::function<void()> step_;
  bool ending_ = false;
  std::thread thread_;
};

int fireOp(char op) {
  int result = -1;
  const char ops[] = {op, '\0'};
  EXPECT_EQ(qvsub_fire_thread_sequence(ops, QVSUB_CALLER_THREAD, &result), QVSUB_OK);
  return result;
}

void fireMsg(int code) { EXPECT_EQ(qvsub_fire_msg(code, QVSUB_CALLER_THREAD), QVSUB_OK); }

int countOf(const Strings& entries, const std::string& prefix) {
  return static_cast<int>(fakejni::filterByPrefix(entries, {prefix}).size());
}

using sdktest::sourceLineOf;

// The whole thread-end warning, as the log shows it.
std::string threadEndWarning(const std::string& who, const std::string& tail) {
  std::string text =
      sdktest::expectedLogText("thread_exit.cpp", sourceLineOf("thread_exit.cpp", kThreadEndText),
                               who + ": " + kThreadEndText + tail);
  text[1] = 'W';
  return text;
}

class EngineThreadsTest : public sdktest::InstanceTest {
 protected:
  Strings logTexts() {
    Strings texts;
    for (const sdktest::LogLine& line : sdktest::logLines()) texts.push_back(line.text);
    return texts;
  }

  // After the threads ended: none attached by the bridge, nothing pending
  // at a detach, nothing misused.
  void expectCleanEnds() {
    EXPECT_EQ(jvm.threadsEndedAttached(), 0);
    EXPECT_EQ(jvm.exceptionsAtDetach(), Strings{});
    EXPECT_EQ(jvm.violations(), Strings{});
  }
};

const Strings kCaptureCycle = {"AudioRecordThread.<init>()", "AudioRecordThread.start()",
                               "AudioRecordThread.stopRecord()", "AudioRecordThread.join()"};

// A stop on another thread ends what the start's thread owed: its end makes
// no Java call, and the join waits for the Java thread and lets go of it.
TEST_F(EngineThreadsTest, AStopOnAnotherThreadLeavesTheJavaThreadToTheJoin) {
  EngineThread starter, stopper, joiner;
  starter.run([] { EXPECT_EQ(fireOp('C'), 0); });
  stopper.run([] { fireOp('c'); });
  starter.end();
  joiner.run([] { fireOp('j'); });
  EXPECT_EQ(javaCalls(), kCaptureCycle);
  // The default build's start left its thread attached, and the engine did
  // not detach it: the end does, and says so; no stop was skipped.
  EXPECT_EQ(logTexts(),
            sdktest::kAttachOnce ? Strings{} : Strings{threadEndWarning(kStartCapture, "")});
  stopper.end();
  joiner.end();
  forget();
  EngineThread again;
  again.run([] { EXPECT_EQ(fireOp('C'), 0) << "a later start succeeds"; });
  again.run([] { fireOp('c'); });
  again.run([] { fireOp('j'); });
  again.end();
  EXPECT_EQ(javaCalls(), kCaptureCycle);
  expectCleanEnds();
}

// The same when the stop ran on the start's own thread before it ended.
TEST_F(EngineThreadsTest, AStopOnTheStartsOwnThreadLeavesItsEndNothingToDo) {
  EngineThread starter, joiner;
  starter.run([] {
    EXPECT_EQ(fireOp('C'), 0);
    fireOp('c');
  });
  starter.end();
  joiner.run([] { fireOp('j'); });
  joiner.end();
  EXPECT_EQ(javaCalls(), kCaptureCycle);
  EXPECT_EQ(logTexts(), Strings{});
  expectCleanEnds();
}

// A capture start's thread that ends before any stop asks the capture to
// stop, and the warning names the start, also when an upcall attached the
// thread first.
TEST_F(EngineThreadsTest, AThreadEndingMidCaptureNamesTheCaptureStart) {
  EngineThread thread;
  thread.run([] {
    fireMsg(1);
    EXPECT_EQ(fireOp('C'), 0);
  });
  thread.end();
  EXPECT_EQ(javaCalls(), (Strings{"onMsgCallBack(1)", "AudioRecordThread.<init>()",
                                  "AudioRecordThread.start()", "AudioRecordThread.stopRecord()"}));
  EXPECT_EQ(logTexts(),
            Strings{threadEndWarning(kStartCapture, ", its capture thread asked to stop")});
  expectCleanEnds();
}

// An exception left pending on such a thread by a Java call of the engine's
// own is cleared and named before the thread's end detaches it.
TEST_F(EngineThreadsTest, AnExceptionPendingAtAKeptThreadsEndIsClearedBeforeTheDetach) {
  EngineThread thread;
  thread.run([this] {
    EXPECT_EQ(fireOp('C'), 0);
    jvm.throwJava("java/lang/IllegalArgumentException", "the engine's own call");
  });
  thread.end();
  const Strings lines = logTexts();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_NE(
      lines[0].find(std::string(kStartCapture) + ": a Java call before the thread ended threw "
                                                 "java.lang.IllegalArgumentException"),
      std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1], threadEndWarning(kStartCapture, ", its capture thread asked to stop"));
  expectCleanEnds();
}

// An upcall that leaves an exception on the thread a capture start keeps
// attached: cleared and named after the upcall, so that neither the next
// upcall nor the stop runs with it pending.
struct KeptThreadThrowCase {
  const char* name;
  std::function<void(fakejni::FakeJvm&)> arrange;
  const char* line;
};

class KeptThreadThrowTest : public EngineThreadsTest,
                            public ::testing::WithParamInterface<KeptThreadThrowCase> {};

TEST_P(KeptThreadThrowTest, IsClearedAfterTheUpcallWithOneLine) {
  EngineThread thread;
  thread.run([] { EXPECT_EQ(fireOp('C'), 0); });
  GetParam().arrange(jvm);
  thread.run([] {
    const int a[] = {1, 2};
    qvsub_fire_call_config(a, a, 2, QVSUB_CALLER_THREAD);
    fireMsg(2);
    fireOp('c');
    fireOp('j');
  });
  thread.end();
  const Strings lines = logTexts();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(GetParam().line), std::string::npos) << lines[0];
  EXPECT_EQ(countOf(javaCalls(), "AudioRecordThread.join()"), 1);
  expectCleanEnds();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptThreadThrowTest,
    ::testing::Values(
        KeptThreadThrowCase{"ThrowingHandler",
                            [](fakejni::FakeJvm& jvm) {
                              jvm.defineClass(kProxyClass)
                                  .method("onCallConfig", "([I[I)V",
                                          [&jvm](JNIEnv*, jobject, const std::vector<jvalue>&) {
                                            jvm.throwJava("java/lang/IllegalStateException");
                                            return jvalue{};
                                          });
                            },
                            "callConfigCallBack: upcall threw java.lang.IllegalStateException"},
        KeptThreadThrowCase{
            "OutOfMemory",
            [](fakejni::FakeJvm& jvm) { jvm.inject(fakejni::Fault("NewIntArray").times(1)); },
            "callConfigCallBack: upcall threw java.lang.OutOfMemoryError"}),
    [](const ::testing::TestParamInfo<KeptThreadThrowCase>& info) { return info.param.name; });

// The engine detaches its own thread, or detaches and re-attaches it,
// through the VM the library exports. The bridge never uses the env it kept
// for that thread again, never detaches the engine's attachment, and
// detaches at the thread's end only an attachment of its own.
struct EngineAttachCase {
  const char* name;
  char first;       // 'm' an upcall, 'C' a capture start
  bool reattaches;  // the engine attaches the thread again itself
};

class EngineOwnAttachTest : public EngineThreadsTest,
                            public ::testing::WithParamInterface<EngineAttachCase> {};

TEST_P(EngineOwnAttachTest, TheBridgeNeverUsesAStaleEnvNorDetachesTheEnginesAttachment) {
  const EngineAttachCase& c = GetParam();
  EngineThread thread;
  int bridgeDetachesAfter = 0;
  thread.run([&] {
    if (c.first == 'm') fireMsg(1);
    if (c.first == 'C') {
      EXPECT_EQ(fireOp('C'), 0);
    }
    JavaVM* vm = gJavaVM;
    vm->DetachCurrentThread();
    JNIEnv* engineEnv = nullptr;
    if (c.reattaches) {
      ASSERT_EQ(jnicompat::attachCurrentThread(vm, &engineEnv), JNI_OK);
    }
    fireMsg(2);
    fireMsg(3);
    const int before = jvm.threadInfo().detaches;
    if (c.first == 'C') {
      fireOp('c');  // the default build's stop detaches whatever thread it runs on
      fireOp('j');
    }
    bridgeDetachesAfter = jvm.threadInfo().detaches - before;
    if (c.reattaches && jvm.isAttached()) vm->DetachCurrentThread();  // the engine's own
  });
  thread.end();
  EXPECT_EQ(countOf(javaCalls(), "onMsgCallBack"), c.first == 'm' ? 3 : 2);
  if (c.reattaches && !(c.first == 'C' && !sdktest::kAttachOnce)) {
    EXPECT_EQ(bridgeDetachesAfter, 0) << "the engine's attachment is the engine's to detach";
  }
  EXPECT_EQ(logTexts(), Strings{}) << "no thread the bridge attached ended attached";
  expectCleanEnds();
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineOwnAttachTest,
                         ::testing::Values(EngineAttachCase{"UpcallThenDetach", 'm', false},
                                           EngineAttachCase{"UpcallThenReattach", 'm', true},
                                           EngineAttachCase{"CaptureThenDetach", 'C', false},
                                           EngineAttachCase{"CaptureThenReattach", 'C', true}),
                         [](const ::testing::TestParamInfo<EngineAttachCase>& info) {
                           return info.param.name;
                         });

// A thread the bridge cannot record (no memory for its record) is treated
// as one attached for the call: detached after it, in both builds.
TEST_F(EngineThreadsTest, AThreadThatCannotBeRecordedIsDetachedAfterItsCall) {
  if (!fakejni::allocationCountingAvailable()) GTEST_SKIP() << "no allocation counting here";
  EngineThread thread;
  bool attachedAfter = true;
  thread.run([&] {
    fakejni::refuseBridgeAllocationAfter(0);
    fireMsg(1);
    attachedAfter = jvm.isAttached();
  });
  thread.end();
  EXPECT_FALSE(attachedAfter);
  EXPECT_EQ(calls().back(), "DetachCurrentThread()");
  EXPECT_EQ(countOf(javaCalls(), "onMsgCallBack"), 1);
  expectCleanEnds();
}

// Without a thread-exit key (all of the process's keys taken before load),
// both builds follow the default build's rows: an upcall attaches for its one
// call, with null arguments, and the thread functions detach as there. Only
// a capture start's thread is left attached: nothing can detach it at its
// end.
class NoThreadExitKeyTest : public EngineThreadsTest {
 protected:
  void SetUp() override {
    std::vector<pthread_key_t> taken;
    pthread_key_t key;
    while (pthread_key_create(&key, nullptr) == 0) taken.push_back(key);
    defineSdk();
    const jint loaded = load();
    for (pthread_key_t k : taken) pthread_key_delete(k);
    ASSERT_EQ(loaded, JNI_VERSION_1_4);
    ASSERT_EQ(logTexts(),
              Strings{sdktest::expectedLogText(
                  "thread_exit.cpp", sourceLineOf("thread_exit.cpp", "no thread-exit key"),
                  "JNI_OnLoad: no thread-exit key; engine threads left attached stay "
                  "attached")});
    proxy_ = newProxy();
    createInstance(proxy_);
    forget();
  }
};

TEST_F(NoThreadExitKeyTest, BothBuildsFollowTheDefaultRows) {
  EngineThread upcalls;
  upcalls.run([] {
    fireMsg(1);
    fireMsg(2);
  });
  upcalls.end();
  const Strings one = {"GetEnv(JNI_VERSION_1_4)", "AttachCurrentThread(null)",
                       "CallVoidMethod(QVMediaJniProxy#1, onMsgCallBack, 1)", "ExceptionCheck()",
                       "DetachCurrentThread()"};
  Strings two = one;
  two[2] = "CallVoidMethod(QVMediaJniProxy#1, onMsgCallBack, 2)";
  Strings both = one;
  both.insert(both.end(), two.begin(), two.end());
  EXPECT_EQ(calls(), both);

  EngineThread play;
  for (char op : {'P', 'p', 'k'}) {
    bool attachedAfter = true;
    play.run([&] {
      fireOp(op);
      attachedAfter = jvm.isAttached();
    });
    EXPECT_FALSE(attachedAfter) << op;
  }
  play.end();
  EXPECT_EQ(countOf(calls(), "AttachCurrentThread(null)"), 2 + 3);
  EXPECT_EQ(countOf(calls(), "GetEnv"), 2);
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);
  EXPECT_EQ(jvm.violations(), Strings{});
}

}  // namespace
