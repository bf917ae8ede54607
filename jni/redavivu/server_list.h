// The engine's server records, built from the three parallel Java arrays of
// qvmedia_prepare and qvmedia_update_ms: the ips, and two short[][] of port
// lists. Each port list is copied into native memory for one engine call and
// freed once the engine has returned; nothing outlives the native.
#ifndef REDAVIVU_SERVER_LIST_H
#define REDAVIVU_SERVER_LIST_H

#include <jni.h>
#include <stdint.h>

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

#endif  // REDAVIVU_SERVER_LIST_H
