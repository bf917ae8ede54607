// The receiver of the instance upcalls: a global reference to the proxy
// object of the latest qvmedia_createSdkIns, which engine threads use while
// a Java thread may be releasing it.
//
// Lifetime rule: the reference is deleted by its last user, never while an
// upcall holds it. Each reference sits in a record with a count of its
// users: one for the registry while the record is current, one for each
// upcall between use() and the end of its Use. Releasing takes the record
// out of the registry and drops the registry's count; whoever brings the
// count to zero (the releasing thread when no upcall is in flight, else the
// last upcall, on its own thread) deletes the reference. Nobody waits for
// anybody, so a Java handler may release from inside an upcall, and Java
// methods synchronized on both sides cannot deadlock. Records are never
// freed, only reused once idle: an engine thread that read a record a moment
// before it was retired still finds its count there, and a record reused
// meanwhile simply serves the newer receiver.
#ifndef REDAVIVU_UPCALL_RECEIVER_H
#define REDAVIVU_UPCALL_RECEIVER_H

#include <jni.h>

#include <atomic>

namespace upcall {

class Receiver {
 public:
  struct Record;

  // One upcall's hold on the receiver; the reference stays valid until the
  // Use ends. get() is null when no receiver was registered.
  class Use {
   public:
    Use(JNIEnv* env, Record* record) : env_(env), record_(record) {}
    ~Use() {
      if (record_ != nullptr) drop(env_, record_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    jobject get() const;

   private:
    JNIEnv* env_;
    Record* record_;
  };

  constexpr Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Called on any thread with an env, once per upcall.
  Use use(JNIEnv* env);

  // qvmedia_createSdkIns, on its Java thread. reserve() comes before any JNI
  // call: null when no record can be had (out of memory), with nothing
  // changed. publish() then makes `ref` (a new global reference, or null)
  // the receiver. The receiver it replaces is overwritten without being
  // deleted: its registry count is kept.
  static Record* reserve();
  void publish(Record* reserved, jobject ref);

  // qvmedia_releaseSdkIns, on its Java thread: no receiver from now on. Its
  // reference is deleted here when no upcall holds it, else by the last
  // upcall that does. Without a receiver it deletes null, as JNI allows.
  void clear(JNIEnv* env);

  // users: kFree idle, so that records never used are all zero (.bss);
  // kReserved between reserve and publish; kDying while its last user
  // deletes the reference; kDying + n with n users (registry and upcalls).
  static constexpr int kFree = 0;
  static constexpr int kDying = 1;
  static constexpr int kReserved = -1;

  struct Record {
    std::atomic<int> users{kFree};
    jobject ref = nullptr;   // written only while no upcall can hold the record
    Record* next = nullptr;  // links the records made beyond the first ones
  };

 private:
  static void drop(JNIEnv* env, Record* record);

  std::atomic<Record*> current_{nullptr};
};

inline jobject Receiver::Use::get() const { return record_ != nullptr ? record_->ref : nullptr; }

}  // namespace upcall

#endif  // REDAVIVU_UPCALL_RECEIVER_H
