// Pinned log lines (QV_LOGE_AT): never add or remove a line above the last one.
// Natives of com.qvsdk.mobile.mediasdk.QVMediaJniProxy, and the library's
// load and unload, which resolve AudioClient's registry (audio_client.h).
//
// Each pinned line prints its number, which the SDK's diagnostics rely on;
// the build fails when one moves. Change the lines above the last in place;
// to add a row to a table there, join two comment lines in the same change.
//
// Sections, in order:
//   Loading: the binding registry, JNI_OnLoad and JNI_OnUnload.
//   The engine instance of a proxy object: create, release, start, stop.
//   Server lists (ServerList, server_list.h): prepare, update_ms, server media.
//   Scalar controls and queries: the QV_GATED rows, and three process-wide.
//   Strings and buffers.
// Not here: the upcalls, the statistics provider and the two listeners, which
// run on engine threads and belong to no Java class (audio_client.cpp).
#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"

#include <stdint.h>
#include <string.h>
#include <initializer_list>

#include "audio_client.h"
#include "audio_thread_units.h"
#include "code_size.h"
#include "jni_bind.h"
#include "jni_compat.h"
#include "jni_scoped.h"
#include "jni_values.h"
#include "qv_log.h"
#include "qvmediasdk.h"
#include "qvmobile.h"
#include "server_list.h"
#include "thread_env.h"

JNIEXPORT JavaVM* gJavaVM = nullptr;  // C linkage from its declaration

// The exported name of a native of the proxy class.
#define QV_PROXY_NATIVE(Result, method) \
  extern "C" JNIEXPORT Result JNICALL Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_##method

// A native that runs a few times per call at most (code_size.h).
#define QV_RARE_PROXY_NATIVE(Result, method) QV_PROXY_NATIVE(REDAVIVU_RARE Result, method)

namespace {

jfieldID gMediaHandlerFieldID = nullptr;
jfieldID gMediaSdkHelperFieldID = nullptr;

// Loading fails with these values; none of them is a JNI version.
constexpr jint kLoadMissingMember = JNI_ERR;
constexpr jint kLoadMissingClass = 6;
constexpr jint kLoadMissingAudioParams = 7;
constexpr jint kLoaded = 0;

constexpr jnibind::OnMissing kFailLoad = jnibind::OnMissing::kFailLoad;

// The proxy's handle fields and upcall targets, in the order they are resolved.
const jnibind::Member kProxyMembers[] = {
    jnibind::field(&gMediaHandlerFieldID, "native_mediaHandler", "J"),
    jnibind::field(&gMediaSdkHelperFieldID, "native_mediaSdkHelper", "J"),
    jnibind::method(&AudioClient::mCallConfigCallBack, "onCallConfig"),
    jnibind::method(&AudioClient::mMediaParamsCallBack, "onMediaParams"),
    jnibind::method(&AudioClient::mMsgCallBack, "onMsgCallBack"),
    jnibind::method(&AudioClient::mSpeakerChangeCallBack, "onSpeakerChange"),
    jnibind::method(&AudioClient::mLocalSpeakChangeCallback, "onLocalSpeakChange"),
    jnibind::method(&AudioClient::mLocalSpeakVolCallback, "onLocalSpeakVol"),
    jnibind::method(&AudioClient::mCallerFeeUseoutCallBack, "onCallerFeeUseoutCallBack"),
    jnibind::method(&AudioClient::mRingtoneCompletionCallBack, "onRingtoneCompletion"),
    jnibind::method(&AudioClient::mGetMemoryUsage, "getMemoryUsage"),
    jnibind::method(&AudioClient::mGetCPUUsage, "getCPUUsage"),
    jnibind::method(&AudioClient::mKaraokeStartCallBack, "onKaraokePlayerStart"),
    jnibind::method(&AudioClient::mKaraokeStopCallBack, "onKaraokePlayerStop"),
    jnibind::method(&AudioClient::mStatEventCallBack, "onStatEvent"),
    jnibind::method(&AudioClient::mSetThreadPriority, "setThreadPriority"),
};

// A failure releases nothing. Only the missing onCallerFeeUseoutCallBack is
// logged, from the line the SDK's field diagnostics expect.
REDAVIVU_RARE jint bindProxyClass(JNIEnv* env) {
  jclass proxy = env->FindClass("com/qvsdk/mobile/mediasdk/QVMediaJniProxy");
  if (proxy == nullptr) return kLoadMissingClass;
  const auto* missing = jnibind::resolveFindingMissing(env, proxy, kProxyMembers, kFailLoad);
  if (missing == nullptr) {
    env->DeleteLocalRef(proxy);
    return kLoaded;
  }
  if (missing->method != AudioClient::mCallerFeeUseoutCallBack.slot()) return kLoadMissingMember;
  QV_LOGE_AT(89, "AudioClient::mCallerFeeUseoutCallBack: fail to get onCallerFeeUseoutCallBack ID");
  return kLoadMissingMember;
}

const jnibind::Member kSdkEnvironmentFields[] = {
    jnibind::staticField(&AudioClient::mLocalNetType, "localNetType", "I"),
    jnibind::staticField(&AudioClient::mRemoteNetType, "remoteNetType", "I"),
};

// Referenced globally: engine threads read the two static fields.
REDAVIVU_RARE jint bindSdkEnvironment(JNIEnv* env) {
  jclass cls = env->FindClass("com/qvsdk/mobile/util/SdkEnvironment");
  if (cls == nullptr) return kLoadMissingClass;
  AudioClient::mSdkEnvironment = static_cast<jclass>(env->NewGlobalRef(cls));
  const auto* missing = jnibind::resolveFindingMissing(env, cls, kSdkEnvironmentFields, kFailLoad);
  if (missing != nullptr) return kLoadMissingMember;
  env->DeleteLocalRef(cls);
  return kLoaded;
}

jint bindAudioParams(JNIEnv* env);

}  // namespace

