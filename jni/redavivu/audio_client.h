// Process-wide state of the bridge: the binding registry resolved at load,
// the upcall receiver, and the engine callbacks that turn into Java calls
// (defined in audio_client.cpp).
#ifndef REDAVIVU_AUDIO_CLIENT_H
#define REDAVIVU_AUDIO_CLIENT_H

#include <jni.h>
#include <pthread.h>

#include <new>

#include "jni_signature.h"
#include "library_exports.h"
#include "qvmediasdk.h"
#include "upcall_receiver.h"

class AudioClient {
 public:
  // Written by JNI_OnLoad / JNI_OnUnload only. Each upcall's ID carries the
  // type of its Java method, which its lookup and its calls are checked
  // against (jni_signature.h); being typed, they are defined here.
  static JavaVM* mJavaVM;
  static inline jnisig::Method<void(jintArray, jintArray)> mCallConfigCallBack;
  static inline jnisig::Method<void(jintArray, jintArray)> mMediaParamsCallBack;
  static inline jnisig::Method<void(jint)> mMsgCallBack;
  static inline jnisig::Method<void(jintArray, jint)> mSpeakerChangeCallBack;
  static inline jnisig::Method<void(jint)> mLocalSpeakChangeCallback;
  static inline jnisig::Method<void(jint)> mLocalSpeakVolCallback;
  static inline jnisig::Method<void(jint, jint)> mCallerFeeUseoutCallBack;
  static inline jnisig::Method<void()> mRingtoneCompletionCallBack;
  static inline jnisig::Method<jint()> mGetMemoryUsage;
  static inline jnisig::Method<jint()> mGetCPUUsage;
  static inline jnisig::Method<void(jint)> mKaraokeStartCallBack;
  static inline jnisig::Method<void(jint)> mKaraokeStopCallBack;
  static inline jnisig::Method<void(jint, jfloat)> mStatEventCallBack;
  static inline jnisig::Method<jboolean(jint)> mSetThreadPriority;
  static jclass mSdkEnvironment;
  static jfieldID mLocalNetType;
  static jfieldID mRemoteNetType;
  static jclass mAudioParams;
  static inline jnisig::StaticMethod<jint(jint, jint)> mAudioParamsGetIntParamFromJava;
  static inline jnisig::StaticMethod<jint(jint, jint)> mAudioParamsSetIntParamToJava;

  // The upcall receiver: the proxy object of the latest qvmedia_createSdkIns.
  // Written by create and release, used by engine threads at any moment; see
  // upcall_receiver.h for when its reference is deleted.
  static upcall::Receiver mJniProxyObj;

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

// One per engine instance; its address lives in native_mediaSdkHelper. The
// engine may call its members after release (see HelperPool), so a helper,
// once made, is never destroyed.
struct MediaSdkHelper {
  PAL_MiscStatImpl miscStat;
  RingtoneCompletionListener ringtoneListener;
  KaraokePlayerListener karaokeListener;
};

// Helpers the engine may still reach. It holds the statistics provider
// process-wide (until a later create registers another) and the listeners
// beyond release, and may be inside one of their calls when release runs; a
// destructor would even swap the virtual table under such a call. So no
// helper is ever destroyed or freed: release returns it here and a later
// create takes it again. Their members hold no state, so a reused helper
// serves exactly as a new one, and the pool holds no more helpers than the
// most instances that were ever live at once. Create and release run on Java
// threads, for different proxy objects possibly at once: hence the lock,
// which is never held across a JNI or engine call.
class HelperPool {
 public:
  MediaSdkHelper* take() {
    {
      Lock lock(mutex_);
      if (Pooled* helper = free_) {
        free_ = helper->next;
        return helper;
      }
    }
    return new (std::nothrow) Pooled();
  }

  void give(MediaSdkHelper* helper) {
    Pooled* pooled = static_cast<Pooled*>(helper);
    Lock lock(mutex_);
    pooled->next = free_;
    free_ = pooled;
  }

 private:
  // One allocation holding the three members; `next` links the pool.
  struct Pooled : MediaSdkHelper {
    Pooled* next = nullptr;
  };

  // A plain pthread mutex: std::mutex would bring in its error path
  // (std::__throw_system_error), which a default mutex never takes.
  class Lock {
   public:
    explicit Lock(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~Lock() { pthread_mutex_unlock(&mutex_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pthread_mutex_t& mutex_;
  };

  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  Pooled* free_ = nullptr;
};

#endif  // REDAVIVU_AUDIO_CLIENT_H
