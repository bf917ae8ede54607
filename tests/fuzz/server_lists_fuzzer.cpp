// The natives that hand the engine lists of servers: qvmedia_prepare and
// qvmedia_update_ms with server lists of any length (beyond the records kept
// in the native's frame too), port-list arrays that are null, short, or hold
// null elements, null ips or byte blocks, any scalars; and the pause and
// resume of server media with two int arrays of any length. Elements the VM
// cannot provide, objects without an instance, and an engine that writes into
// the buffers it is handed. On every input:
//  - without an instance, prepare and update read nothing but the handle;
//    pause and resume check their arrays first, and call no engine;
//  - when the Java input keeps the native's contract, the engine is called
//    once with exactly the Java scalars, the whole block and its length, or
//    both whole arrays and the first one's length; the records equal the
//    Java lists field by field (the first Java list in the second pair of
//    fields, ports bit for bit); and what the engine wrote into the block or
//    the arrays is in the Java arrays afterwards;
//  - otherwise the engine is not called and exactly one error line is
//    written, with no exception left pending;
//  - always: no pinned elements, no local references left, no JNI misuse,
//    and every port copy freed (LeakSanitizer checks each input).
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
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
// The substitute's journal prints the first 64 elements of an array; the
// media arrays stay within them, so that the whole call can be compared.
constexpr int kMaxMedia = 64;

enum class Native { kPrepare, kUpdate, kPause, kResume };

bool takesMedia(Native native) { return native == Native::kPause || native == Native::kResume; }

// One short[][] as Java would pass it.
struct PortLists {
  bool isNull = false;
  std::vector<bool> nullElement;
  std::vector<std::vector<jshort>> ports;
};

// Which array the VM refuses to provide the elements of.
enum class Unavailable { kNone, kBlock, kIps, kPortListA, kPortListB, kMedia };

struct Input {
  Native native = Native::kPrepare;
  bool instance = true;
  jint scalars[5] = {};  // prepare's ints; pause and resume take the first two
  jbyte single = 0;
  bool blockNull = false;
  std::vector<jbyte> block;
  bool ipsNull = false;
  std::vector<jint> ips;  // pause and resume: the first array
  PortLists a, b;
  bool mediaNull = false;
  std::vector<jint> media;  // pause and resume: the second array
  Unavailable unavailable = Unavailable::kNone;
  size_t unavailableIndex = 0;
  // Bytes the engine writes at the start of its first and second buffer.
  std::vector<uint8_t> writeBack[2];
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
  in.native = static_cast<Native>(input.ConsumeIntegralInRange(0, 3));
  in.instance = input.ConsumeIntegralInRange(0, 15) != 0;
  for (jint& scalar : in.scalars) scalar = input.ConsumeIntegral<jint>();
  in.single = input.ConsumeIntegral<jbyte>();
  in.blockNull = input.ConsumeIntegralInRange(0, 31) == 0;
  in.block = input.ConsumeBytes<jbyte>(input.ConsumeIntegralInRange<size_t>(0, 16));
  in.ipsNull = input.ConsumeIntegralInRange(0, 31) == 0;
  const int maxIps = takesMedia(in.native) ? kMaxMedia : kMaxServers;
  in.ips.resize(input.ConsumeIntegralInRange<size_t>(0, maxIps));
  for (jint& ip : in.ips) ip = input.ConsumeIntegral<jint>();
  if (takesMedia(in.native)) {
    in.mediaNull = input.ConsumeIntegralInRange(0, 31) == 0;
    const size_t shorter = input.ConsumeIntegralInRange(0, 7) == 0 ? 1 : 0;
    const size_t length = in.ips.size() - std::min(in.ips.size(), shorter) +
                          input.ConsumeIntegralInRange<size_t>(0, 2);
    in.media.resize(std::min<size_t>(length, kMaxMedia));
    for (jint& value : in.media) value = input.ConsumeIntegral<jint>();
  } else {
    in.a = portListsFrom(input, in.ips.size());
    in.b = portListsFrom(input, in.ips.size());
  }
  const int unavailable = input.ConsumeIntegralInRange(0, 40);
  if (unavailable < 5) in.unavailable = static_cast<Unavailable>(unavailable + 1);
  in.unavailableIndex = input.ConsumeIntegralInRange<size_t>(0, kMaxServers);
  for (std::vector<uint8_t>& bytes : in.writeBack) {
    if (input.ConsumeBool())
      bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(1, 24));
  }
  return in;
}