// Resolves the binding registry once per process. A failed lookup leaves its exception
// pending and the result is no JNI version, so the VM refuses the library; thread units bind last.
extern "C" JNIEXPORT REDAVIVU_RARE jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  threadenv::publishVm(vm);
  gJavaVM = AudioClient::mJavaVM = vm;  // for outside readers only
  JNIEnv* env = nullptr;
  if (jnicompat::getEnv(vm, &env) != JNI_OK) return JNI_ERR;
  for (jint (*bind)(JNIEnv*) : {bindProxyClass, bindSdkEnvironment, bindAudioParams}) {
    const jint status = bind(env);
    if (status != kLoaded) return status;
  }
  AudioCaptureUnit_JNI_OnLoad(env, nullptr);
  AudioPlayUnit_JNI_OnLoad(env, nullptr);
  if (threadenv::kAttachOnce) threadenv::bindJavaThread(env);
  return JNI_VERSION_1_4;
}

// IDs keep their values; the receiver, the units' references and the instances belong to their
// owners. Only the VM pointer is cleared race-free (engine threads read the bridge's own atomic;
// a thread's end detaches from the VM it attached to). An upcall may still read the two class
// references deleted here, but no VM gets here then: it unloads a library only after its class
// loader, which these references keep alive. gJavaVM and mJavaVM are cleared for outside readers.
extern "C" JNIEXPORT REDAVIVU_RARE void JNICALL JNI_OnUnload(JavaVM* vm, void* /*reserved*/) {
  threadenv::retractVm();
  gJavaVM = AudioClient::mJavaVM = nullptr;
  JNIEnv* env = nullptr;
  if (jnicompat::getEnv(vm, &env) != JNI_OK) return;
  for (jclass* cls : {&AudioClient::mSdkEnvironment, &AudioClient::mAudioParams}) {
    if (*cls != nullptr) env->DeleteGlobalRef(*cls);
    *cls = nullptr;
  }
  qvmobile::DeInitAecmEnv();
}

namespace {

// The two integer parameter upcalls of the audio processing engine, in the
// order they are resolved.
const jnibind::Member kAudioParamsMethods[] = {
    jnibind::staticMethod(&AudioClient::mAudioParamsGetIntParamFromJava, "getIntParamFromJava"),
    jnibind::staticMethod(&AudioClient::mAudioParamsSetIntParamToJava, "setIntParamToJava"),
};

// Each missing method is logged, from the line the SDK's field diagnostics
// expect (both pinned; see the top of the file).
REDAVIVU_RARE jint bindAudioParams(JNIEnv* env) {
  jclass params = env->FindClass("com/qvsdk/mobile/audio/cap/AudioParams");
  if (params == nullptr) return kLoadMissingAudioParams;
  AudioClient::mAudioParams = static_cast<jclass>(env->NewGlobalRef(params));
  const auto* missing = jnibind::resolveFindingMissing(env, params, kAudioParamsMethods, kFailLoad);
  if (missing == &kAudioParamsMethods[0]) {
    QV_LOGE_AT(164, "AudioParams:mAudioParamsGetIntParamFromJava failed to get ID");
    return kLoadMissingMember;
  }
  // The setter, resolved second, has its own line.
  if (missing == &kAudioParamsMethods[1]) {
    QV_LOGE_AT(169, "AudioParams:mAudioParamsSetIntParamToJava failed to get ID");
    return kLoadMissingMember;
  }
  env->DeleteLocalRef(params);
  return kLoaded;
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine instance of a proxy object.

namespace {

QVMEDIASDK_HANDLE toEngineHandle(jlong field) {
  return reinterpret_cast<QVMEDIASDK_HANDLE>(static_cast<intptr_t>(field));
}

// A pointer as a Java long field holds it: the engine handle, or the
// helper's address.
jlong toField(const void* pointer) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(pointer));
}

// The handle is read afresh on every call; 0 means no instance.
QVMEDIASDK_HANDLE readHandle(JNIEnv* env, jobject proxy) {
  return toEngineHandle(env->GetLongField(proxy, gMediaHandlerFieldID));
}

MediaSdkHelper* readHelper(JNIEnv* env, jobject proxy) {
  return static_cast<MediaSdkHelper*>(
      toEngineHandle(env->GetLongField(proxy, gMediaSdkHelperFieldID)));
}

using jnivalues::isTrue;

// Calls engineCall(handle) when the object has an instance, otherwise
// returns the native's fixed default without calling the engine.
template <typename Result, typename EngineCall>
inline Result withHandle(JNIEnv* env, jobject proxy, Result fallback, EngineCall engineCall) {
  QVMEDIASDK_HANDLE handle = readHandle(env, proxy);
  if (handle == nullptr) return fallback;
  return static_cast<Result>(engineCall(handle));
}

// An array a native hands to the engine whole, by the failure policy
// (jni_scoped.h): a null array, or one shorter than `least`, goes no further;
// otherwise its length is read, then its elements are taken. Each failure
// writes the native's one error line (`problem` for a null or short array),
// and ok() is false: the native returns. Only rare natives take one.
template <typename Elements, typename JArray>
class WholeArray {
 public:
  REDAVIVU_RARE WholeArray(JNIEnv* env, JArray array, const char* native, const char* problem,
                           jsize least = 0)
      : length_(lengthOf(env, array, least)), elements_(env, length_ >= 0 ? array : nullptr) {
    if (length_ < 0) {
      QV_LOGE("%s: %s", native, problem);
    } else if (QV_LOGE_IF_EMPTY(env, elements_, "%s: Java array unavailable", native)) {
      length_ = -1;
    }
  }

