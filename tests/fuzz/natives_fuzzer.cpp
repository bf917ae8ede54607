// Every native that no other target drives (the scalar controls and queries
// of the proxy, its string and buffer natives, the statistics, the process
// settings, the debug board, the playback and capture housekeeping), one
// picked by the input and called with arguments taken from it: any ints,
// booleans that are any byte, null or any Strings and arrays, arrays whose
// elements the VM cannot provide; on a proxy with or without an engine
// instance (the same arguments both times). On every input:
//  - no JNI misuse, no pinned elements, and no local reference left but the
//    one a native returns;
//  - no exception pending unless the VM refused something;
//  - at most one line, with the library's priority and tag;
//  - a proxy native called without an instance makes no engine call, or
//    (a process-wide one) the same calls as with an instance; with one it
//    hands the engine only its own.
// The exact engine calls and results are the unit tests' (one row per
// native there); here every native meets input it was not written for.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioParams.h"
#include "com_qvsdk_mobile_audio_cap_AudioProcessConfig.h"
#include "com_qvsdk_mobile_audio_cap_AudioRecordThread.h"
#include "com_qvsdk_mobile_audio_render_AudioPlayThread.h"
#include "com_qvsdk_mobile_conn_NetworkStatusBoard.h"
#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "fakejni/fakejni.h"
#include "fuzz_support.h"
#include "qvsub/engine_control.h"