struct JavaArrays {
  jbyteArray block = nullptr;
  jintArray ips = nullptr;
  jobjectArray a = nullptr;
  jobjectArray b = nullptr;
  jintArray media = nullptr;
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
    case Unavailable::kMedia:
      target = arrays.media;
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
  const bool wholeArray =
      which == Unavailable::kBlock || which == Unavailable::kIps || which == Unavailable::kMedia;
  return in.unavailable == which && (wholeArray || in.unavailableIndex == index);
}

bool listUsable(const PortLists& lists, const Input& in, Unavailable which, size_t i) {
  return !lists.nullElement[i] && !unavailable(in, which, i);
}

// The natives' contract with the Java side, checked as the code reads the
// arrays: anything it cannot use makes it refuse the whole call.
bool keepsContract(const Input& in) {
  const bool prepare = in.native == Native::kPrepare;
  if (takesMedia(in.native)) {
    return !in.ipsNull && !in.mediaNull && in.media.size() >= in.ips.size() &&
           !unavailable(in, Unavailable::kIps) && !unavailable(in, Unavailable::kMedia);
  }
  if (prepare && (in.blockNull || in.ipsNull)) return false;
  if (in.ipsNull) return false;
  if (prepare && unavailable(in, Unavailable::kBlock)) return false;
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
  const jint* x = in.scalars;
  switch (in.native) {
    case Native::kPrepare:
      Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1prepare(
          env, proxy, x[0], x[1], x[2], arrays.block, x[3], x[4], in.single, arrays.ips, arrays.a,
          arrays.b);
      break;
    case Native::kUpdate:
      Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1update_1ms(env, proxy, arrays.ips,
                                                                         arrays.a, arrays.b);
      break;
    case Native::kPause:
      Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1pause_1media_1from_1server(
          env, proxy, x[0], x[1], arrays.ips, arrays.media);
      break;
    case Native::kResume:
      Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1resume_1media_1from_1server(
          env, proxy, x[0], x[1], arrays.ips, arrays.media);
      break;
  }
}

const char* engineFunction(Native native) {
  switch (native) {
    case Native::kPrepare:
      return "qvmediasdk_prepare";
    case Native::kUpdate:
      return "qvmediasdk_update_ms";
    case Native::kPause:
      return "qvmediasdk_pause_media_from_server";
    case Native::kResume:
      return "qvmediasdk_resume_media_from_server";
  }
  return "";
}

// "[a,b,c]", as the substitute's journal prints an array.
template <typename T>
std::string listText(const std::vector<T>& values, size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) text += (i > 0 ? "," : "") + std::to_string(values[i]);
  return text + "]";
}

// The engine call's journal entry, but for prepare's and update's records
// (checked field by field): its head before them and its tail after them.
struct CallText {
  std::string head;
  std::string tail;
};

CallText expectedCall(const Input& in, QVMEDIASDK_HANDLE handle) {
  const std::string h = "H" + std::to_string(qvsub_instance_serial(handle));
  const std::string name = engineFunction(in.native);
  const jint* x = in.scalars;
  const std::string count = std::to_string(in.ips.size());
  auto ints = [](std::initializer_list<jint> values) {
    std::string text;
    for (jint value : values) text += std::to_string(value) + ",";
    return text;
  };
  switch (in.native) {
    case Native::kPrepare:
      return {name + "(" + h + "," + ints({x[0], x[1], x[2]}) +
                  listText(in.block, in.block.size()) + "," +
                  ints({static_cast<jint>(in.block.size()), x[3], x[4], in.single}),
              "," + count + ")"};
    case Native::kUpdate:
      return {name + "(" + h + ",", "," + count + ")"};
    case Native::kPause:
    case Native::kResume:
      return {name + "(" + h + "," + ints({x[0], x[1]}) + listText(in.ips, in.ips.size()) + "," +
                  listText(in.media, in.ips.size()) + "," + count + ")",
              ""};
  }
  return {};
}

// The engine's writes into its buffers, scripted for the input and undone
// when it ends. Prepare writes into the block, pause and resume into both
// arrays (never past the first array's length in either).
class EngineWrites {
 public:
  explicit EngineWrites(const Input& in) : function_(engineFunction(in.native)) {
    for (int arg = 0; arg < 2; ++arg) {
      const std::vector<uint8_t>& bytes = in.writeBack[arg];
      qvsub_script_write_back(function_, arg, bytes.data(), static_cast<int>(bytes.size()));
    }
  }
  ~EngineWrites() {
    for (int arg = 0; arg < 2; ++arg) qvsub_script_write_back(function_, arg, nullptr, 0);
  }
  EngineWrites(const EngineWrites&) = delete;
  EngineWrites& operator=(const EngineWrites&) = delete;

 private:
  const char* function_;
};