  bool ok() const { return elements_.ok(); }
  auto* get() const { return elements_.get(); }
  jsize length() const { return length_; }
  void reset() { elements_.reset(); }

 private:
  // -1 for a null or short array.
  static jsize lengthOf(JNIEnv* env, JArray array, jsize least) {
    if (array == nullptr) return -1;
    const jsize length = env->GetArrayLength(array);
    return length < least ? -1 : length;
  }

  jsize length_;
  Elements elements_;
};

using WholeBytes = WholeArray<jniscoped::ByteArrayElements, jbyteArray>;
using WholeInts = WholeArray<jniscoped::IntArrayElements, jintArray>;

// debugOutputDir is looked up on every create; the engine is told nothing
// when the field does not exist, and null when the String or its
// characters are.
void passDebugOutputDir(JNIEnv* env) {
  jfieldID field = nullptr;
  const jnibind::Member dirField[] = {
      jnibind::staticField(&field, "debugOutputDir", "Ljava/lang/String;")};
  // A missing field's error is cleared: nothing below may run with it pending.
  if (jnibind::resolveFindingMissing(env, AudioClient::mSdkEnvironment, dirField,
                                     jnibind::OnMissing::kStop) != nullptr) {
    return;
  }
  jstring dir =
      static_cast<jstring>(env->GetStaticObjectField(AudioClient::mSdkEnvironment, field));
  if (dir == nullptr) {
    qvmediasdk_set_debug_output_dir(nullptr);
    return;
  }
  jniscoped::UtfChars chars(env, dir);
  jniscoped::clearRefusal(env, chars);  // out of memory: the engine gets null
  qvmediasdk_set_debug_output_dir(chars.get());
}

void registerCallbacks(QVMEDIASDK_HANDLE handle) {
  qvmediasdk_set_msg_callback(handle, AudioClient::mediaMsgCallBack);
  qvmediasdk_set_call_config_callback(handle, AudioClient::callConfigCallBack);
  qvmediasdk_set_media_params_callback(handle, AudioClient::mediaParamsCallBack);
  qvmediasdk_set_speaker_change_callback(handle, AudioClient::speakerChangeCallBack);
  qvmediasdk_set_local_speak_change_callback(handle, AudioClient::localSpeakChangeCallback);
  qvmediasdk_set_stat_event_listener(handle, AudioClient::statEventCallBack);
  qvmediasdk_set_local_speak_vol_callback(handle, AudioClient::localSpeakVolCallback);
  qvmediasdk_set_caller_fee_useout_callback(handle, AudioClient::callerFeeUseoutCallBack);
  qvmediasdk_setCallback_AudioParams_getIntParamFromJava(
      handle, AudioClient::AudioParams_getIntParamFromJava);
  qvmediasdk_setCallback_AudioParams_setIntParamToJava(handle,
                                                       AudioClient::AudioParams_setIntParamToJava);
  qvmediasdk_set_start_audio_cap_thread_cb(handle, AudioCaptureUnitJni::StartCaptureThread);
  qvmediasdk_set_stop_audio_cap_thread_cb(handle, AudioCaptureUnitJni::StopCaptureThread);
  qvmediasdk_set_join_audio_cap_thread_cb(handle, AudioCaptureUnitJni::JoinCaptureThread);
  qvmediasdk_set_start_audio_play_thread_cb(handle, AudioPlayUnitJni::StartPlayThread);
  qvmediasdk_set_stop_audio_play_thread_cb(handle, AudioPlayUnitJni::StopPlayThread);
  qvmediasdk_set_join_audio_play_thread_cb(handle, AudioPlayUnitJni::JoinPlayThread);
}

HelperPool gHelpers;  // every helper made and not in use

}  // namespace

