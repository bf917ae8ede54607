// The media engine's upcalls: its events and questions, on any engine thread,
// turned into calls of the Java methods whose IDs AudioClient holds (their
// Java types are written on the IDs, audio_client.h); the platform statistics
// provider and the two listeners; and AudioClient's process-wide members,
// which JNI_OnLoad resolves and JNI_OnUnload clears
// (com_qvsdk_mobile_mediasdk_QVMediaJniProxy.cpp).
#include "audio_client.h"

#include "code_size.h"
#include "jni_signature.h"
#include "qv_log.h"
#include "upcall.h"

JavaVM* AudioClient::mJavaVM = nullptr;
jclass AudioClient::mSdkEnvironment = nullptr;
jfieldID AudioClient::mLocalNetType = nullptr;
jfieldID AudioClient::mRemoteNetType = nullptr;
jclass AudioClient::mAudioParams = nullptr;
upcall::Receiver AudioClient::mJniProxyObj;

// ---------------------------------------------------------------------------
// Engine events and questions, on any engine thread.

namespace {

// Engine vectors become new int[]s: all arrays are made first, then filled,
// passed, and deleted in the order they were made, also on threads that
// stay attached. No Java call when an array cannot be made.
void deleteArrays(JNIEnv* env, jintArray first, jintArray second) {
  if (first != nullptr) env->DeleteLocalRef(first);
  if (second != nullptr) env->DeleteLocalRef(second);
}

bool isVector(const int* values, int count, const char* callback) {
  if (count >= 0 && (values != nullptr || count == 0)) return true;
  QV_LOGE("%s: invalid vector (count %d)", callback, count);
  return false;
}

// One copy for the two vector upcalls, which the engine fires on configuration
// changes, not per frame.
REDAVIVU_ONE_COPY void sendVectors(const char* callback,
                                   const jnisig::Method<void(jintArray, jintArray)>& method,
                                   const int* first, const int* second, int count) {
  if (!isVector(first, count, callback) || !isVector(second, count, callback)) return;
  upcall::toJava(callback, AudioClient::mJniProxyObj, [&](JNIEnv* env, jobject proxy) {
    jintArray firstArray = env->NewIntArray(count);
    jintArray secondArray = firstArray != nullptr ? env->NewIntArray(count) : nullptr;
    if (secondArray != nullptr) {
      env->SetIntArrayRegion(firstArray, 0, count, first);
      env->SetIntArrayRegion(secondArray, 0, count, second);
      method.call(env, proxy, firstArray, secondArray);
    }
    deleteArrays(env, firstArray, secondArray);
  });
}

template <typename... Params, typename... Args>
void sendEvent(const char* upcall, const jnisig::Method<void(Params...)>& method, Args... args) {
  upcall::toJava(upcall, AudioClient::mJniProxyObj,
                 [&](JNIEnv* env, jobject proxy) { method.call(env, proxy, args...); });
}

int askAudioParams(const char* upcall, const jnisig::StaticMethod<jint(jint, jint)>& method,
                   int first, int second) {
  return upcall::toJava(
      upcall, AudioClient::mAudioParams,
      [&](JNIEnv* env, jclass params) {
        return static_cast<int>(method.call(env, params, first, second));
      },
      0);
}

int askProxy(const char* upcall, const jnisig::Method<jint()>& method) {
  return upcall::toJava(
      upcall, AudioClient::mJniProxyObj,
      [&](JNIEnv* env, jobject proxy) { return static_cast<int>(method.call(env, proxy)); }, 0);
}

// Unreadable network types are reported as 5.
constexpr int kUnknownNetworkType = 5;

int readNetworkType(const char* upcall, const jfieldID& field) {
  return upcall::toJava(
      upcall, AudioClient::mSdkEnvironment,
      [&](JNIEnv* env, jclass environment) {
        return static_cast<int>(env->GetStaticIntField(environment, field));
      },
      kUnknownNetworkType);
}

}  // namespace

void AudioClient::mediaMsgCallBack(int message) {
  sendEvent("mediaMsgCallBack", mMsgCallBack, message);
}

