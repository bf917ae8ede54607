// The attach-once build: an engine thread is attached once, at its first
// upcall or thread function, named after its kernel thread ID, and detached
// once, when it ends; the thread functions detach nothing, so they meet the
// upcalls on one thread without a second attach or a detach under either.
// Built against that library only.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "jni_compat.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::kProxyClass;
using Strings = std::vector<std::string>;

static_assert(sdktest::kAttachOnce, "built against the attach-once library only");

class AttachOnceTest : public sdktest::InstanceTest {
 protected:
  // Runs `body` on a fresh native thread, which then ends; returns that
  // thread's journal, its end included, and its kernel thread ID.
  template <typename Body>
  Strings onEndingThread(Body body, long* tid = nullptr) {
    std::thread thread([&] {
      if (tid != nullptr) *tid = static_cast<long>(syscall(SYS_gettid));
      body();
    });
    thread.join();
    return calls();
  }

  // The engine thread of the last onEndingThread.
  fakejni::ThreadInfo lastThread() { return jvm.threads().back(); }

  int countOf(const Strings& journal, const std::string& prefix) {
    return static_cast<int>(fakejni::filterByPrefix(journal, {prefix}).size());
  }
};

TEST_F(AttachOnceTest, ManyUpcallsOnOneThreadAttachItOnceNamedAndItsEndDetachesIt) {
  long tid = 0;
  const Strings journal = onEndingThread(
      [] {
        for (int i = 0; i < 5; ++i) qvsub_fire_msg(i, QVSUB_CALLER_THREAD);
      },
      &tid);
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[1], "AttachCurrentThread({JNI_VERSION_1_6, \"qvsdk-engine-<tid>\", null})");
  const Strings raw = jvm.journalMatching({"AttachCurrentThread"});
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_NE(raw[0].find("\"qvsdk-engine-" + std::to_string(tid) + "\""), std::string::npos)
      << raw[0];
  EXPECT_EQ(countOf(journal, "CallVoidMethod"), 5);
  // Every upcall confirms the kept env with GetEnv, and so does the thread's
  // end; each upcall checks once after its call, and the look at the Java
  // thread, when the thread is kept and at its end, twice.
  EXPECT_EQ(countOf(journal, "GetEnv"), 5 + 1);
  EXPECT_EQ(countOf(journal, "ExceptionCheck"), 5 + 1 + 2 * 2);
  EXPECT_EQ(countOf(journal, "DetachCurrentThread"), 1);
  EXPECT_EQ(journal.back(), "DetachCurrentThread()");
  const fakejni::ThreadInfo t = lastThread();
  EXPECT_EQ(t.attaches, 1);
  EXPECT_EQ(t.detaches, 1);
  EXPECT_FALSE(t.ended_attached);
  EXPECT_TRUE(sdktest::logLines().empty()) << "an ordinary end is no warning";
  EXPECT_EQ(jvm.violations(), Strings{});
}

// Start, stop and join on a thread between upcalls: the first of them
// attaches, none detaches, and the thread's end detaches it once.
TEST_F(AttachOnceTest, TheThreadFunctionsMeetUpcallsOnOneThreadWithoutASecondAttachOrADetach) {
  for (const char* ops : {"Ccj", "Ppk"}) {
    SCOPED_TRACE(ops);
    jvm.clearJournal();
    clearJavaCalls();
    const Strings journal = onEndingThread([ops] {
      for (const char* op = ops; *op != '\0'; ++op) {
        qvsub_fire_msg(1, QVSUB_CALLER_THREAD);
        const char one[] = {*op, '\0'};
        qvsub_fire_thread_sequence(one, QVSUB_CALLER_THREAD, nullptr);
      }
      qvsub_fire_msg(2, QVSUB_CALLER_THREAD);
    });
    EXPECT_EQ(countOf(journal, "AttachCurrentThread"), 1);
    EXPECT_EQ(countOf(journal, "DetachCurrentThread"), 1);
    EXPECT_EQ(journal.back(), "DetachCurrentThread()");
    EXPECT_EQ(countOf(javaCalls(), "onMsgCallBack"), 4);
    EXPECT_EQ(javaCalls().size(), 4u + 4u);  // and <init>, start, stop, join
    EXPECT_EQ(lastThread().attaches, 1);
    EXPECT_FALSE(lastThread().ended_attached);
  }
  EXPECT_TRUE(sdktest::logLines().empty());
  EXPECT_EQ(jvm.violations(), Strings{});
}