// Called on a Java thread, which the Java side serialises with every other
// native of the same object. Engine threads may make upcalls from the moment
// the receiver is published.
QV_RARE_PROXY_NATIVE(void, qvmedia_1createSdkIns)(JNIEnv* env, jobject thiz) {
  // Taken before anything else is touched, so that running out of memory
  // leaves no proxy reference, no instance and nothing registered.
  MediaSdkHelper* helper = gHelpers.take();
  if (helper == nullptr) {
    QV_LOGE("qvmedia_createSdkIns: cannot allocate MediaSdkHelper, no instance created");
    return;
  }
  upcall::Receiver::Record* receiver = upcall::Receiver::reserve();
  if (receiver == nullptr) {
    gHelpers.give(helper);
    QV_LOGE("qvmedia_createSdkIns: cannot allocate the upcall receiver, no instance created");
    return;
  }
  AudioClient::mJniProxyObj.publish(receiver, env->NewGlobalRef(thiz));
  passDebugOutputDir(env);
  qvmediasdk_set_set_thread_priority_cb(AudioClient::setThreadPriority);
  qvmediasdk_set_misc_stat_provider(&helper->miscStat);
  QVMEDIASDK_HANDLE handle = nullptr;
  qvmediasdk_createSdkIns(&handle);
  registerCallbacks(handle);
  env->SetLongField(thiz, gMediaHandlerFieldID, toField(handle));
  env->SetLongField(thiz, gMediaSdkHelperFieldID, toField(helper));
}

// Called on a Java thread, serialised with the object's other natives; also
// from inside an upcall, by a Java handler. The instance goes first, then
// the upcall receiver, then the listeners and the provider. Nothing here
// waits for an upcall in flight: one that still holds the receiver deletes
// its reference when it ends, and the helper goes back to the pool.
QV_RARE_PROXY_NATIVE(void, qvmedia_1releaseSdkIns)(JNIEnv* env, jobject thiz) {
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  if (handle != nullptr) {
    qvmediasdk_releaseSdkIns(&handle);
    env->SetLongField(thiz, gMediaHandlerFieldID, toField(handle));
  }
  MediaSdkHelper* helper = readHelper(env, thiz);
  if (helper != nullptr) {
    AudioClient::mJniProxyObj.clear(env);
    gHelpers.give(helper);
    env->SetLongField(thiz, gMediaSdkHelperFieldID, 0);
  }
}

QV_PROXY_NATIVE(jint, qvmedia_1start)(JNIEnv* env, jobject thiz) {
  return withHandle(env, thiz, 0, qvmediasdk_start);
}

QV_PROXY_NATIVE(jint, qvmedia_1stop)(JNIEnv* env, jobject thiz) {
  return withHandle(env, thiz, 0, qvmediasdk_stop);
}

// ---------------------------------------------------------------------------
// Server lists: three parallel Java arrays become the engine's records
// (ServerList, server_list.h).

QV_RARE_PROXY_NATIVE(void, qvmedia_1prepare)
(JNIEnv* env, jobject thiz, jint first, jint second, jint third, jbyteArray block, jint fourth,
 jint fifth, jbyte single, jintArray ips, jobjectArray portListsA, jobjectArray portListsB) {
  static const char kNative[] = "qvmedia_prepare";
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  if (handle == nullptr) return;
  if (block == nullptr || ips == nullptr) {
    QV_LOGE("%s: %s is null", kNative, block == nullptr ? "byte block" : "ips");
    return;
  }
  WholeBytes blockElements(env, block, kNative, "byte block is null");
  if (!blockElements.ok()) return;
  WholeInts ipElements(env, ips, kNative, "ips is null");
  if (!ipElements.ok()) return;
  {
    ServerList servers;
    if (!servers.build(env, kNative, ipElements.get(), ipElements.length(), portListsA,
                       portListsB)) {
      return;
    }
    qvmediasdk_prepare(handle, first, second, third, blockElements.get(), blockElements.length(),
                       fourth, fifth, single, servers.records(), servers.count());
  }
  blockElements.reset();  // released in the order taken: the block, then the ips
}

QV_RARE_PROXY_NATIVE(void, qvmedia_1update_1ms)
(JNIEnv* env, jobject thiz, jintArray ips, jobjectArray portListsA, jobjectArray portListsB) {
  static const char kNative[] = "qvmedia_update_ms";
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  if (handle == nullptr) return;
  WholeInts ipElements(env, ips, kNative, "ips is null");
  if (!ipElements.ok()) return;
  ServerList servers;
  if (!servers.build(env, kNative, ipElements.get(), ipElements.length(), portListsA, portListsB)) {
    return;
  }
  // The engine copies what it keeps; the port copies go with the records,
  // before the ips are released.
  qvmediasdk_update_ms(handle, servers.records(), servers.count());
}

