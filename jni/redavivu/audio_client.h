// Process-wide state of the bridge: the binding registry resolved at load,
// the upcall receiver, and the engine callbacks that turn into Java calls.
#ifndef REDAVIVU_AUDIO_CLIENT_H
#define REDAVIVU_AUDIO_CLIENT_H

#include <jni.h>

#include "library_exports.h"
#include "qvmediasdk.h"

class AudioClient {
 public:
  // Written by JNI_OnLoad / JNI_OnUnload only.
  static JavaVM* mJavaVM;
  static jmethodID mCallConfigCallBack;
  static jmethodID mMediaParamsCallBack;
  static jmethodID mMsgCallBack;
  static jmethodID mSpeakerChangeCallBack;
  static jmethodID mLocalSpeakChangeCallback;
  static jmethodID mLocalSpeakVolCallback;
  static jmethodID mCallerFeeUseoutCallBack;
  static jmethodID mRingtoneCompletionCallBack;
  static jmethodID mGetMemoryUsage;
  static jmethodID mGetCPUUsage;
  static jmethodID mKaraokeStartCallBack;
  static jmethodID mKaraokeStopCallBack;
  static jmethodID mStatEventCallBack;
  static jmethodID mSetThreadPriority;
  static jclass mSdkEnvironment;
  static jfieldID mLocalNetType;
  static jfieldID mRemoteNetType;
  static jclass mAudioParams;
  static jmethodID mAudioParamsGetIntParamFromJava;
  static jmethodID mAudioParamsSetIntParamToJava;

  // The upcall receiver: the proxy object of the latest qvmedia_createSdkIns.
  static jobject mJniProxyObj;

  // Engine events, called on any engine thread.
  static void mediaMsgCallBack(int message);
  static void callConfigCallBack(int* first, int* second, int count);
  static void mediaParamsCallBack(int* first, int* second, int count);
  static void speakerChangeCallBack(int* values, int count);
  static void localSpeakChangeCallback(int state);
  static void localSpeakVolCallback(int volume);
  static void callerFeeUseoutCallBack(int first, int second);
  static void statEventCallBack(QVMEDIASDK_STAT_EVENT* event);

  // Engine questions answered by Java.
  static int AudioParams_getIntParamFromJava(int first, int second);
  static int AudioParams_setIntParamToJava(int first, int second);
  static bool setThreadPriority(int priority);
};

// The platform statistics the engine asks for; every answer comes from Java.
class PAL_MiscStatImpl : public qvmobile::PAL_MiscStat {
 public:
  int getLocalNetworkType() override;
  int getRemoteNetworkType() override;
  int getUsedMemory() override;
  int getCPUUsage() override;
  virtual ~PAL_MiscStatImpl();
};

class RingtoneCompletionListener : public IRingtoneSdkCompletionListener {
 public:
  void onCompletion() override;
};

class KaraokePlayerListener : public IKaraokePlayerListener {
 public:
  void onStart(int value) override;
  void onStop(_KaraokeSdkStopReason reason) override;
};

// One per engine instance; its address lives in native_mediaSdkHelper.
struct MediaSdkHelper {
  PAL_MiscStatImpl miscStat;
  RingtoneCompletionListener ringtoneListener;
  KaraokePlayerListener karaokeListener;
};

#endif  // REDAVIVU_AUDIO_CLIENT_H