// A capture start whose thread ends without stop and join: mended at its
// end as in the default build, with the warning.
TEST_F(AttachOnceTest, ACaptureStartsThreadEndingWithoutStopAndJoinStopsItsCapture) {
  onEndingThread([] { qvsub_fire_thread_sequence("C", QVSUB_CALLER_THREAD, nullptr); });
  EXPECT_EQ(javaCalls(), (Strings{"AudioRecordThread.<init>()", "AudioRecordThread.start()",
                                  "AudioRecordThread.stopRecord()"}));
  EXPECT_FALSE(lastThread().ended_attached);
  const std::vector<sdktest::LogLine> lines = sdktest::logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, 5);
  EXPECT_NE(lines[0].text.find("AudioCaptureUnitJni::StartCaptureThread"), std::string::npos);
  clearJavaCalls();
  onEndingThread([] { qvsub_fire_thread_sequence("Ccj", QVSUB_CALLER_THREAD, nullptr); });
  EXPECT_EQ(javaCalls().size(), 4u) << "a later start succeeds";
}

// A thread the app attached is used as it is: neither the upcalls nor the
// thread functions detach it, and nothing is left for its end.
TEST_F(AttachOnceTest, AThreadTheAppAttachedIsNeverDetached) {
  fakejni::ThreadInfo before;
  fakejni::ThreadInfo after;
  onEndingThread([&] {
    JNIEnv* appEnv = nullptr;
    ASSERT_EQ(jnicompat::attachCurrentThread(jvm.vm(), &appEnv), JNI_OK);
    before = jvm.threadInfo();
    qvsub_fire_msg(3, QVSUB_CALLER_THREAD);
    qvsub_fire_thread_sequence("CcjPpk", QVSUB_CALLER_THREAD, nullptr);
    qvsub_fire_msg(4, QVSUB_CALLER_THREAD);
    after = jvm.threadInfo();
    jvm.vm()->DetachCurrentThread();
  });
  EXPECT_TRUE(after.attached);
  EXPECT_EQ(after.attaches, before.attaches);
  EXPECT_EQ(after.detaches, before.detaches);
  EXPECT_EQ(lastThread().detaches, 1);  // the app's own
  EXPECT_EQ(countOf(calls(), "AttachCurrentThread"), 1);
  EXPECT_EQ(countOf(calls(), "GetEnv"), 8);  // two upcalls, six thread functions: no end
  EXPECT_EQ(jvm.violations(), Strings{});
}

// The exception of one upcall is cleared before the next upcall's call on
// the same thread, which must not run with it pending.
TEST_F(AttachOnceTest, AnExceptionIsClearedAfterEachUpcallOnABridgeThread) {
  int thrown = 0;
  jvm.defineClass(kProxyClass)
      .method("onMsgCallBack", "(I)V", [&](JNIEnv*, jobject, const std::vector<jvalue>&) {
        if (thrown++ == 0) jvm.throwJava("java/lang/IllegalStateException", "first only");
        return jvalue{};
      });
  onEndingThread([] {
    qvsub_fire_msg(1, QVSUB_CALLER_THREAD);
    qvsub_fire_msg(2, QVSUB_CALLER_THREAD);
  });
  EXPECT_EQ(thrown, 2);
  EXPECT_EQ(jvm.violations(), Strings{});
  EXPECT_EQ(jvm.exceptionsAtDetach(), Strings{});
  const std::vector<sdktest::LogLine> lines = sdktest::logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("mediaMsgCallBack: upcall threw java.lang.IllegalStateException"),
            std::string::npos)
      << lines[0].text;
}

}  // namespace
