// LockFreeEnv: what its users rely on it to notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