namespace {

using ServerMediaCall = int (*)(QVMEDIASDK_HANDLE, int, int, int*, int*, int);

// Pause and resume fetch both arrays before the handle is read, and
// release them whether or not the engine was called.
REDAVIVU_RARE void passServerMedia(JNIEnv* env, jobject thiz, const char* native,
                                   ServerMediaCall engineCall, jint first, jint second,
                                   jintArray servers, jintArray media) {
  if (servers == nullptr || media == nullptr) {
    QV_LOGE("%s: %s array is null", native, servers == nullptr ? "first" : "second");
    return;
  }
  const jsize count = env->GetArrayLength(servers);
  if (env->GetArrayLength(media) < count) {
    QV_LOGE("%s: second array shorter than the first (%d)", native, static_cast<int>(count));
    return;
  }
  jniscoped::IntArrayElements serverElements(env, servers);
  if (QV_LOGE_IF_EMPTY(env, serverElements, "%s: Java array unavailable", native)) return;
  jniscoped::IntArrayElements mediaElements(env, media);
  if (QV_LOGE_IF_EMPTY(env, mediaElements, "%s: Java array unavailable", native)) return;
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  if (handle != nullptr) {
    engineCall(handle, first, second, serverElements.get(), mediaElements.get(), count);
  }
  serverElements.reset();  // released in the order taken: the first array, then the second
}

}  // namespace

QV_RARE_PROXY_NATIVE(void, qvmedia_1pause_1media_1from_1server)
(JNIEnv* env, jobject thiz, jint first, jint second, jintArray servers, jintArray media) {
  passServerMedia(env, thiz, "qvmedia_pause_media_from_server", qvmediasdk_pause_media_from_server,
                  first, second, servers, media);
}

QV_RARE_PROXY_NATIVE(void, qvmedia_1resume_1media_1from_1server)
(JNIEnv* env, jobject thiz, jint first, jint second, jintArray servers, jintArray media) {
  passServerMedia(env, thiz, "qvmedia_resume_media_from_server",
                  qvmediasdk_resume_media_from_server, first, second, servers, media);
}

// ---------------------------------------------------------------------------
// Scalar controls and queries. Each row defines a whole exported native and
// reads like its declaration: QV_GATED(result, Java method, (Java
// parameters), default, engine call). Without an instance the native returns
// the default at once, without calling the engine; with one it returns the
// engine call's result, the instance in scope as `handle`.

#define QV_GATED(Result, method, params, fallback, engineCall)                                \
  QV_PROXY_NATIVE(Result, method)(JNIEnv * env, jobject thiz QV_AND_PARAMS params) {          \
    return withHandle(env, thiz, static_cast<Result>(fallback),                               \
                      [&]([[maybe_unused]] QVMEDIASDK_HANDLE handle) { return engineCall; }); \
  }
// The row's Java parameters after env and this; none for ().
#define QV_AND_PARAMS(...) __VA_OPT__(, ) __VA_ARGS__

namespace {

struct VolumeRange {
  int low = 0;
  int high = 0;
};

// Each bound is its own engine call; an output left unwritten reads as 0.
VolumeRange readRange(int (*engineRange)(QVMEDIASDK_HANDLE, int*, int*), QVMEDIASDK_HANDLE handle) {
  VolumeRange range;
  engineRange(handle, &range.low, &range.high);
  return range;
}

// A Java byte is sign-extended: -1 reaches the engine as the int -1.
int signExtended(jbyte value) { return static_cast<int>(value); }

}  // namespace

