// fakejni::LockFreeEnv: a JNIEnv for stress tests under ThreadSanitizer.
//
// FakeJvm runs every JNI call under one mutex, and that mutex also orders the
// calling threads for TSan: a missing acquire or release in the code under
// test goes unseen there. The functions of this env take no lock and order
// nothing among their callers beyond what a VM promises. What a reference or
// a field ID stands for is plain memory, written when it is made or deleted
// and read at every use, so TSan reports any use that the code under test
// does not order after the write.
//
// Modelled: one class, with the fields given at construction; its objects,
// int arrays, and up to kMaxGlobalRefs global references at once. A deleted
// global reference is recognised when it is used again, even once its slot
// serves a newer reference. One JNIEnv serves every thread; nothing checks
// which thread calls.
//
// Functions: GetObjectClass, GetFieldID, GetStaticFieldID, Get{Object,Int,
// Long}Field, GetArrayLength, Get/ReleaseIntArrayElements (the array's own
// storage, never a copy), NewGlobalRef, DeleteGlobalRef, ExceptionCheck,
// ExceptionClear. Every other slot traps, as FakeJvm's do.
#ifndef FAKEJNI_LOCK_FREE_ENV_H
#define FAKEJNI_LOCK_FREE_ENV_H

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

namespace fakejni {

class LockFreeEnv {
 public:
  struct Field {
    const char* name;
    const char* signature;
    bool isStatic = false;
  };
  static constexpr int kMaxGlobalRefs = 64;

  explicit LockFreeEnv(const std::vector<Field>& fields);
  ~LockFreeEnv();
  LockFreeEnv(const LockFreeEnv&) = delete;
  LockFreeEnv& operator=(const LockFreeEnv&) = delete;

  JNIEnv* env();

  // Made by the test before its threads start, valid for the env's life.
  // Instance fields start as zero and null.
  jobject newObject();
  jintArray newIntArray(const std::vector<jint>& values);
  void setIntField(jobject object, const char* name, jint value);
  void setLongField(jobject object, const char* name, jlong value);
  void setObjectField(jobject object, const char* name, jobject value);
  // The elements of a test-made array; read after the threads ended.
  std::vector<jint> intArray(jintArray array) const;

  // Each kind of misuse seen, as "<Function>: <what>", with " (<n> times)"
  // when it was seen more than once (the function is the first one's); empty
  // when none was.
  std::vector<std::string> violations() const;
  int liveGlobalRefs() const;
  // GetFieldID and GetStaticFieldID calls, on every thread.
  int fieldLookups() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fakejni

#endif  // FAKEJNI_LOCK_FREE_ENV_H
