// fakejni::LockFreeEnv: a JavaVM and JNIEnv for stress tests under
// ThreadSanitizer.
//
// FakeJvm runs every JNI call under one mutex, and that mutex also orders the
// calling threads for TSan: a missing acquire or release in the code under
// test goes unseen there. The functions of this env take no lock and order
// nothing among their callers beyond what a VM promises. What a reference, a
// field ID or a method ID stands for is plain memory, written when it is made,
// resolved or deleted and read at every use, so TSan reports any use that the
// code under test does not order after the write.
//
// Modelled: the classes given at construction, with their fields and
// methods (a test-declared method does nothing and returns zero); Java thread
// classes (ThreadClass) whose constructor, start(), stop method and join()
// behave as a java.lang.Thread subclass does; java/lang/Thread with
// currentThread() and getId(); objects, int arrays, and up to kMaxGlobalRefs
// global references at once. A deleted global reference is recognised when
// it is used again, even once its slot serves a newer reference.
//
// Two envs: env() serves every thread and checks nothing about the caller;
// the env that vm() hands an attached thread (GetEnv, AttachCurrentThread)
// records a use on a thread that is not attached. A thread's attach state and
// its pending exception live in thread-local memory; a thread that ends still
// attached is recorded once every thread-exit destructor of the first pass
// has run (where a library's own thread-exit detach runs).
//
// A Java thread ends once its stop method was called: join() waits until
// then, and a stop happens before the return of every join it ends (the order
// Thread.join gives). A join of a thread that was never started returns at
// once, as in Java.
//
// Functions: FindClass, GetObjectClass, Get{,Static}FieldID,
// Get{,Static}MethodID, Get{Object,Int,Long}Field, SetLongField,
// GetStaticObjectField, GetArrayLength, Get/ReleaseIntArrayElements (the
// array's own storage, never a copy), NewObject{,V}, CallVoidMethod{,V},
// CallLongMethod{,V}, CallStaticObjectMethod{,V}, NewGlobalRef,
// DeleteGlobalRef, DeleteLocalRef, ExceptionCheck, ExceptionOccurred,
// ExceptionClear; the VM's GetEnv, AttachCurrentThread{,AsDaemon} and
// DetachCurrentThread. Every other env slot traps, as FakeJvm's do.
#ifndef FAKEJNI_LOCK_FREE_ENV_H
#define FAKEJNI_LOCK_FREE_ENV_H

#include <jni.h>

#include <chrono>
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
  struct Method {
    const char* name;
    const char* signature;
    bool isStatic = false;
  };
  struct Class {
    const char* name;  // slash-separated, for FindClass
    std::vector<Field> fields;
    std::vector<Method> methods = {};
  };
  // A subclass of java.lang.Thread: a constructor of `initSignature` ("()V",
  // or "(Z)V", whose flag is kept), start(), `stopName` "()V" and join().
  struct ThreadClass {
    const char* name;
    const char* initSignature;
    const char* stopName;
  };
  // What the env's Java threads of one class went through, on every thread.
  struct ThreadCounts {
    int constructed = 0;
    int constructedWithTrue = 0;  // the "(Z)V" constructor's flag
    int started = 0;
    int stopped = 0;  // stop method calls
    int joined = 0;   // joins of a started thread that returned after its stop
  };
  static constexpr int kMaxGlobalRefs = 64;
  static constexpr int kMaxObjects = 1 << 14;  // over the env's life, test-made ones included

  // One unnamed class with these fields.
  explicit LockFreeEnv(const std::vector<Field>& fields);
  LockFreeEnv(const std::vector<Class>& classes, const std::vector<ThreadClass>& threadClasses);
  ~LockFreeEnv();
  LockFreeEnv(const LockFreeEnv&) = delete;
  LockFreeEnv& operator=(const LockFreeEnv&) = delete;

  JNIEnv* env();
  JavaVM* vm();

  // How long a join waits for its thread's stop before it is recorded as
  // one that would never return (and returns); 30 s unless set. Set before
  // the threads start.
  void setJoinPatience(std::chrono::milliseconds patience);

  // Made by the test before its threads start, valid for the env's life.
  // Instance fields start as zero and null. newObject() is of the first class.
  jobject newObject();
  jobject newObject(const char* className);
  jintArray newIntArray(const std::vector<jint>& values);
  void setIntField(jobject object, const char* name, jint value);
  void setLongField(jobject object, const char* name, jlong value);
  void setObjectField(jobject object, const char* name, jobject value);
  // The elements of a test-made array; read after the threads ended.
  std::vector<jint> intArray(jintArray array) const;

  // Read after the threads ended.
  // Each kind of misuse seen, as "<Function>: <what>", with " (<n> times)"
  // when it was seen more than once (the function is the first one's); empty
  // when none was.
  std::vector<std::string> violations() const;
  int liveGlobalRefs() const;
  // GetFieldID and GetStaticFieldID calls, on every thread.
  int fieldLookups() const;
  ThreadCounts javaThreads(const char* className) const;
  // Calls of a test-declared method.
  int calls(const char* className, const char* methodName) const;
  int attaches() const;  // attachments made, by either attach function
  int threadsEndedAttached() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fakejni

#endif  // FAKEJNI_LOCK_FREE_ENV_H
