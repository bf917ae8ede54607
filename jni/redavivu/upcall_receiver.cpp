// The receiver's members, out of line: every upcall takes and drops the
// receiver, and one call each is smaller than the same code in all of them.
#include "upcall_receiver.h"

#include "code_size.h"

#include <new>

namespace upcall {

// A record counts as held only once its count went up from above kDying: a
// record seen at kDying, kFree or kReserved was retired after it was read,
// and the registry is asked again.
Receiver::Use Receiver::use(JNIEnv* env) {
  Record* record = current_.load(std::memory_order_acquire);
  while (record != nullptr) {
    int users = record->users.load(std::memory_order_relaxed);
    while (users > kDying) {
      if (record->users.compare_exchange_weak(users, users + 1, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
        return Use(env, record);
      }
    }
    record = current_.load(std::memory_order_acquire);
  }
  return Use(env, nullptr);
}

void Receiver::drop(JNIEnv* env, Record* record) {
  if (record->users.fetch_sub(1, std::memory_order_acq_rel) != kDying + 1) return;
  if (record->ref != nullptr) env->DeleteGlobalRef(record->ref);
  record->ref = nullptr;
  record->users.store(kFree, std::memory_order_release);
}

// A fixed set of records serves every ordinary run; more are made (and kept)
// only while many engine threads still hold retired receivers.
REDAVIVU_RARE Receiver::Record* Receiver::reserve() {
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

REDAVIVU_RARE void Receiver::publish(Record* reserved, jobject ref) {
  Record* fresh = nullptr;
  if (ref != nullptr) {
    reserved->ref = ref;
    reserved->users.store(kDying + 1, std::memory_order_release);  // the registry's count
    fresh = reserved;
  } else {
    reserved->users.store(kFree, std::memory_order_release);
  }
  current_.exchange(fresh, std::memory_order_acq_rel);
}

REDAVIVU_RARE void Receiver::clear(JNIEnv* env) {
  Record* retired = current_.exchange(nullptr, std::memory_order_acq_rel);
  if (retired == nullptr) {
    env->DeleteGlobalRef(nullptr);
    return;
  }
  drop(env, retired);
}

}  // namespace upcall
