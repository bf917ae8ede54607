// ServerList's bodies (server_list.h): run once per prepare or update_ms.
#include "server_list.h"

#include <string.h>

#include <new>

#include "code_size.h"
#include "jni_scoped.h"
#include "qv_log.h"

// Copies element i of a short[][] into a new array. The short[]'s elements
// are held only while they are copied, and its local reference is gone
// before return.
REDAVIVU_RARE bool ServerList::copyPortList(JNIEnv* env, const char* native, jobjectArray lists,
                                            jsize i, unsigned short** ports, int32_t* portCount) {
  const int index = static_cast<int>(i);
  jniscoped::LocalRef<jshortArray> list(
      env, static_cast<jshortArray>(env->GetObjectArrayElement(lists, i)));
  if (!list.ok()) {
    QV_LOGE("%s: port list %d is null", native, index);
    return false;
  }
  jniscoped::ShortArrayElements elements(env, list.get());
  if (QV_LOGE_IF_EMPTY(env, elements, "%s: port list %d unavailable", native, index)) return false;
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

bool ServerList::reserve(jsize count) {
  if (count <= kStackServers) return true;
  records_ = new (std::nothrow) QVMEDIASDK_SERVER_ADDR[count];
  if (records_ != nullptr) return true;
  records_ = stackRecords_;
  return false;
}

REDAVIVU_RARE bool ServerList::build(JNIEnv* env, const char* native, const jint* ips, jsize count,
                                     jobjectArray portListsA, jobjectArray portListsB) {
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

void ServerList::freePorts() {
  for (jsize i = 0; i < built_; ++i) {
    delete[] records_[i].portsA;
    delete[] records_[i].portsB;
    records_[i].portsA = nullptr;
    records_[i].portsB = nullptr;
  }
}
