// Local and global reference accounting.
#include <gtest/gtest.h>

#include <thread>

#include "fakejni/fakejni.h"

namespace {

// Slash-separated class name, the form FindClass takes. Labels in the expectations below carry
// only its last part and a number, as in QVMediaJniProxy#1.
constexpr char kProxy[] = "com/qvsdk/mobile/mediasdk/QVMediaJniProxy";

class RefsTest : public ::testing::Test {
 protected:
  // The tests look this field up by name and signature. If it were missing, GetFieldID would leave
  // NoSuchFieldError pending, and later calls that forbid a pending exception would add violations
  // of their own and upset the exact counts.
  void SetUp() override { fake.defineClass(kProxy).field("obj", "Ljava/lang/Object;"); }
  fakejni::FakeJvm fake;
  JNIEnv* env = fake.env();
};

// Handles differ while the entity behind them is the same, so the test compares pointers with
// EXPECT_NE and identity with IsSameObject. Two nulls both resolve to no entity and therefore
// count as the same object.
TEST_F(RefsTest, EachReferenceIsItsOwnHandleToTheSameObject) {
  jobject proxy = fake.newObject(kProxy);
  jobject local = env->NewLocalRef(proxy);
  jobject global = env->NewGlobalRef(proxy);
  EXPECT_NE(local, proxy);
  EXPECT_NE(global, local);
  EXPECT_TRUE(env->IsSameObject(global, proxy));
  EXPECT_FALSE(env->IsSameObject(global, fake.newObject(kProxy)));
  EXPECT_TRUE(env->IsSameObject(nullptr, nullptr));
  EXPECT_EQ(fake.liveLocalRefs(), 1u) << "test handles are not counted";
  EXPECT_EQ(fake.globalRefTargets(), std::vector<std::string>{"QVMediaJniProxy#1"});
  EXPECT_EQ(fake.globalRefsTo(proxy), 1u);
  env->DeleteGlobalRef(global);
  env->DeleteLocalRef(local);
  EXPECT_EQ(fake.globalRefCount(), 0u);
  EXPECT_EQ(fake.liveLocalRefs(), 0u);
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(RefsTest, CallsThatReturnReferencesMakeLocalOnes) {
  jobject proxy = fake.newObject(kProxy);
  jclass cls = env->FindClass(kProxy);
  env->GetObjectClass(proxy);
  env->GetObjectField(proxy, env->GetFieldID(cls, "obj", "Ljava/lang/Object;"));  // null: no ref
  env->NewStringUTF("x");
  env->NewByteArray(1);
  env->NewObjectArray(1, cls, nullptr);
  // The five are the two class references, the string, the byte array and the object array.
  // Reading the unset field adds nothing.
  EXPECT_EQ(fake.liveLocalRefs(), 5u);
  EXPECT_EQ(fake.dropLocalRefs(), 5u);
  EXPECT_EQ(fake.totalLiveLocalRefs(), 0u);
}

TEST_F(RefsTest, MisusedReferencesAreViolations) {
  jobject proxy = fake.newObject(kProxy);
  jclass cls = env->FindClass(kProxy);
  jobject global = env->NewGlobalRef(proxy);
  // This first deletion is legal and sets up the next two lines. The second deletion and the
  // lookup through the dead handle are one violation each. The lookup still finds the field,
  // because a deleted handle keeps yielding its entity, so no exception is left pending.
  env->DeleteLocalRef(cls);

  env->DeleteLocalRef(cls);                           // twice
  env->GetFieldID(cls, "obj", "Ljava/lang/Object;");  // deleted
  env->DeleteLocalRef(global);                        // global as local
  env->DeleteGlobalRef(env->NewLocalRef(proxy));      // local as global
  env->DeleteGlobalRef(global);
  env->DeleteGlobalRef(global);  // twice
  int garbage = 0;
  env->DeleteLocalRef(reinterpret_cast<jobject>(&garbage));
  // One each for the two misuses of cls, the two kind mix-ups, the second global deletion and the
  // stray pointer. The calls that fail leave their reference alive, which is why the first
  // DeleteGlobalRef(global) is legal.
  EXPECT_EQ(fake.violations().size(), 6u);
  env->DeleteLocalRef(nullptr);
  env->DeleteGlobalRef(nullptr);
  env->DeleteLocalRef(proxy);  // a caller's argument may be deleted
  EXPECT_EQ(fake.violations().size(), 6u);
}

TEST_F(RefsTest, LocalsOfAnAttachedThreadDieAtDetachAndAreReportedAsLeaked) {
  JavaVM* vm = fake.vm();
  jobject proxy = env->NewGlobalRef(fake.newObject(kProxy));
  jobject leaked = nullptr;
  std::thread([&] {
    JNIEnv* e = nullptr;
    vm->AttachCurrentThread(fakejni::envOut(&e), nullptr);
    e->DeleteLocalRef(e->NewIntArray(1));
    leaked = e->NewIntArray(2);
    e->NewLocalRef(proxy);
    // The live two are the array kept in leaked and the new local reference to proxy. The first
    // array was deleted at once.
    EXPECT_EQ(fake.liveLocalRefs(), 2u);
    vm->DetachCurrentThread();
    EXPECT_EQ(fake.liveLocalRefs(), 0u);
  }).join();
  EXPECT_EQ(fake.leakedLocalRefs(),
            (std::vector<std::string>{"int[]#2 (thread T1)", "QVMediaJniProxy#1 (thread T1)"}));
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
  // The handle is both deleted and owned by another thread, but the check for a deleted handle
  // comes first and excludes the owner check, so exactly one violation is added.
  env->GetArrayLength(static_cast<jarray>(leaked));
  EXPECT_EQ(fake.violations().size(), 1u) << "a dropped reference is dead";
}

TEST_F(RefsTest, LocalReferenceUsedOnAnotherThreadIsAViolation) {
  jclass cls = env->FindClass(kProxy);
  JavaVM* vm = fake.vm();
  std::thread([&] {
    JNIEnv* e = nullptr;
    vm->AttachCurrentThread(fakejni::envOut(&e), nullptr);
    e->GetFieldID(cls, "obj", "Ljava/lang/Object;");
    vm->DetachCurrentThread();
  }).join();
  // ASSERT rather than EXPECT, because the next line indexes element 0 and must not run on an
  // empty list.
  ASSERT_EQ(fake.violations().size(), 1u);
  EXPECT_NE(fake.violations()[0].find("of thread main used on thread T1"), std::string::npos);
}

}  // namespace
