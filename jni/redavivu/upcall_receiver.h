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
#include <new>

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

  // users: > 0 in use (registry and upcalls); kDying while its last user
  // deletes the reference; kFree idle; kReserved between reserve and publish.
  static constexpr int kDying = 0;
  static constexpr int kFree = -1;
  static constexpr int kReserved = -2;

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

// A record counts as held only once its count went up from a positive value:
// a record seen at kDying, kFree or kReserved was retired after it was read,
// and the registry is asked again.
inline Receiver::Use Receiver::use(JNIEnv* env) {
  Record* record = current_.load(std::memory_order_acquire);
  while (record != nullptr) {
    int users = record->users.load(std::memory_order_relaxed);
    while (users > 0) {
      if (record->users.compare_exchange_weak(users, users + 1, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
        return Use(env, record);
      }
    }
    record = current_.load(std::memory_order_acquire);
  }
  return Use(env, nullptr);
}

inline void Receiver::drop(JNIEnv* env, Record* record) {
  if (record->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (record->ref != nullptr) env->DeleteGlobalRef(record->ref);
  record->ref = nullptr;
  record->users.store(kFree, std::memory_order_release);
}

// A fixed set of records serves every ordinary run; more are made (and kept)
// only while many engine threads still hold retired receivers.
inline Receiver::Record* Receiver::reserve() {
  constexpr int kFixedRecords = 32;
  static Record fixed[kFixedRecords];
  static std::atomic<Record*> extra{nullptr};
  auto claim = [](Record& record) {
    int idle = kFree;
    return record.users.compare_exchange_strong(idle, kReserved, std::memory_order_acquire,
                                                std::memory_order_relaxed);
  };
  for (Record& record : fixed) {
    if (claim(record)) return &record;
  }
  for (Record* record = extra.load(std::memory_order_acquire); record != nullptr;
       record = record->next) {
    if (claim(*record)) return record;
  }
  Record* made = new (std::nothrow) Record;
  if (made == nullptr) return nullptr;
  made->users.store(kReserved, std::memory_order_relaxed);
  made->next = extra.load(std::memory_order_relaxed);
  while (!extra.compare_exchange_weak(made->next, made, std::memory_order_release,
                                      std::memory_order_relaxed)) {
  }
  return made;
}

inline void Receiver::publish(Record* reserved, jobject ref) {
  Record* fresh = nullptr;
  if (ref != nullptr) {
    reserved->ref = ref;
    reserved->users.store(1, std::memory_order_release);  // the registry's count
    fresh = reserved;
  } else {
    reserved->users.store(kFree, std::memory_order_release);
  }
  current_.exchange(fresh, std::memory_order_acq_rel);
}

inline void Receiver::clear(JNIEnv* env) {
  Record* retired = current_.exchange(nullptr, std::memory_order_acq_rel);
  if (retired == nullptr) {
    env->DeleteGlobalRef(nullptr);
    return;
  }
  drop(env, retired);
}

}  // namespace upcall

#endif  // REDAVIVU_UPCALL_RECEIVER_H
