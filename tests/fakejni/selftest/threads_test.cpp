// Attach state per thread, thread-ownership rules, and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "fakejni/fakejni.h"

namespace {

constexpr char kProxy[] = "com/qvsdk/mobile/mediasdk/QVMediaJniProxy";

// Repeated attaches and detaches succeed but are not counted: two attach calls and two detach
// calls on the second thread leave both counters at 1.
TEST(Threads, CreatorIsAttachedOtherThreadsStartDetached) {
  fakejni::FakeJvm fake;
  JavaVM* vm = fake.vm();
  EXPECT_TRUE(fake.isAttached());
  EXPECT_TRUE(fake.threadInfo().java_thread);
  std::thread([&] {
    // Starts as a non-null value so that the check below proves GetEnv itself wrote null for the
    // detached thread.
    void* e = reinterpret_cast<void*>(1);
    EXPECT_FALSE(fake.isAttached());
    EXPECT_EQ(fake.env(), nullptr);
    EXPECT_EQ(vm->GetEnv(&e, JNI_VERSION_1_4), JNI_EDETACHED);
    EXPECT_EQ(e, nullptr);

    JNIEnv* first = nullptr;
    JNIEnv* second = nullptr;
    // A failing ASSERT returns from the lambda only. The thread still ends normally and join still
    // runs.
    ASSERT_EQ(vm->AttachCurrentThread(fakejni::envOut(&first), nullptr), JNI_OK);
    ASSERT_EQ(vm->AttachCurrentThreadAsDaemon(fakejni::envOut(&second), nullptr), JNI_OK);
    EXPECT_EQ(first, second) << "attaching an attached thread yields its env";
    EXPECT_EQ(vm->GetEnv(&e, JNI_VERSION_1_4), JNI_OK);
    EXPECT_EQ(e, first);
    EXPECT_EQ(vm->DetachCurrentThread(), JNI_OK);
    EXPECT_FALSE(fake.isAttached());
    EXPECT_EQ(vm->DetachCurrentThread(), JNI_OK) << "detaching a detached thread does nothing";
  }).join();
  EXPECT_EQ(fake.attachCount(), 1);
  EXPECT_EQ(fake.detachCount(), 1);
  EXPECT_EQ(fake.threadsEndedAttached(), 0);
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST(Threads, AThreadThatEndsAttachedIsRecorded) {
  fakejni::FakeJvm fake;
  JavaVM* vm = fake.vm();
  std::thread([&] {
    JNIEnv* e = nullptr;
    vm->AttachCurrentThread(fakejni::envOut(&e), nullptr);
  }).join();
  EXPECT_EQ(fake.threadsEndedAttached(), 1);
  const std::vector<fakejni::ThreadInfo> threads = fake.threads();
  // The creating thread comes first and the new thread second, so index 1 is T1. The size must be
  // asserted before the list is indexed.
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads[1].label, "T1");
  EXPECT_TRUE(threads[1].ended_attached);
}

TEST(Threads, EnvOnTheWrongThreadOrAfterDetachIsAViolation) {
  fakejni::FakeJvm fake;
  JNIEnv* mainEnv = fake.env();
  JavaVM* vm = fake.vm();
  std::thread([&] {
    mainEnv->GetVersion();  // not attached, and not its env
    JNIEnv* e = nullptr;
    vm->AttachCurrentThread(fakejni::envOut(&e), nullptr);
    mainEnv->GetVersion();  // attached, but still not its env
    vm->DetachCurrentThread();
    e->GetVersion();  // its env, after detaching
  }).join();
  const std::vector<std::string> v = fake.violations();
  // Each GetVersion call yields one violation, since the checks of the env exclude each other. The
  // first call is wrong in two ways, foreign env and detached thread, yet only the foreign env is
  // reported. The second gives the same text as the first, so only entries 0 and 2 are compared.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], "GetVersion: JNIEnv of thread main used on thread T1");
  EXPECT_EQ(v[2], "GetVersion: JNIEnv of thread T1 used after it detached");
}

// The step hook sees every call, the invocation calls included, in order,
// and runs without the lock: it may call into the fake itself.
TEST(Threads, TheStepHookSeesInvocationAndEnvCallsWithoutTheLock) {
  fakejni::FakeJvm fake;
  JavaVM* vm = fake.vm();
  std::vector<std::string> steps;
  fake.onStep([&](const std::string& entry) {
    // A call back into the fake from within the hook. The recorded steps below show that the note
    // does not trigger the hook again, which would otherwise recurse.
    fake.note("(step)");
    steps.push_back(entry);
  });
  std::thread([&] {
    JNIEnv* e = nullptr;
    vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_4);
    vm->AttachCurrentThread(fakejni::envOut(&e), nullptr);
    e->ExceptionCheck();
    vm->DetachCurrentThread();
  }).join();
  // The hook captures steps by reference, and steps is destroyed before fake, so the hook is
  // removed while both are still alive.
  fake.onStep(nullptr);
  EXPECT_EQ(steps, (std::vector<std::string>{"GetEnv(JNI_VERSION_1_4)", "AttachCurrentThread(null)",
                                             "ExceptionCheck()", "DetachCurrentThread()"}));
  // Four JNI calls with one note each make eight entries.
  EXPECT_EQ(fake.journal().size(), 8u);
}

