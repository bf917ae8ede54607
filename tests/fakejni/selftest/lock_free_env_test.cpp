// LockFreeEnv: what its users rely on it to notice.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakejni/fakejni.h"
#include "fakejni/lock_free_env.h"

namespace {

using fakejni::LockFreeEnv;

const std::vector<LockFreeEnv::Field> kFields = {{"handle", "J"}, {"values", "[I"}};

TEST(LockFreeEnvTest, ADeletedReferenceIsRecognisedEvenOnceItsSlotServesANewerOne) {
  LockFreeEnv java(kFields);
  JNIEnv* env = java.env();
  jobject object = java.newObject();
  java.setLongField(object, "handle", 7);
  const jfieldID handle = env->GetFieldID(env->GetObjectClass(object), "handle", "J");

  jobject first = env->NewGlobalRef(object);
  env->DeleteGlobalRef(first);
  jobject second = env->NewGlobalRef(object);  // the same slot, a newer generation
  EXPECT_NE(second, first);
  EXPECT_EQ(env->GetLongField(second, handle), 7);
  EXPECT_EQ(java.violations(), std::vector<std::string>{});

  EXPECT_EQ(env->GetLongField(first, handle), 0);
  env->DeleteGlobalRef(first);
  EXPECT_EQ(java.liveGlobalRefs(), 1);
  env->DeleteGlobalRef(second);
  EXPECT_EQ(java.liveGlobalRefs(), 0);
  EXPECT_EQ(java.violations(),
            std::vector<std::string>{"GetLongField: a deleted global reference (2 times)"});
}

TEST(LockFreeEnvTest, AMissingFieldLeavesItsErrorPendingAndIsReported) {
  LockFreeEnv java(kFields);
  JNIEnv* env = java.env();
  jclass cls = env->GetObjectClass(java.newObject());
  EXPECT_EQ(env->GetFieldID(cls, "values", "[J"), nullptr);
  EXPECT_TRUE(env->ExceptionCheck());
  env->ExceptionClear();
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_NE(env->GetFieldID(cls, "values", "[I"), nullptr);
  EXPECT_EQ(java.fieldLookups(), 2);
  EXPECT_EQ(java.violations(),
            std::vector<std::string>{"GetFieldID: no such field (NoSuchFieldError left pending)"});
}

// --- The VM and the Java threads ---------------------------------------------

constexpr char kWorker[] = "app/Worker";
const std::vector<LockFreeEnv::ThreadClass> kThreadClasses = {{kWorker, "(Z)V", "finish"}};

JNIEnv* attach(JavaVM* vm) {
  JNIEnv* env = nullptr;
  EXPECT_EQ(vm->AttachCurrentThread(fakejni::envOut(&env), nullptr), JNI_OK);
  return env;
}

JNIEnv* envOf(JavaVM* vm) {
  void* env = nullptr;
  return vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK ? static_cast<JNIEnv*>(env) : nullptr;
}

// A thread-exit destructor that detaches, as a library's own does: its
// thread does not count as ended attached, one without it does.
pthread_key_t gDetachingKey;
JavaVM* gDetachingVm = nullptr;
void detachAtExit(void*) { gDetachingVm->DetachCurrentThread(); }

TEST(LockFreeEnvTest, AThreadEndsAttachedOnlyIfNoExitDestructorDetachedIt) {
  LockFreeEnv java({}, {});
  JavaVM* vm = java.vm();
  gDetachingVm = vm;
  ASSERT_EQ(pthread_key_create(&gDetachingKey, detachAtExit), 0);
  std::thread([&] {
    attach(vm);
    pthread_setspecific(gDetachingKey, &gDetachingKey);
  }).join();
  EXPECT_EQ(java.threadsEndedAttached(), 0);
  std::thread([&] { attach(vm); }).join();
  EXPECT_EQ(java.threadsEndedAttached(), 1);
  EXPECT_EQ(java.attaches(), 2);
  EXPECT_EQ(java.violations(),
            std::vector<std::string>{"thread end: a thread that ended attached"});
  pthread_key_delete(gDetachingKey);
}

TEST(LockFreeEnvTest, GetEnvFollowsTheCallingThreadsAttachAndMisuseIsRecorded) {
  LockFreeEnv java({}, kThreadClasses);
  JavaVM* vm = java.vm();
  EXPECT_EQ(envOf(vm), nullptr);
  JNIEnv* env = attach(vm);
  EXPECT_EQ(envOf(vm), env);
  EXPECT_EQ(env->FindClass("app/Missing"), nullptr);  // NoClassDefFoundError pending
  EXPECT_NE(env->FindClass(kWorker), nullptr);
  env->ExceptionClear();
  EXPECT_EQ(env->FindClass("app/Missing"), nullptr);
  EXPECT_EQ(vm->DetachCurrentThread(), JNI_OK);
  EXPECT_EQ(envOf(vm), nullptr);
  EXPECT_NE(env->FindClass(kWorker), nullptr);
  EXPECT_EQ(vm->DetachCurrentThread(), JNI_OK);
  EXPECT_EQ(java.violations(),
            (std::vector<std::string>{"FindClass: a JNI call with an exception pending",
                                      "FindClass: an env used on a thread that is not attached",
                                      "DetachCurrentThread: a detach with an exception pending",
                                      "DetachCurrentThread: a detach of a thread that is not "
                                      "attached"}));
}

TEST(LockFreeEnvTest, CurrentThreadIsOneObjectPerAttachment) {
  LockFreeEnv java({}, {});
  JavaVM* vm = java.vm();
  JNIEnv* env = attach(vm);
  jclass thread = env->FindClass("java/lang/Thread");
  jmethodID current = env->GetStaticMethodID(thread, "currentThread", "()Ljava/lang/Thread;");
  jmethodID getId = env->GetMethodID(thread, "getId", "()J");
  jobject first = env->CallStaticObjectMethod(thread, current);
  EXPECT_EQ(env->CallStaticObjectMethod(thread, current), first);
  const jlong id = env->CallLongMethod(first, getId);
  vm->DetachCurrentThread();
  env = attach(vm);
  jobject second = env->CallStaticObjectMethod(thread, current);
  EXPECT_NE(second, first);
  EXPECT_NE(env->CallLongMethod(second, getId), id);
  vm->DetachCurrentThread();
  EXPECT_EQ(java.violations(), std::vector<std::string>{});
}

struct Worker {
  jclass cls;
  jmethodID init, start, finish, join;
};

Worker bindWorker(JNIEnv* env) {
  jclass cls = env->FindClass(kWorker);
  return {cls, env->GetMethodID(cls, "<init>", "(Z)V"), env->GetMethodID(cls, "start", "()V"),
          env->GetMethodID(cls, "finish", "()V"), env->GetMethodID(cls, "join", "()V")};
}

// join() blocks until another thread's stop, and returns ordered after it:
// TSan sees no race on what the stopping thread wrote before its stop.
TEST(LockFreeEnvTest, JoinWaitsForTheStopAndIsOrderedAfterIt) {
  LockFreeEnv java({}, kThreadClasses);
  JNIEnv* env = java.env();
  const Worker worker = bindWorker(env);
  jobject thread = env->NewGlobalRef(env->NewObject(worker.cls, worker.init, JNI_TRUE));
  env->CallVoidMethod(thread, worker.start);
  std::atomic<bool> joining{false};
  int written = 0;  // plain: ordered only by the stop and the join
  std::thread joiner([&] {
    joining.store(true, std::memory_order_relaxed);
    env->CallVoidMethod(thread, worker.join);
    EXPECT_EQ(written, 1);
  });
  while (!joining.load(std::memory_order_relaxed)) std::this_thread::yield();
  written = 1;
  env->CallVoidMethod(thread, worker.finish);
  joiner.join();
  env->DeleteGlobalRef(thread);
  const LockFreeEnv::ThreadCounts counts = java.javaThreads(kWorker);
  EXPECT_EQ(counts.constructed, 1);
  EXPECT_EQ(counts.constructedWithTrue, 1);
  EXPECT_EQ(counts.started, 1);
  EXPECT_EQ(counts.stopped, 1);
  EXPECT_EQ(counts.joined, 1);
  EXPECT_EQ(java.violations(), std::vector<std::string>{});
}

TEST(LockFreeEnvTest, AJoinNoStopEndsAndASecondStartAreRecorded) {
  LockFreeEnv java({}, kThreadClasses);
  java.setJoinPatience(std::chrono::milliseconds(0));
  JNIEnv* env = java.env();
  const Worker worker = bindWorker(env);
  jobject unstarted = env->NewObject(worker.cls, worker.init, JNI_FALSE);
  env->CallVoidMethod(unstarted, worker.join);  // returns at once, as in Java
  jobject thread = env->NewObject(worker.cls, worker.init, JNI_FALSE);
  env->CallVoidMethod(thread, worker.start);
  env->CallVoidMethod(thread, worker.start);
  env->CallVoidMethod(thread, worker.join);
  EXPECT_EQ(java.javaThreads(kWorker).constructedWithTrue, 0);
  EXPECT_EQ(java.javaThreads(kWorker).joined, 0);
  EXPECT_EQ(java.violations(),
            (std::vector<std::string>{
                "CallVoidMethod: start() of a Java thread started before "
                "(IllegalThreadStateException)",
                "CallVoidMethod: join() of a Java thread that no stop ends (it would never "
                "return)"}));
}

}  // namespace
