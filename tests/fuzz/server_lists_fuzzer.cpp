// qvmedia_prepare and qvmedia_update_ms with server lists of any length
// (beyond the records kept in the native's frame too), port-list arrays that
// are null, short, or hold null elements, null ips or byte blocks, elements
// the VM cannot provide, and objects without an instance. On every input:
//  - without an instance, nothing but the handle is read;
//  - when the Java input keeps the natives' contract, the engine is called
//    once and its records equal the Java input field by field (the first
//    Java list in the second pair of fields, ports bit for bit);
//  - otherwise the engine is not called and exactly one error line is
//    written, with no exception left pending;
//  - always: no pinned elements, no local references left, no JNI misuse,
//    and every port copy freed (LeakSanitizer checks each input).
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "fakejni/fakejni.h"
#include "fuzz_support.h"
#include "qvmediasdk.h"
#include "qvsub/engine_control.h"

namespace {

constexpr int kMaxServers = 80;
constexpr int kMaxPorts = 24;

// One short[][] as Java would pass it.
struct PortLists {
  bool isNull = false;
  std::vector<bool> nullElement;
  std::vector<std::vector<jshort>> ports;
};

// Which array the VM refuses to provide the elements of.
enum class Unavailable { kNone, kBlock, kIps, kPortListA, kPortListB };

struct Input {
  bool prepare = true;
  bool instance = true;
  bool blockNull = false;
  std::vector<jbyte> block;
  bool ipsNull = false;
  std::vector<jint> ips;
  PortLists a, b;
  Unavailable unavailable = Unavailable::kNone;
  size_t unavailableIndex = 0;
};

// Usually as long as ips, sometimes a few elements shorter or longer.
PortLists portListsFrom(FuzzedDataProvider& input, size_t servers) {
  PortLists lists;
  const int shape = input.ConsumeIntegralInRange(0, 15);
  lists.isNull = shape == 0;
  size_t length = servers;
  if (shape == 1) length = servers - std::min<size_t>(servers, input.ConsumeIntegralInRange(1, 3));
  if (shape == 2) length = servers + input.ConsumeIntegralInRange<size_t>(1, 3);
  for (size_t i = 0; i < length; ++i) {
    lists.nullElement.push_back(input.ConsumeIntegralInRange(0, 63) == 0);
    std::vector<jshort> ports(input.ConsumeIntegralInRange<size_t>(0, kMaxPorts));
    for (jshort& port : ports) port = input.ConsumeIntegral<jshort>();
    lists.ports.push_back(ports);
  }
  return lists;
}

Input inputFrom(FuzzedDataProvider& input) {
  Input in;
  in.prepare = input.ConsumeBool();
  in.instance = input.ConsumeIntegralInRange(0, 15) != 0;
  in.blockNull = input.ConsumeIntegralInRange(0, 31) == 0;
  in.block = input.ConsumeBytes<jbyte>(input.ConsumeIntegralInRange<size_t>(0, 16));
  in.ipsNull = input.ConsumeIntegralInRange(0, 31) == 0;
  in.ips.resize(input.ConsumeIntegralInRange<size_t>(0, kMaxServers));
  for (jint& ip : in.ips) ip = input.ConsumeIntegral<jint>();
  in.a = portListsFrom(input, in.ips.size());
  in.b = portListsFrom(input, in.ips.size());
  const int unavailable = input.ConsumeIntegralInRange(0, 40);
  if (unavailable < 4) in.unavailable = static_cast<Unavailable>(unavailable + 1);
  in.unavailableIndex = input.ConsumeIntegralInRange<size_t>(0, kMaxServers);
  return in;
}

struct JavaArrays {
  jbyteArray block = nullptr;
  jintArray ips = nullptr;
  jobjectArray a = nullptr;
  jobjectArray b = nullptr;
};

jobjectArray makePortLists(fakejni::FakeJvm& jvm, const PortLists& lists) {
  if (lists.isNull) return nullptr;
  std::vector<jobject> elements;
  for (size_t i = 0; i < lists.ports.size(); ++i) {
    elements.push_back(lists.nullElement[i] ? nullptr : jvm.newShortArray(lists.ports[i]));
  }
  return jvm.newObjectArray("[S", elements);
}

// Makes the VM refuse the elements of the chosen array, if it exists.
void makeUnavailable(fakejni::FakeJvm& jvm, const Input& in, const JavaArrays& arrays) {
  jobject target = nullptr;
  const char* call = "GetShortArrayElements";
  switch (in.unavailable) {
    case Unavailable::kNone:
      return;
    case Unavailable::kBlock:
      target = arrays.block;
      call = "GetByteArrayElements";
      break;
    case Unavailable::kIps:
      target = arrays.ips;
      call = "GetIntArrayElements";
      break;
    case Unavailable::kPortListA:
    case Unavailable::kPortListB: {
      jobjectArray lists = in.unavailable == Unavailable::kPortListA ? arrays.a : arrays.b;
      if (lists == nullptr) return;
      const std::vector<jobject> elements = jvm.objectArray(lists);
      if (in.unavailableIndex < elements.size()) target = elements[in.unavailableIndex];
      break;
    }
  }
  if (target != nullptr) jvm.inject(fakejni::Fault(call, jvm.label(target)));
}

bool unavailable(const Input& in, Unavailable which, size_t index = 0) {
  return in.unavailable == which && (which == Unavailable::kBlock || which == Unavailable::kIps ||
                                     in.unavailableIndex == index);
}

bool listUsable(const PortLists& lists, const Input& in, Unavailable which, size_t i) {
  return !lists.nullElement[i] && !unavailable(in, which, i);
}

// The natives' contract with the Java side, checked as the code reads the
// arrays: anything it cannot use makes it refuse the whole call.
bool keepsContract(const Input& in) {
  if (in.prepare && (in.blockNull || in.ipsNull)) return false;
  if (in.ipsNull) return false;
  if (in.prepare && unavailable(in, Unavailable::kBlock)) return false;
  if (unavailable(in, Unavailable::kIps)) return false;
  const size_t count = in.ips.size();
  if (count == 0) return true;
  if (in.a.isNull || in.b.isNull) return false;
  if (in.a.ports.size() < count || in.b.ports.size() < count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!listUsable(in.a, in, Unavailable::kPortListA, i)) return false;
    if (!listUsable(in.b, in, Unavailable::kPortListB, i)) return false;
  }
  return true;
}