namespace {

constexpr size_t kMaxArray = 64;

// One input's Java side: the VM, the proxy, and the arguments' source.
struct Call {
  FuzzedDataProvider& input;
  fakejni::FakeJvm& jvm;
  jobject proxy;
  bool refused = false;  // the VM was told to refuse an array's elements or a String's characters
};

// Arrays and Strings: mostly usable, sometimes null, sometimes refused.
enum class Shape { kUsable, kNull, kRefused };

Shape shapeOf(Call& call) {
  const int shape = call.input.ConsumeIntegralInRange(0, 15);
  return shape == 0 ? Shape::kNull : shape == 1 ? Shape::kRefused : Shape::kUsable;
}

template <typename Array>
Array refusing(Call& call, Array made, const char* get) {
  call.jvm.inject(fakejni::Fault(get, call.jvm.label(made)));
  call.refused = true;
  return made;
}

// One argument of type T from the input.
template <typename T>
T argument(Call& call) {
  if constexpr (std::is_same_v<T, jboolean>) {
    return call.input.ConsumeIntegral<uint8_t>();  // any byte, not only 0 and 1
  } else if constexpr (std::is_floating_point_v<T>) {
    return call.input.ConsumeFloatingPoint<T>();
  } else if constexpr (std::is_integral_v<T>) {
    return call.input.ConsumeIntegral<T>();
  } else if constexpr (std::is_same_v<T, jstring>) {
    const Shape shape = shapeOf(call);
    std::string text = call.input.ConsumeRandomLengthString(64);
    for (char& c : text) c = c == '\0' ? '.' : c;  // modified UTF-8 has no NUL
    if (shape == Shape::kNull) return nullptr;
    jstring made = call.jvm.newString(text.c_str());
    return shape == Shape::kRefused ? refusing(call, made, "GetStringUTFChars") : made;
  } else if constexpr (std::is_same_v<T, jbyteArray>) {
    const Shape shape = shapeOf(call);
    const std::vector<jbyte> bytes =
        call.input.ConsumeBytes<jbyte>(call.input.ConsumeIntegralInRange<size_t>(0, kMaxArray));
    if (shape == Shape::kNull) return nullptr;
    jbyteArray made = call.jvm.newByteArray(bytes);
    return shape == Shape::kRefused ? refusing(call, made, "GetByteArrayElements") : made;
  } else if constexpr (std::is_same_v<T, jintArray>) {
    const Shape shape = shapeOf(call);
    std::vector<jint> ints(call.input.ConsumeIntegralInRange<size_t>(0, kMaxArray / 4));
    for (jint& value : ints) value = call.input.ConsumeIntegral<jint>();
    if (shape == Shape::kNull) return nullptr;
    jintArray made = call.jvm.newIntArray(ints);
    return shape == Shape::kRefused ? refusing(call, made, "GetIntArrayElements") : made;
  } else {
    static_assert(std::is_same_v<T, void>, "no generator for this argument type");
  }
}

// A native with its arguments taken from the input, ready to be called (more
// than once, with the same arguments); the call returns whether the native
// returned a reference (a local reference the caller now owns).
using PreparedCall = std::function<bool()>;

template <typename Function>
struct Invoker;

template <typename Result, typename Self, typename... Args>
struct Invoker<Result (*)(JNIEnv*, Self, Args...)> {
  template <Result (*native)(JNIEnv*, Self, Args...)>
  static PreparedCall prepare(Call& call) {
    Self self;
    if constexpr (std::is_same_v<Self, jclass>) {
      self = call.jvm.classRef(fuzz::kProxyClass);  // the static natives ignore their class
    } else {
      self = call.proxy;
    }
    // Braced initialisation takes the arguments from the input in order.
    std::tuple<Args...> args{argument<Args>(call)...};
    JNIEnv* env = call.jvm.env();
    return [env, self, args] {
      return std::apply(
          [&](Args... values) {
            if constexpr (std::is_void_v<Result>) {
              native(env, self, values...);
              return false;
            } else {
              const Result result = native(env, self, values...);
              if constexpr (std::is_pointer_v<Result>) return result != nullptr;
              return false;
            }
          },
          args);
    };
  }
};

struct Native {
  const char* name;
  PreparedCall (*prepare)(Call& call);
};

#define NATIVE(function) \
  Native { #function, &Invoker < decltype(&function)> ::prepare < &function> }

const Native kNatives[] = {
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioParams_disableLowVoiceSuppression),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioParams_enableLowVoiceSuppression),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioParams_fetchAecInitDelay),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAGC),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAecm),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableNearendAudioProcessing),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableRecFile),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setAecmRoutingMode),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setSoundTouchEffect),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_clearFarQueue),
    NATIVE(Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_updateAudioRecordAllZeroState),
    NATIVE(Java_com_qvsdk_mobile_audio_render_AudioPlayThread_clearNativeData),
    NATIVE(Java_com_qvsdk_mobile_audio_render_AudioPlayThread_createNativeMixAecm),
    NATIVE(Java_com_qvsdk_mobile_audio_render_AudioPlayThread_releaseNativeMixAecm),
    NATIVE(Java_com_qvsdk_mobile_audio_render_AudioPlayThread_savePlayMinBufferSize),
    NATIVE(Java_com_qvsdk_mobile_conn_NetworkStatusBoard_getDebugMessage),
    NATIVE(Java_com_qvsdk_mobile_conn_NetworkStatusBoard_toggleTestButton),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1add_1dtmf_1event),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1connect),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1disconnect),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1agc),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1app_1cong_1avoid),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1app_1rs),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1audio_1loop),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1compact_1voice_1header),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1mic_1test),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1multiframe_1switch),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1p2p),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1peer_1alive_1check),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1send_1double_1voice),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1support_1fast_1mode),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1voip_1call),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1audio_1play_1stat),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1audio_1send_1stat),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1bytes_1read),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1bytes_1read_1per_1second),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1bytes_1write),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1bytes_1write_1per_1second),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1fast_1stat),
    NATIVE(
        Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1current_1play_1position),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1file_1duration),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1max_1volume),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1min_1volume),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1volume),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1mic_1max_1volume),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1mic_1min_1volume),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1mic_1volume),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1play_1loss_1rate),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1rtt),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1rttMs),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1rttRs),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1statistics_1data_1by_1type),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1total_1bytes_1read),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1total_1bytes_1write),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1version),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1version_1code),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1version_1tag),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1voice_1broken_1count),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1voice_1broken_1time),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1is_1fast_1mode_1enable),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1is_1in_1p2p_1mode),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1is_1rs_1enable),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1mute_1me),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1mute_1player),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1pause_1karaoke),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1pause_1media),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1play_1ringtone),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1resume_1karaoke),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1resume_1media),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1send_1callee_1answered),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1setFixCompactHeader),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1build_1info),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1call_1accepted),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1conn_1number),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1debug_1mode),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1is_1caller),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1is_1group_1call),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1jitter_1config),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1karaoke_1volume),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1local_1vad_1config),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1max_1player_1count),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1mic_1volume),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1model_1info),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1new_1encoder_1type),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1proxy_1auth_1name),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1proxy_1info),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1use_1stereo_1player),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1vad_1config),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1volume_1level),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start_1audio_1status_1check),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start_1capture),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start_1karaoke),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1audio_1status_1check),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1capture),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1karaoke),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1play_1ringtone),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1statistics),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1switch_1to_1speaker),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1update_1localIp),
    NATIVE(Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1update_1peers_1network_1type),
};