// HotSpot may give a re-attached thread the address of its last env: with
// the option that env is valid again, and only then.
TEST(Threads, AReattachMayGetTheSameEnvAgain) {
  // Without reuse the second attach gives a different env, and using the first one is one
  // violation. With reuse both pointers are equal and the same call is legal.
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse);
    fakejni::FakeJvm fake;
    fake.reuseEnvOnReattach(reuse);
    JavaVM* vm = fake.vm();
    std::thread([&] {
      JNIEnv* first = nullptr;
      JNIEnv* second = nullptr;
      vm->AttachCurrentThread(fakejni::envOut(&first), nullptr);
      vm->DetachCurrentThread();
      vm->AttachCurrentThread(fakejni::envOut(&second), nullptr);
      EXPECT_EQ(first == second, reuse);
      // Must happen while the thread is attached again. After the detach below, the old env would
      // be a violation in both runs.
      first->GetVersion();
      vm->DetachCurrentThread();
    }).join();
    EXPECT_EQ(fake.violations().size(), reuse ? 0u : 1u);
  }
}

// The thread that created the fake counts as a Java thread, so its detach returns JNI_ERR, records
// one violation and leaves it attached. A thread entered through enterJavaThread may leave a local
// reference behind without it being listed as leaked.
TEST(Threads, DetachingAJavaThreadIsRefused) {
  fakejni::FakeJvm fake;
  EXPECT_EQ(fake.vm()->DetachCurrentThread(), JNI_ERR);
  EXPECT_TRUE(fake.isAttached());
  EXPECT_EQ(fake.violations().size(), 1u);
  std::thread([&] {
    JNIEnv* env = fake.enterJavaThread();
    env->NewIntArray(1);
    fake.leaveJavaThread();
  }).join();
  EXPECT_EQ(fake.leakedLocalRefs(), std::vector<std::string>{}) << "Java frames own their refs";
}