// A Java array after the engine wrote `bytes` at its start, within `capacity`
// bytes.
template <typename T>
std::vector<T> written(std::vector<T> values, const std::vector<uint8_t>& bytes, size_t capacity) {
  const size_t n = std::min({bytes.size(), capacity, values.size() * sizeof(T)});
  if (n > 0) memcpy(values.data(), bytes.data(), n);
  return values;
}

void checkEngineWrites(fakejni::FakeJvm& jvm, const Input& in, const JavaArrays& arrays,
                       bool called) {
  const std::vector<uint8_t> none;
  const bool prepare = called && in.native == Native::kPrepare;
  const bool media = called && takesMedia(in.native);
  if (arrays.block != nullptr) {
    FUZZ_CHECK(jvm.byteArray(arrays.block) ==
                   written(in.block, prepare ? in.writeBack[0] : none, in.block.size()),
               "the engine's writes into the block are not in the Java array");
  }
  const size_t mediaBytes = in.ips.size() * sizeof(jint);
  if (arrays.ips != nullptr) {
    FUZZ_CHECK(
        jvm.intArray(arrays.ips) == written(in.ips, media ? in.writeBack[0] : none, mediaBytes),
        "the engine's writes into the first array are not in the Java array");
  }
  if (arrays.media != nullptr) {
    FUZZ_CHECK(
        jvm.intArray(arrays.media) == written(in.media, media ? in.writeBack[1] : none, mediaBytes),
        "the engine's writes into the second array are not in the Java array");
  }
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
  fuzz::loadBridge(jvm);
  // The natives find the instance by the handle-read rule alone.
  QVMEDIASDK_HANDLE handle = fuzz::engineInstance();
  jobject proxy = jvm.newObject(fuzz::kProxyClass);
  if (in.instance) {
    jvm.setField(proxy, "native_mediaHandler", reinterpret_cast<intptr_t>(handle));
  }
  struct Forget {
    QVMEDIASDK_HANDLE handle;
    ~Forget() { forgetRecords(handle); }
  } forget{handle};
  const EngineWrites writes(in);

  JavaArrays arrays;
  arrays.block = in.blockNull ? nullptr : jvm.newByteArray(in.block);
  arrays.ips = in.ipsNull ? nullptr : jvm.newIntArray(in.ips);
  arrays.a = makePortLists(jvm, in.a);
  arrays.b = makePortLists(jvm, in.b);
  if (takesMedia(in.native) && !in.mediaNull) arrays.media = jvm.newIntArray(in.media);
  makeUnavailable(jvm, in, arrays);
  jvm.clearJournal();
  qvsub_journal_clear();

  callNative(jvm.env(), proxy, in, arrays);

  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(jvm.livePins() == 0, std::to_string(jvm.livePins()));
  FUZZ_CHECK(jvm.liveLocalRefs() == 0, std::to_string(jvm.liveLocalRefs()));
  FUZZ_CHECK(!jvm.pendingException().has_value(), *jvm.pendingException());
  FUZZ_CHECK(fuzz::allLinesAreErrors(), fuzz::joined(fuzz::logTexts()));
  const std::vector<std::string> engineCalls = fuzz::engineJournal();
  const bool called = in.instance && keepsContract(in);
  checkEngineWrites(jvm, in, arrays, called);
  if (!in.instance && !takesMedia(in.native)) {
    FUZZ_CHECK(jvm.journal().size() == 1,
               "touched without an instance: " + fuzz::joined(jvm.journal()));
    FUZZ_CHECK(fuzz::logTexts().empty(), fuzz::joined(fuzz::logTexts()));
  } else {
    FUZZ_CHECK(fuzz::logTexts().size() == (keepsContract(in) ? 0u : 1u),
               fuzz::joined(fuzz::logTexts()));
  }
  if (!called) {
    FUZZ_CHECK(engineCalls.empty(), "engine called: " + fuzz::joined(engineCalls));
    return 0;
  }
  const CallText call = expectedCall(in, handle);
  FUZZ_CHECK(engineCalls.size() == 1 && engineCalls[0].rfind(call.head, 0) == 0 &&
                 engineCalls[0].size() >= call.head.size() + call.tail.size() &&
                 engineCalls[0].compare(engineCalls[0].size() - call.tail.size(), call.tail.size(),
                                        call.tail) == 0,
             fuzz::joined(engineCalls) + " instead of " + call.head + "..." + call.tail);
  if (!takesMedia(in.native)) {
    checkRecords(in, in.native == Native::kPrepare ? QVSUB_SERVERS_PREPARE : QVSUB_SERVERS_UPDATE);
  }
  return 0;
}