bool isProxyNative(const Native& native) {
  return std::string(native.name).find("_QVMediaJniProxy_") != std::string::npos;
}

// The instances the engine was handed, as the substitute's journal names
// them ("H1", "H?" for a handle it does not know): the first argument of an
// engine function that takes one.
std::vector<std::string> handedInstances(const std::vector<std::string>& engineCalls) {
  std::vector<std::string> named;
  for (const std::string& entry : engineCalls) {
    const size_t open = entry.find('(');
    const size_t end = entry.find_first_of(",)", open);
    if (open == std::string::npos || end == std::string::npos) continue;
    const std::string first = entry.substr(open + 1, end - open - 1);
    if (first.size() > 1 && first[0] == 'H') named.push_back(first);
  }
  return named;
}

// What one call of the native left.
struct Outcome {
  std::vector<std::string> engineCalls;
  size_t returnedReferences = 0;
};

Outcome callOnce(fakejni::FakeJvm& jvm, const Native& native, const PreparedCall& prepared,
                 bool refused) {
  jvm.clearJournal();
  qvsub_journal_clear();
  qvsub_log_clear();
  Outcome outcome;
  outcome.returnedReferences = prepared() ? 1 : 0;
  outcome.engineCalls = fuzz::engineJournal();
  const std::string what = std::string(native.name) + ": ";
  FUZZ_CHECK(jvm.violations().empty(), what + fuzz::joined(jvm.violations()));
  FUZZ_CHECK(jvm.livePins() == 0, what + std::to_string(jvm.livePins()));
  FUZZ_CHECK(refused || !jvm.pendingException().has_value(),
             what + jvm.pendingException().value_or(""));
  FUZZ_CHECK(fuzz::allLinesAreErrors() && fuzz::logTexts().size() <= 1,
             what + fuzz::joined(fuzz::logTexts()));
  jvm.clearException();  // thrown in Java before the next call
  return outcome;
}

}  // namespace

// The native is called twice with the same arguments: on the proxy without
// an instance, then with one. Without it, a proxy native makes no engine
// call, or (a process-wide one) exactly the calls it makes with one; with
// it, the only instance it hands the engine is the proxy's own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const Native& native = kNatives[input.ConsumeIntegralInRange<size_t>(0, std::size(kNatives) - 1)];
  fuzz::InputScope scope;
  fakejni::FakeJvm jvm;
  fuzz::loadBridge(jvm);
  void* const handle = fuzz::engineInstance();
  jobject proxy = jvm.newObject(fuzz::kProxyClass);
  Call call{input, jvm, proxy};
  const PreparedCall prepared = native.prepare(call);

  const Outcome without = callOnce(jvm, native, prepared, call.refused);
  jvm.setField(proxy, "native_mediaHandler", reinterpret_cast<intptr_t>(handle));
  const Outcome with = callOnce(jvm, native, prepared, call.refused);

  const std::string what = std::string(native.name) + ": ";
  FUZZ_CHECK(jvm.liveLocalRefs() <= without.returnedReferences + with.returnedReferences,
             what + std::to_string(jvm.liveLocalRefs()));
  if (!isProxyNative(native)) return 0;
  FUZZ_CHECK(without.engineCalls.empty() || without.engineCalls == with.engineCalls,
             what + fuzz::joined(without.engineCalls) + " without an instance, " +
                 fuzz::joined(with.engineCalls) + " with one");
  const std::string own = "H" + std::to_string(qvsub_instance_serial(handle));
  for (const std::string& named : handedInstances(with.engineCalls)) {
    FUZZ_CHECK(named == own, what + fuzz::joined(with.engineCalls));
  }
  return 0;
}
