// The engine's server records, built from the three parallel Java arrays of
// qvmedia_prepare and qvmedia_update_ms: the ips, and two short[][] of port
// lists. Each port list is copied into native memory for one engine call and
// freed once the engine has returned; nothing outlives the native.
#ifndef REDAVIVU_SERVER_LIST_H
#define REDAVIVU_SERVER_LIST_H

#include <jni.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include "code_size.h"
#include "jni_scoped.h"
#include "qv_log.h"
#include "qvmediasdk.h"

// The records of one engine call, with native copies of every port list;
// the copies are freed as soon as the engine has returned.
class ServerList {
 public:
  ServerList() = default;
  ~ServerList() {
    freePorts();
    if (records_ != stackRecords_) delete[] records_;
  }
  ServerList(const ServerList&) = delete;
  ServerList& operator=(const ServerList&) = delete;

  // Fills count records from ips and the two short[][] (the A lists fill the
  // second pair of fields, the B lists the first). False, with one error
  // line, when the Java arrays break the list's shape or memory runs out.
  bool build(JNIEnv* env, const char* native, const jint* ips, jsize count, jobjectArray portListsA,
             jobjectArray portListsB);
  void freePorts();

  QVMEDIASDK_SERVER_ADDR* records() { return records_; }
  int count() const { return built_; }

 private:
  // Lists up to this many servers keep their records in the native's frame.
  static constexpr jsize kStackServers = 32;

  bool reserve(jsize count);
  static bool copyPortList(JNIEnv* env, const char* native, jobjectArray lists, jsize i,
                           unsigned short** ports, int32_t* portCount);

  QVMEDIASDK_SERVER_ADDR stackRecords_[kStackServers];
  QVMEDIASDK_SERVER_ADDR* records_ = stackRecords_;
  jsize built_ = 0;
};

// Copies element i of a short[][] into a new array. The short[]'s elements
// are held only while they are copied, and its local reference is gone
// before return.
REDAVIVU_RARE inline bool ServerList::copyPortList(JNIEnv* env, const char* native,
                                                   jobjectArray lists, jsize i,
                                                   unsigned short** ports, int32_t* portCount) {
  const int index = static_cast<int>(i);
  jniscoped::LocalRef<jshortArray> list(
      env, static_cast<jshortArray>(env->GetObjectArrayElement(lists, i)));
  if (!list.ok()) {
    QV_LOGE("%s: port list %d is null", native, index);
    return false;
  }
  jniscoped::ShortArrayElements elements(env, list.get());
  if (QV_LOGE_IF_FAILED(env, elements, "%s: port list %d unavailable", native, index)) return false;
  const jsize length = env->GetArrayLength(list.get());
  unsigned short* copy = new (std::nothrow) unsigned short[length];
  if (copy != nullptr) memcpy(copy, elements.get(), sizeof(unsigned short) * length);
  if (copy == nullptr) {
    QV_LOGE("%s: no memory for port list %d", native, index);
    return false;
  }
  *ports = copy;
  *portCount = length;
  return true;
}

inline bool ServerList::reserve(jsize count) {
  if (count <= kStackServers) return true;
  records_ = new (std::nothrow) QVMEDIASDK_SERVER_ADDR[count];
  if (records_ != nullptr) return true;
  records_ = stackRecords_;
  return false;
}

REDAVIVU_RARE inline bool ServerList::build(JNIEnv* env, const char* native, const jint* ips,
                                            jsize count, jobjectArray portListsA,
                                            jobjectArray portListsB) {
  if (count == 0) return true;
  if (portListsA == nullptr || portListsB == nullptr) {
    QV_LOGE("%s: port lists missing", native);
    return false;
  }
  if (env->GetArrayLength(portListsA) < count || env->GetArrayLength(portListsB) < count) {
    QV_LOGE("%s: fewer port lists than the %d servers", native, static_cast<int>(count));
    return false;
  }
  if (!reserve(count)) {
    QV_LOGE("%s: no memory for %d servers", native, static_cast<int>(count));
    return false;
  }
  for (jsize i = 0; i < count; ++i) {
    QVMEDIASDK_SERVER_ADDR& record = records_[i];
    record.ip = ips[i];
    record.portsA = nullptr;
    record.portsB = nullptr;
    built_ = i + 1;  // freePorts() now covers this record
    if (!copyPortList(env, native, portListsA, i, &record.portsA, &record.portCountA) ||
        !copyPortList(env, native, portListsB, i, &record.portsB, &record.portCountB)) {
      return false;
    }
  }
  return true;
}

inline void ServerList::freePorts() {
  for (jsize i = 0; i < built_; ++i) {
    delete[] records_[i].portsA;
    delete[] records_[i].portsB;
    records_[i].portsA = nullptr;
    records_[i].portsB = nullptr;
  }
}

#endif  // REDAVIVU_SERVER_LIST_H