std::vector<unsigned short> bits(const std::vector<jshort>& ports) {
  return std::vector<unsigned short>(ports.begin(), ports.end());
}

void checkRecords(const Input& in, int which) {
  const int count = static_cast<int>(in.ips.size());
  FUZZ_CHECK(qvsub_server_count(which) == count, std::to_string(qvsub_server_count(which)));
  for (int i = 0; i < count; ++i) {
    int32_t ip = 0, countB = -1, countA = -1;
    std::vector<unsigned short> portsB(kMaxPorts), portsA(kMaxPorts);
    FUZZ_CHECK(qvsub_server_get(which, i, &ip, &countB, portsB.data(), kMaxPorts, &countA,
                                portsA.data(), kMaxPorts) == 0,
               "record " + std::to_string(i));
    portsB.resize(static_cast<size_t>(countB));
    portsA.resize(static_cast<size_t>(countA));
    FUZZ_CHECK(ip == in.ips[static_cast<size_t>(i)], "ip of record " + std::to_string(i));
    FUZZ_CHECK(portsB == bits(in.b.ports[static_cast<size_t>(i)]),
               "B ports of record " + std::to_string(i));
    FUZZ_CHECK(portsA == bits(in.a.ports[static_cast<size_t>(i)]),
               "A ports of record " + std::to_string(i));
  }
}