// A handler that blocks until another thread calls into JNI proves handlers
// run without the fake's lock (a join waiting for the thread's stop).
TEST(Threads, HandlersRunWithoutTheLock) {
  // The main thread blocks in the join handler until the stop handler has run on another thread.
  // If the fake kept its lock while a handler runs, the stopper could neither attach nor call, and
  // the test would hang instead of failing.
  fakejni::FakeJvm fake;
  std::mutex mu;
  std::condition_variable cv;
  bool stopped = false;
  fake.defineClass(kProxy)
      .method("join", "()V",
              [&](JNIEnv*, jobject, const std::vector<jvalue>&) {
                std::unique_lock<std::mutex> lock(mu);
                // The predicate covers both orders: if stop has already run, stopped is true and
                // the wait returns at once, so no notification can be missed.
                cv.wait(lock, [&] { return stopped; });
                return jvalue{};
              })
      .method("stop", "()V", [&](JNIEnv*, jobject, const std::vector<jvalue>&) {
        std::lock_guard<std::mutex> lock(mu);
        stopped = true;
        cv.notify_all();
        return jvalue{};
      });
  JNIEnv* env = fake.env();
  jclass cls = env->FindClass(kProxy);
  // IDs are looked up once on the main thread and used on both. They are checked against the model
  // and, unlike local references, have no owning thread.
  jmethodID join = env->GetMethodID(cls, "join", "()V");
  jmethodID stop = env->GetMethodID(cls, "stop", "()V");
  // Global, because the stopper thread uses it as well. A local reference of the main thread would
  // be a violation there.
  jobject thread = env->NewGlobalRef(fake.newObject(kProxy));
  JavaVM* vm = fake.vm();
  std::thread stopper([&] {
    JNIEnv* e = nullptr;
    vm->AttachCurrentThread(fakejni::envOut(&e), nullptr);
    e->CallVoidMethod(thread, stop);
    vm->DetachCurrentThread();
  });
  env->CallVoidMethod(thread, join);
  // The join handler can return before the stopper has detached, so the thread must be joined
  // before the violations are read and the captured locals go away.
  stopper.join();
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// Many engine threads doing the upcall discipline at once; run it under TSan.
TEST(Threads, ConcurrentAttachUpcallDetach) {
  // 16 threads with 100 rounds each give 1600 upcalls, and every total below is checked against
  // that product.
  constexpr int kThreads = 16;
  constexpr int kRounds = 100;
  fakejni::FakeJvm fake;
  // Atomic because handlers run without the fake's lock, so several can reach the increment at the
  // same time.
  std::atomic<int> upcalls{0};
  fake.defineClass(kProxy)
      .field("n", "I", 5)
      .method("onCallConfig", "([I[I)V",
              [&](JNIEnv* e, jobject self, const std::vector<jvalue>& a) {
                jint n = e->GetIntField(self, e->GetFieldID(e->GetObjectClass(self), "n", "I"));
                jint first = 0;
                e->GetIntArrayRegion(static_cast<jintArray>(a[0].l), 0, 1, &first);
                // Counts the upcall only if the field still has its default of 5 and the array
                // arrived with its first element, 1. A wrong value therefore shows up as a total
                // below 1600.
                if (n == 5 && first == 1) upcalls.fetch_add(1);
                return jvalue{};
              });
  JNIEnv* env = fake.env();
  jobject receiver = env->NewGlobalRef(fake.newObject(kProxy));
  jmethodID method = env->GetMethodID(env->FindClass(kProxy), "onCallConfig", "([I[I)V");
  JavaVM* vm = fake.vm();

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        JNIEnv* e = nullptr;
        vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_4);
        // Each round ends detached, so GetEnv sets e to null again and the thread attaches anew.
        // That is what makes the attach count equal the number of rounds.
        if (e == nullptr) vm->AttachCurrentThread(fakejni::envOut(&e), nullptr);
        const jint values[] = {1, 2};
        jintArray a = e->NewIntArray(2);
        jintArray b = e->NewIntArray(2);
        e->SetIntArrayRegion(a, 0, 2, values);
        e->SetIntArrayRegion(b, 0, 2, values);
        e->CallVoidMethod(receiver, method, a, b);
        // Both arrays are released before the detach, so they do not appear among the leaked
        // references. What remains per round is the class reference the handler creates.
        e->DeleteLocalRef(a);
        e->DeleteLocalRef(b);
        vm->DetachCurrentThread();
      }
    });
  }
  // The threads use locals of this test by reference and must all end before the counters are
  // read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(upcalls.load(), kThreads * kRounds);
  EXPECT_EQ(fake.attachCount(), kThreads * kRounds);
  EXPECT_EQ(fake.detachCount(), kThreads * kRounds);
  EXPECT_EQ(fake.leakedLocalRefs().size(), static_cast<size_t>(kThreads * kRounds))
      << "the class from GetObjectClass in the handler, one per upcall";
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

}  // namespace