void AudioClient::callConfigCallBack(int* first, int* second, int count) {
  sendVectors("callConfigCallBack", mCallConfigCallBack, first, second, count);
}

void AudioClient::mediaParamsCallBack(int* first, int* second, int count) {
  sendVectors("mediaParamsCallBack", mMediaParamsCallBack, first, second, count);
}

void AudioClient::speakerChangeCallBack(int* values, int count) {
  if (!isVector(values, count, "speakerChangeCallBack")) return;
  upcall::toJava("speakerChangeCallBack", mJniProxyObj, [&](JNIEnv* env, jobject proxy) {
    jintArray array = env->NewIntArray(count);
    if (array == nullptr) return;
    env->SetIntArrayRegion(array, 0, count, values);
    mSpeakerChangeCallBack.call(env, proxy, array, static_cast<jint>(count));
    env->DeleteLocalRef(array);
  });
}

void AudioClient::localSpeakChangeCallback(int state) {
  sendEvent("localSpeakChangeCallback", mLocalSpeakChangeCallback, state);
}

void AudioClient::localSpeakVolCallback(int volume) {
  sendEvent("localSpeakVolCallback", mLocalSpeakVolCallback, volume);
}

void AudioClient::callerFeeUseoutCallBack(int first, int second) {
  sendEvent("callerFeeUseoutCallBack", mCallerFeeUseoutCallBack, first, second);
}

// The float travels through the variadic call as a double (the typed call
// promotes it) and arrives in Java as the same float.
void AudioClient::statEventCallBack(QVMEDIASDK_STAT_EVENT* event) {
  if (event == nullptr) {
    QV_LOGE("statEventCallBack: null event");
    return;
  }
  sendEvent("statEventCallBack", mStatEventCallBack, static_cast<jint>(event->type),
            static_cast<jfloat>(event->value));
}

int AudioClient::AudioParams_getIntParamFromJava(int first, int second) {
  return askAudioParams("AudioParams_getIntParamFromJava", mAudioParamsGetIntParamFromJava, first,
                        second);
}

int AudioClient::AudioParams_setIntParamToJava(int first, int second) {
  return askAudioParams("AudioParams_setIntParamToJava", mAudioParamsSetIntParamToJava, first,
                        second);
}

bool AudioClient::setThreadPriority(int priority) {
  return upcall::toJava(
      "setThreadPriority", mJniProxyObj,
      [&](JNIEnv* env, jobject proxy) {
        return mSetThreadPriority.call(env, proxy, static_cast<jint>(priority)) != 0;
      },
      false);
}

// ---------------------------------------------------------------------------
// The platform statistics provider and the two listeners.

int PAL_MiscStatImpl::getLocalNetworkType() {
  return readNetworkType("PAL_MiscStatImpl::getLocalNetworkType", AudioClient::mLocalNetType);
}

int PAL_MiscStatImpl::getRemoteNetworkType() {
  return readNetworkType("PAL_MiscStatImpl::getRemoteNetworkType", AudioClient::mRemoteNetType);
}

int PAL_MiscStatImpl::getUsedMemory() {
  return askProxy("PAL_MiscStatImpl::getUsedMemory", AudioClient::mGetMemoryUsage);
}

int PAL_MiscStatImpl::getCPUUsage() {
  return askProxy("PAL_MiscStatImpl::getCPUUsage", AudioClient::mGetCPUUsage);
}

PAL_MiscStatImpl::~PAL_MiscStatImpl() {}

void RingtoneCompletionListener::onCompletion() {
  sendEvent("RingtoneCompletionListener::onCompletion", AudioClient::mRingtoneCompletionCallBack);
}

void KaraokePlayerListener::onStart(int value) {
  sendEvent("KaraokePlayerListener::onStart", AudioClient::mKaraokeStartCallBack,
            static_cast<jint>(value));
}

void KaraokePlayerListener::onStop(_KaraokeSdkStopReason reason) {
  sendEvent("KaraokePlayerListener::onStop", AudioClient::mKaraokeStopCallBack,
            static_cast<jint>(reason));
}