void callNative(JNIEnv* env, jobject proxy, const Input& in, const JavaArrays& arrays) {
  if (in.prepare) {
    Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1prepare(
        env, proxy, 1, 2, 3, arrays.block, 4, 5, 6, arrays.ips, arrays.a, arrays.b);
  } else {
    Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1update_1ms(env, proxy, arrays.ips,
                                                                       arrays.a, arrays.b);
  }
}

// The engine instance the proxy objects of all inputs name in their handle
// field. It is made anew after each full reset of the substitute, which
// keeps every instance it made until then.
QVMEDIASDK_HANDLE engineInstance() {
  static QVMEDIASDK_HANDLE handle = nullptr;
  if (qvsub_live_instances() == 0) qvmediasdk_createSdkIns(&handle);
  return handle;
}

// The substitute keeps the records of the last list until it is reset; an
// empty list in their place frees them within the input.
void forgetRecords(QVMEDIASDK_HANDLE handle) {
  qvmediasdk_prepare(handle, 0, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0);
  qvmediasdk_update_ms(handle, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const Input in = inputFrom(provider);
  fuzz::InputScope scope;
  fakejni::FakeJvm jvm;
  fuzz::defineSdk(jvm);
  FUZZ_CHECK(JNI_OnLoad(jvm.vm(), nullptr) == JNI_VERSION_1_4, "load failed");
  jvm.dropLocalRefs();
  // The natives find the instance by the handle-read rule alone.
  QVMEDIASDK_HANDLE handle = engineInstance();
  jobject proxy = jvm.newObject(fuzz::kProxyClass);
  if (in.instance) {
    jvm.setField(proxy, "native_mediaHandler", reinterpret_cast<intptr_t>(handle));
  }
  struct Forget {
    QVMEDIASDK_HANDLE handle;
    ~Forget() { forgetRecords(handle); }
  } forget{handle};

  JavaArrays arrays;
  arrays.block = in.blockNull ? nullptr : jvm.newByteArray(in.block);
  arrays.ips = in.ipsNull ? nullptr : jvm.newIntArray(in.ips);
  arrays.a = makePortLists(jvm, in.a);
  arrays.b = makePortLists(jvm, in.b);
  makeUnavailable(jvm, in, arrays);
  jvm.clearJournal();
  qvsub_journal_clear();

  callNative(jvm.env(), proxy, in, arrays);

  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(jvm.livePins() == 0, std::to_string(jvm.livePins()));
  FUZZ_CHECK(jvm.liveLocalRefs() == 0, std::to_string(jvm.liveLocalRefs()));
  FUZZ_CHECK(!jvm.pendingException().has_value(), *jvm.pendingException());
  FUZZ_CHECK(fuzz::allLinesAreErrors(), fuzz::joined(fuzz::logTexts()));
  const int which = in.prepare ? QVSUB_SERVERS_PREPARE : QVSUB_SERVERS_UPDATE;
  const size_t engineCalls = fuzz::engineJournal().size();
  if (!in.instance) {
    FUZZ_CHECK(jvm.journal().size() == 1,
               "touched without an instance: " + fuzz::joined(jvm.journal()));
    FUZZ_CHECK(engineCalls == 0, "engine called without an instance");
    FUZZ_CHECK(fuzz::logTexts().empty(), fuzz::joined(fuzz::logTexts()));
    return 0;
  }
  if (keepsContract(in)) {
    FUZZ_CHECK(fuzz::logTexts().empty(), fuzz::joined(fuzz::logTexts()));
    const char* expectedCall = in.prepare ? "qvmediasdk_prepare(" : "qvmediasdk_update_ms(";
    FUZZ_CHECK(engineCalls == 1 && fuzz::engineJournal(expectedCall).size() == 1,
               fuzz::joined(fuzz::engineJournal()));
    checkRecords(in, which);
  } else {
    FUZZ_CHECK(fuzz::logTexts().size() == 1, fuzz::joined(fuzz::logTexts()));
    FUZZ_CHECK(engineCalls == 0, "engine called with input it cannot use");
  }
  return 0;
}