// clang-format off
QV_GATED(jint, qvmedia_1connect, (), 0, qvmediasdk_connect(handle))
QV_GATED(jint, qvmedia_1disconnect, (), 0, qvmediasdk_disconnect(handle))
QV_GATED(jint, qvmedia_1set_1conn_1number, (jint number), 0, qvmediasdk_set_conn_number(handle, number))
QV_GATED(jint, qvmedia_1start_1capture, (), 0, qvmediasdk_start_capture(handle))
QV_GATED(jint, qvmedia_1stop_1capture, (), 0, qvmediasdk_stop_capture(handle))
QV_GATED(jint, qvmedia_1stop_1karaoke, (), 0, qvmediasdk_stop_karaoke(handle))
QV_GATED(jint, qvmedia_1pause_1karaoke, (), 0, qvmediasdk_pause_karaoke(handle))
QV_GATED(jint, qvmedia_1resume_1karaoke, (), 0, qvmediasdk_resume_karaoke(handle))
QV_GATED(jint, qvmedia_1get_1karaoke_1file_1duration, (), 0, qvmediasdk_get_karaoke_file_duration(handle))
QV_GATED(jint, qvmedia_1get_1karaoke_1current_1play_1position, (), 0, qvmediasdk_get_karaoke_current_play_position(handle))
QV_GATED(jint, qvmedia_1set_1karaoke_1volume, (jint volume), 0, qvmediasdk_set_karaoke_volume(handle, volume))
QV_GATED(jint, qvmedia_1get_1karaoke_1volume, (), 0, qvmediasdk_get_karaoke_volume(handle))
QV_GATED(jint, qvmedia_1set_1mic_1volume, (jint volume), 0, qvmediasdk_set_mic_volume(handle, volume))
QV_GATED(jint, qvmedia_1get_1mic_1volume, (), 0, qvmediasdk_get_mic_volume(handle))
QV_GATED(jint, qvmedia_1get_1mic_1min_1volume, (), 0, readRange(qvmediasdk_get_mic_volume_range, handle).low)
QV_GATED(jint, qvmedia_1get_1mic_1max_1volume, (), 0, readRange(qvmediasdk_get_mic_volume_range, handle).high)
QV_GATED(jint, qvmedia_1get_1karaoke_1min_1volume, (), 0, readRange(qvmediasdk_get_karaoke_volume_range, handle).low)
QV_GATED(jint, qvmedia_1get_1karaoke_1max_1volume, (), 0, readRange(qvmediasdk_get_karaoke_volume_range, handle).high)
QV_GATED(jint, qvmedia_1set_1new_1encoder_1type, (jint type), 0, qvmediasdk_set_new_encoder_type(handle, type))
QV_GATED(jint, qvmedia_1send_1callee_1answered, (), 0, qvmediasdk_send_callee_answered(handle))
QV_GATED(jint, qvmedia_1set_1jitter_1config, (jint a, jint b, jint c, jint d), 0, qvmediasdk_set_jitter_config(handle, a, b, c, d))
QV_GATED(jint, qvmedia_1switch_1to_1speaker, (jboolean on), 0, qvmediasdk_switch_to_speaker(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1mute_1me, (jboolean mute), 0, qvmediasdk_mute_me(handle, isTrue(mute)))
QV_GATED(jint, qvmedia_1mute_1player, (jboolean mute), 0, qvmediasdk_mute_player(handle, isTrue(mute)))
QV_GATED(jint, qvmedia_1set_1call_1accepted, (jboolean accepted), 0, qvmediasdk_set_call_accepted(handle, isTrue(accepted)))
QV_GATED(jint, qvmedia_1pause_1media, (), 0, qvmediasdk_pause_media(handle))
QV_GATED(jint, qvmedia_1resume_1media, (), 0, qvmediasdk_resume_media(handle))
QV_GATED(jint, qvmedia_1enable_1peer_1alive_1check, (jboolean on, jint interval), 0, qvmediasdk_enable_peer_alive_check(handle, isTrue(on), interval))
QV_GATED(jint, qvmedia_1enable_1agc, (jboolean on), 0, qvmediasdk_enable_agc(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1enable_1audio_1loop, (jboolean on), 0, qvmediasdk_enable_audio_loop(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1enable_1mic_1test, (jboolean on), 0, qvmediasdk_enable_mic_test(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1set_1volume_1level, (jint level), 0, qvmediasdk_set_volume_level(handle, level))
QV_GATED(jint, qvmedia_1set_1is_1caller, (jboolean caller), 0, qvmediasdk_set_is_caller(handle, isTrue(caller)))
QV_GATED(jint, qvmedia_1set_1max_1player_1count, (jint count), 0, qvmediasdk_set_max_player_count(handle, count))
QV_GATED(jint, qvmedia_1enable_1send_1double_1voice, (jboolean on), 0, qvmediasdk_enable_send_double_voice(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1enable_1compact_1voice_1header, (jboolean on), 0, qvmediasdk_enable_compact_voice_header(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1enable_1p2p, (jboolean on, jboolean second), 0, qvmediasdk_enable_p2p(handle, isTrue(on), isTrue(second)))
QV_GATED(jint, qvmedia_1enable_1app_1rs, (jboolean on), 0, qvmediasdk_enable_app_rs(handle, isTrue(on)))
QV_GATED(jboolean, qvmedia_1is_1rs_1enable, (), JNI_FALSE, qvmediasdk_is_rs_enable(handle))
QV_GATED(jint, qvmedia_1enable_1support_1fast_1mode, (jboolean on), 0, qvmediasdk_enable_support_fast_mode(handle, isTrue(on)))
QV_GATED(jboolean, qvmedia_1is_1fast_1mode_1enable, (), JNI_FALSE, qvmediasdk_is_fast_mode_enable(handle))
QV_GATED(jint, qvmedia_1get_1fast_1stat, (jlong a, jlong b), 0, qvmediasdk_get_fast_stat(handle, a, b))
QV_GATED(jint, qvmedia_1enable_1voip_1call, (jboolean on), 0, qvmediasdk_enable_voip_call(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1enable_1multiframe_1switch, (jboolean on), 0, qvmediasdk_enable_multiframe_switch(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1enable_1app_1cong_1avoid, (jboolean on), 0, qvmediasdk_enable_app_cong_avoid(handle, isTrue(on)))
QV_GATED(jint, qvmedia_1start_1audio_1status_1check, (), 0, qvmediasdk_start_audio_status_check(handle))
QV_GATED(jint, qvmedia_1stop_1audio_1status_1check, (), 0, qvmediasdk_stop_audio_status_check(handle))
QV_GATED(jboolean, qvmedia_1is_1in_1p2p_1mode, (), JNI_FALSE, qvmediasdk_is_in_p2p_mode(handle))
QV_GATED(jint, qvmedia_1get_1rtt, (), -1, qvmediasdk_get_rtt(handle))
QV_GATED(jint, qvmedia_1get_1rttMs, (), -1, qvmediasdk_get_rttMs(handle))
QV_GATED(jint, qvmedia_1get_1rttRs, (), -1, qvmediasdk_get_rttRs(handle))
QV_GATED(jint, qvmedia_1get_1bytes_1read, (), -1, qvmediasdk_get_bytes_read(handle))
QV_GATED(jint, qvmedia_1get_1bytes_1write, (), -1, qvmediasdk_get_bytes_write(handle))
QV_GATED(jint, qvmedia_1get_1bytes_1read_1per_1second, (), -1, qvmediasdk_get_bytes_read_per_second(handle))
QV_GATED(jint, qvmedia_1get_1bytes_1write_1per_1second, (), -1, qvmediasdk_get_bytes_write_per_second(handle))
QV_GATED(jint, qvmedia_1get_1total_1bytes_1read, (), -1, qvmediasdk_get_total_bytes_read(handle))
QV_GATED(jint, qvmedia_1get_1total_1bytes_1write, (), -1, qvmediasdk_get_total_bytes_write(handle))
QV_GATED(jint, qvmedia_1get_1play_1loss_1rate, (), -1, qvmediasdk_get_play_loss_rate(handle))
QV_GATED(jint, qvmedia_1stop_1statistics, (), 0, qvmediasdk_stop_statistics(handle))
QV_GATED(jint, qvmedia_1get_1voice_1broken_1time, (), -1, qvmediasdk_get_voice_broken_time(handle))
QV_GATED(jint, qvmedia_1get_1voice_1broken_1count, (), -1, qvmediasdk_get_voice_broken_count(handle))
QV_GATED(jint, qvmedia_1update_1peers_1network_1type, (jint local, jint remote), 0, qvmediasdk_update_peers_network_type(handle, local, remote))
QV_GATED(jint, qvmedia_1update_1localIp, (jint ip), 0, qvmediasdk_update_localIp(handle, ip))
QV_GATED(jint, qvmedia_1set_1is_1group_1call, (jboolean group), 0, qvmediasdk_set_is_group_call(handle, isTrue(group)))
QV_GATED(jint, qvmedia_1set_1use_1stereo_1player, (jboolean stereo), 0, qvmediasdk_set_use_stereo_player(handle, isTrue(stereo)))
QV_GATED(jint, qvmedia_1set_1vad_1config, (jint a, jint b), 0, qvmediasdk_set_vad_config(handle, a, b))
QV_GATED(jint, qvmedia_1set_1local_1vad_1config, (jint a, jint b), 0, qvmediasdk_set_local_vad_config(handle, a, b))
QV_GATED(jint, qvmedia_1add_1dtmf_1event, (jbyte event), 0, qvmediasdk_add_dtmf_event(handle, signExtended(event)))
QV_GATED(jint, qvmedia_1set_1debug_1mode, (jboolean on), 0, qvmediasdk_set_debug_mode(handle, isTrue(on)))
// The instance only gates the call: the statistics function takes no handle.
QV_GATED(jint, qvmedia_1get_1statistics_1data_1by_1type, (jint type), -1, qvmediasdk_get_statistics_by_type(type))
// clang-format on

// Process-wide: no handle, and they work with or without an instance.
QV_PROXY_NATIVE(jint, qvmedia_1setFixCompactHeader)(JNIEnv*, jobject, jboolean on) {
  return qvmediasdk_setFixCompactHeader(isTrue(on));
}

QV_PROXY_NATIVE(jint, qvmedia_1get_1version_1code)(JNIEnv*, jobject) {
  return qvmediasdk_get_version_code();
}

QV_PROXY_NATIVE(jint, qvmedia_1set_1proxy_1info)(JNIEnv*, jobject, jboolean on, jint a, jint b) {
  return qvmediasdk_set_proxy_info(isTrue(on), a, b);
}

// ---------------------------------------------------------------------------
// Strings and buffers.

namespace {

// The engine keeps its strings; Java gets a copy of the raw bytes, no NUL.
jbyteArray copyEngineString(JNIEnv* env, const char* text) {
  const jsize length = text != nullptr ? static_cast<jsize>(strlen(text)) : 0;
  jbyteArray bytes = env->NewByteArray(length);
  if (bytes != nullptr && length > 0) {
    env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text));
  }
  return bytes;
}

using StatCall = int (*)(QVMEDIASDK_HANDLE, int*, int*);

// The engine writes its two outputs into elements 0 and 1.
void readStat(JNIEnv* env, jobject thiz, const char* native, StatCall engineCall, jintArray stat) {
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  if (handle == nullptr) return;
  WholeInts elements(env, stat, native, "needs an int[] of at least 2 elements", 2);
  if (!elements.ok()) return;
  engineCall(handle, &elements.get()[0], &elements.get()[1]);
}

}  // namespace

QV_RARE_PROXY_NATIVE(void, qvmedia_1set_1model_1info)(JNIEnv* env, jobject thiz, jbyteArray info) {
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  if (handle == nullptr) return;
  jniscoped::ByteArrayElements elements(env, info);
  const char* const problem = info == nullptr ? "is null" : "unavailable";
  if (QV_LOGE_IF_EMPTY(env, elements, "qvmedia_set_model_info: Java array %s", problem)) {
    return;
  }
  const jsize length = env->GetArrayLength(info);
  qvmediasdk_set_model_info(handle, elements.get(), length);
}

// The path is fetched and released even without an instance; the engine
// only ever sees a non-empty path or null.
QV_RARE_PROXY_NATIVE(void, qvmedia_1start_1karaoke)(JNIEnv* env, jobject thiz, jstring path) {
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  MediaSdkHelper* helper = readHelper(env, thiz);
  jniscoped::UtfChars chars(env, path);
  jniscoped::clearRefusal(env, chars);  // characters unavailable: null path
  const char* enginePath = chars.get();
  if (path != nullptr && env->GetStringUTFLength(path) < 1) enginePath = nullptr;
  if (helper != nullptr && handle != nullptr) {
    qvmediasdk_start_karaoke(handle, enginePath, &helper->karaokeListener);
  }
}

QV_RARE_PROXY_NATIVE(jbyteArray, qvmedia_1get_1version)(JNIEnv* env, jobject) {
  return copyEngineString(env, qvmediasdk_get_version());
}

QV_RARE_PROXY_NATIVE(jbyteArray, qvmedia_1get_1version_1tag)(JNIEnv* env, jobject) {
  return copyEngineString(env, qvmediasdk_get_version_tag());
}

QV_RARE_PROXY_NATIVE(void, qvmedia_1get_1audio_1play_1stat)
(JNIEnv* env, jobject thiz, jintArray stat) {
  readStat(env, thiz, "qvmedia_get_audio_play_stat", qvmediasdk_get_audio_play_stat, stat);
}

QV_RARE_PROXY_NATIVE(void, qvmedia_1get_1audio_1send_1stat)
(JNIEnv* env, jobject thiz, jintArray stat) {
  readStat(env, thiz, "qvmedia_get_audio_send_stat", qvmediasdk_get_audio_send_stat, stat);
}

QV_RARE_PROXY_NATIVE(void, qvmedia_1play_1ringtone)
(JNIEnv* env, jobject thiz, jbyteArray data, jboolean loop) {
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  MediaSdkHelper* helper = readHelper(env, thiz);
  if (handle == nullptr || helper == nullptr) return;
  WholeBytes elements(env, data, "qvmedia_play_ringtone", "byte array is null");
  if (!elements.ok()) return;
  qvmediasdk_play_ringtone(handle, elements.get(), elements.length(), &helper->ringtoneListener,
                           isTrue(loop));
}

QV_RARE_PROXY_NATIVE(void, qvmedia_1stop_1play_1ringtone)(JNIEnv* env, jobject thiz) {
  QVMEDIASDK_HANDLE handle = readHandle(env, thiz);
  MediaSdkHelper* helper = readHelper(env, thiz);
  if (handle != nullptr && helper != nullptr) qvmediasdk_stop_play_ringtone(handle);
}

// The third String has no effect; the constant 1 is the engine's.
QV_RARE_PROXY_NATIVE(void, qvmedia_1set_1build_1info)
(JNIEnv* env, jobject, jint code, jstring first, jstring second, jboolean on, jstring /*third*/) {
  // Characters the VM cannot provide reach the engine as null.
  jniscoped::UtfChars firstChars(env, first);
  jniscoped::clearRefusal(env, firstChars);
  jniscoped::UtfChars secondChars(env, second);
  jniscoped::clearRefusal(env, secondChars);
  qvmediasdk_set_mediasdk_buildinfo(code, firstChars.get(), secondChars.get(), isTrue(on), 1);
}

QV_RARE_PROXY_NATIVE(void, qvmedia_1set_1proxy_1auth_1name)
(JNIEnv* env, jobject, jboolean on, jstring name, jstring password) {
  if (name == nullptr || password == nullptr) return;
  jniscoped::UtfChars nameChars(env, name);
  // Unobtainable characters count as a missing String; no Get runs after a failed one.
  jniscoped::UtfChars passwordChars(env, nameChars.ok() ? password : nullptr);
  if (jniscoped::emptyAfterClearing(env, nameChars) ||
      jniscoped::emptyAfterClearing(env, passwordChars)) {
    QV_LOGE("qvmedia_set_proxy_auth_name: credentials unavailable");
    return;
  }
  qvmediasdk_enable_proxy_name_auth(isTrue(on), nameChars.get(), passwordChars.get());
}
