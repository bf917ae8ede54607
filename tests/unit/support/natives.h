// Declarations of the library's exported entry points, for tests that call
// them directly as the VM would.
#ifndef REDAVIVU_TESTS_NATIVES_H
#define REDAVIVU_TESTS_NATIVES_H

#include <jni.h>

extern "C" {

// Declares the C entry points that Java native methods bind to, so that a C++ test can link
// against them and call them like ordinary functions. The Java_ names follow the JNI short-name
// scheme of package, class and method, which lets the VM find them by symbol alone; the load
// hooks, the shared VM pointer and the last helper sit outside that scheme. C linkage keeps every
// name unmangled, so a symbol carries no parameter types and the linker cannot notice a prototype
// that differs from its definition. A direct call skips the VM, so the test itself has to supply
// the environment pointer, the receiver and valid references, and has to run any load hook it
// depends on first.
jint JNI_OnLoad(JavaVM* vm, void* reserved);
// Takes the JavaVM rather than a JNIEnv, because an environment belongs to a single thread while
// the VM pointer is shared by the process. Code that starts from this argument has to obtain an
// environment through GetEnv or AttachCurrentThread before it can make JNI calls.
void JNI_OnUnload(JavaVM* vm, void* reserved);
// With extern and no initializer this is only a declaration, so several test sources can include
// the header without creating a second definition. It is a plain mutable global: a value that one
// test stores here remains visible to later tests in the same process until something overwrites
// it.
extern JavaVM* gJavaVM;
// Unlike JNI_OnLoad, this hook receives a JNIEnv and returns nothing, so it cannot report a JNI
// version or a failure through its result. The VM does not look up a name of this form, so it runs
// only when native code calls it. The environment passed must belong to the calling thread.
void AudioCaptureUnit_JNI_OnLoad(JNIEnv* env, void* reserved);
// Has the same signature as the capture hook above, so the compiler cannot tell if the two are
// mixed up.
void AudioPlayUnit_JNI_OnLoad(JNIEnv* env, void* reserved);

// The second parameter shows how the Java method is declared: jobject means an instance method and
// receives the object itself, while jclass means a static method and receives the class. Changing
// static on the Java side means changing this type here and in the definition; the symbol name
// stays the same, so linking would not reveal a mismatch.
void Java_com_qvsdk_mobile_audio_cap_AudioParams_disableLowVoiceSuppression(JNIEnv*, jobject);
void Java_com_qvsdk_mobile_audio_cap_AudioParams_enableLowVoiceSuppression(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_audio_cap_AudioParams_fetchAecInitDelay(JNIEnv*, jobject);
// There is no return value and no argument beyond the receiver, so any values exchanged with the
// caller have to pass through the object's own members or through native state. A test has to
// inspect one of those to see an effect.
void Java_com_qvsdk_mobile_audio_cap_AudioParams_getAudioParams(JNIEnv*, jobject);
void Java_com_qvsdk_mobile_audio_cap_AudioParams_setAudioParams(JNIEnv*, jobject);
// The AudioProcessConfig entries take jclass because they are static. No instance reaches them, so
// a setting made here cannot be tied to one particular Java object through the arguments.
void Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAGC(JNIEnv*, jclass, jboolean);
void Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableAecm(JNIEnv*, jclass, jboolean);
void Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableNearendAudioProcessing(JNIEnv*,
                                                                                     jclass,
                                                                                     jboolean);
void Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_enableRecFile(JNIEnv*, jclass, jboolean);
void Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setAecmRoutingMode(JNIEnv*, jclass, jint);
// Argument order matters because jboolean and jfloat convert to each other implicitly. A swapped
// call such as (1.5f, true) still compiles and arrives as true and 1.0.
void Java_com_qvsdk_mobile_audio_cap_AudioProcessConfig_setSoundTouchEffect(JNIEnv*, jclass,
                                                                            jboolean, jfloat);
void Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_clearFarQueue(JNIEnv*, jobject);
// The state is a jint, not a jboolean, so values other than 0 and 1 reach the function unchanged.
void Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_updateAudioRecordAllZeroState(JNIEnv*,
                                                                                     jobject, jint);
// The jbyteArray is an opaque reference, not a pointer to bytes. A test has to create it through
// the environment, for example with NewByteArray and SetByteArrayRegion, and cannot pass a C
// buffer. The parameters are identical to those of writeNativeData below, so calling the wrong one
// of the two still compiles.
jint Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_write8Kto16KNativeData(JNIEnv*, jobject,
                                                                              jbyteArray, jint);
jint Java_com_qvsdk_mobile_audio_cap_AudioRecordThread_writeNativeData(JNIEnv*, jobject, jbyteArray,
                                                                       jint);
// All three arguments after the class are jstring, so a swapped order goes unnoticed by the
// compiler. The function returns void, so a test cannot learn the outcome from a result code.
void Java_com_qvsdk_mobile_audio_codec_SilkFileDecoder_nativeDecodeFile(JNIEnv*, jclass, jstring,
                                                                        jstring, jstring);
void Java_com_qvsdk_mobile_audio_render_AudioPlayThread_clearNativeData(JNIEnv*, jobject);
// Returns a jint, yet releaseNativeMixAecm accepts no handle. Whatever is created here can
// therefore be found again only through the receiver or native state, not through a value the test
// passes back.
jint Java_com_qvsdk_mobile_audio_render_AudioPlayThread_createNativeMixAecm(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeData(JNIEnv*, jobject, jbyteArray,
                                                                       jint);
// Shares its parameter list and return type with readNativeData, so the two can be exchanged in a
// test without a compile error; the name is the only thing that separates them.
jint Java_com_qvsdk_mobile_audio_render_AudioPlayThread_readNativeDataInTailUnblocked(JNIEnv*,
                                                                                      jobject,
                                                                                      jbyteArray,
                                                                                      jint);
jint Java_com_qvsdk_mobile_audio_render_AudioPlayThread_releaseNativeMixAecm(JNIEnv*, jobject);
void Java_com_qvsdk_mobile_audio_render_AudioPlayThread_savePlayMinBufferSize(JNIEnv*, jobject,
                                                                              jint);
// The result is a Java string reference, not a char pointer. To compare it, a test has to convert
// it, for instance with GetStringUTFChars, and pair that with ReleaseStringUTFChars.
jstring Java_com_qvsdk_mobile_conn_NetworkStatusBoard_getDebugMessage(JNIEnv*, jclass);
void Java_com_qvsdk_mobile_conn_NetworkStatusBoard_toggleTestButton(JNIEnv*, jclass);
// In a JNI symbol a plain underscore separates name parts, so an underscore inside a Java name is
// written as _1. The ending qvmedia_1add_1dtmf_1event therefore stands for the Java method
// qvmedia_add_dtmf_event. Leaving out a 1 gives a valid C++ name that the VM would not match. The
// jbyte argument is signed and covers -128 to 127.
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1add_1dtmf_1event(JNIEnv*, jobject,
                                                                              jbyte);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1connect(JNIEnv*, jobject);
// Returns void and hands out no handle, and the other proxy calls do not ask for one. The test can
// only identify what it is working on by the receiver it passes, and this call cannot signal
// failure through a result.
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1createSdkIns(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1disconnect(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1agc(JNIEnv*, jobject,
                                                                         jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1app_1cong_1avoid(JNIEnv*,
                                                                                      jobject,
                                                                                      jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1app_1rs(JNIEnv*, jobject,
                                                                             jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1audio_1loop(JNIEnv*, jobject,
                                                                                 jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1compact_1voice_1header(
    JNIEnv*, jobject, jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1mic_1test(JNIEnv*, jobject,
                                                                               jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1multiframe_1switch(JNIEnv*,
                                                                                        jobject,
                                                                                        jboolean);
// Two adjacent jboolean flags have the same type, so exchanging them changes the meaning of the
// call without any diagnostic.
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1p2p(JNIEnv*, jobject, jboolean,
                                                                         jboolean);
// Combines a flag with a jint. Because jboolean converts to jint and back, a call with the two
// reversed compiles: (30, true) would arrive as a nonzero flag and the number 1.
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1peer_1alive_1check(JNIEnv*,
                                                                                        jobject,
                                                                                        jboolean,
                                                                                        jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1send_1double_1voice(JNIEnv*,
                                                                                         jobject,
                                                                                         jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1support_1fast_1mode(JNIEnv*,
                                                                                         jobject,
                                                                                         jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1enable_1voip_1call(JNIEnv*, jobject,
                                                                                jboolean);
// With a void return, figures can reach the caller only through the array. A Java array has a
// fixed length, so the caller decides its size when creating it. After the call a test should read
// it back with GetIntArrayRegion instead of relying on an element pointer obtained earlier, which
// may refer to a copy.
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1audio_1play_1stat(JNIEnv*,
                                                                                    jobject,
                                                                                    jintArray);
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1audio_1send_1stat(JNIEnv*,
                                                                                    jobject,
                                                                                    jintArray);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1bytes_1read(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1bytes_1read_1per_1second(JNIEnv*,
                                                                                           jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1bytes_1write(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1bytes_1write_1per_1second(
    JNIEnv*, jobject);
// Both arguments are jlong, which is 64 bits on 32-bit platforms as well. With this prototype in
// scope a smaller integer is widened correctly; a definition using a narrower type would still
// link but would read its arguments wrongly on some ABIs.
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1fast_1stat(JNIEnv*, jobject,
                                                                             jlong, jlong);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1current_1play_1position(
    JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1file_1duration(JNIEnv*,
                                                                                          jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1max_1volume(JNIEnv*,
                                                                                       jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1min_1volume(JNIEnv*,
                                                                                       jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1karaoke_1volume(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1mic_1max_1volume(JNIEnv*,
                                                                                   jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1mic_1min_1volume(JNIEnv*,
                                                                                   jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1mic_1volume(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1play_1loss_1rate(JNIEnv*,
                                                                                   jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1rtt(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1rttMs(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1rttRs(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1statistics_1data_1by_1type(
    JNIEnv*, jobject, jint);
// The total is returned as a signed 32-bit jint, so the largest count it can express is
// 2147483647, just under 2 GiB.
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1total_1bytes_1read(JNIEnv*,
                                                                                     jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1total_1bytes_1write(JNIEnv*,
                                                                                      jobject);
// Returns a byte array, not a jstring, so the text has no terminating zero and its length comes
// from GetArrayLength. The returned local reference is normally dropped when a native method
// returns to Java; a direct C++ call has no such return, so a long-running test should call
// DeleteLocalRef itself.
jbyteArray Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1version(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1version_1code(JNIEnv*, jobject);
jbyteArray Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1version_1tag(JNIEnv*,
                                                                                     jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1voice_1broken_1count(JNIEnv*,
                                                                                       jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1voice_1broken_1time(JNIEnv*,
                                                                                      jobject);
// jboolean is an unsigned 8-bit type, so streaming the result in a test message may print it as a
// character. Comparing with JNI_TRUE or JNI_FALSE, or converting to bool, avoids that.
jboolean Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1is_1fast_1mode_1enable(JNIEnv*,
                                                                                        jobject);
jboolean Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1is_1in_1p2p_1mode(JNIEnv*,
                                                                                   jobject);
jboolean Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1is_1rs_1enable(JNIEnv*, jobject);
// Pass JNI_TRUE or JNI_FALSE, not an arbitrary integer. The value is narrowed to 8 bits, so 256
// would arrive as 0 and count as false.
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1mute_1me(JNIEnv*, jobject, jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1mute_1player(JNIEnv*, jobject,
                                                                          jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1pause_1karaoke(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1pause_1media(JNIEnv*, jobject);
// Shares its shape, two jints followed by two jintArrays, with qvmedia_resume_media_from_server.
// Each pair has a single type, so the compiler checks neither the order within a pair nor the
// choice between the two functions.
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1pause_1media_1from_1server(
    JNIEnv*, jobject, jint, jint, jintArray, jintArray);
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1play_1ringtone(JNIEnv*, jobject,
                                                                            jbyteArray, jboolean);
// Ten arguments follow the receiver, and five of them are jint, so count positions carefully when
// editing a call. The jbyte is signed: a value of 200 arrives as -56. The last three parameters
// have the same types, in the same order, as those of qvmedia_update_ms.
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1prepare(JNIEnv*, jobject, jint, jint,
                                                                     jint, jbyteArray, jint, jint,
                                                                     jbyte, jintArray, jobjectArray,
                                                                     jobjectArray);
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1releaseSdkIns(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1resume_1karaoke(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1resume_1media(JNIEnv*, jobject);
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1resume_1media_1from_1server(
    JNIEnv*, jobject, jint, jint, jintArray, jintArray);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1send_1callee_1answered(JNIEnv*,
                                                                                    jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1setFixCompactHeader(JNIEnv*, jobject,
                                                                                 jboolean);
// The strings are separated by a jboolean, which guards only part of the order: the first two
// jstrings can still be exchanged silently, while a string placed in the flag's position is
// rejected by the compiler.
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1build_1info(JNIEnv*, jobject,
                                                                              jint, jstring,
                                                                              jstring, jboolean,
                                                                              jstring);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1call_1accepted(JNIEnv*, jobject,
                                                                                 jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1conn_1number(JNIEnv*, jobject,
                                                                               jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1debug_1mode(JNIEnv*, jobject,
                                                                              jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1is_1caller(JNIEnv*, jobject,
                                                                             jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1is_1group_1call(JNIEnv*, jobject,
                                                                                  jboolean);
// Four jints in a row are told apart by position alone, so named constants in a test make a wrong
// order easier to spot.
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1jitter_1config(JNIEnv*, jobject,
                                                                                 jint, jint, jint,
                                                                                 jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1karaoke_1volume(JNIEnv*, jobject,
                                                                                  jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1local_1vad_1config(JNIEnv*,
                                                                                     jobject, jint,
                                                                                     jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1max_1player_1count(JNIEnv*,
                                                                                     jobject, jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1mic_1volume(JNIEnv*, jobject,
                                                                              jint);
// Takes raw bytes, whereas qvmedia_set_build_info takes jstrings. A test has to build a jbyteArray
// here; a jstring is a different reference type in C++ and does not compile.
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1model_1info(JNIEnv*, jobject,
                                                                              jbyteArray);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1new_1encoder_1type(JNIEnv*,
                                                                                     jobject, jint);
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1proxy_1auth_1name(
    JNIEnv*, jobject, jboolean, jstring, jstring);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1proxy_1info(JNIEnv*, jobject,
                                                                              jboolean, jint, jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1use_1stereo_1player(JNIEnv*,
                                                                                      jobject,
                                                                                      jboolean);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1vad_1config(JNIEnv*, jobject,
                                                                              jint, jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1set_1volume_1level(JNIEnv*, jobject,
                                                                                jint);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start_1audio_1status_1check(JNIEnv*,
                                                                                         jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start_1capture(JNIEnv*, jobject);
// Returns void, while the stop, pause and resume calls for karaoke return a jint, so a test cannot
// check this step by its result in the same way.
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start_1karaoke(JNIEnv*, jobject,
                                                                            jstring);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1audio_1status_1check(JNIEnv*,
                                                                                        jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1capture(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1karaoke(JNIEnv*, jobject);
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1play_1ringtone(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1stop_1statistics(JNIEnv*, jobject);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1switch_1to_1speaker(JNIEnv*, jobject,
                                                                                 jboolean);
// The value travels as a signed 32-bit integer, so one with the top bit set looks negative:
// 0x80000001 arrives as -2147483647. Compare it as unsigned when checking bit patterns.
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1update_1localIp(JNIEnv*, jobject,
                                                                             jint);
// Takes three separate arrays and no count, so lengths have to be read from the arrays themselves.
// Elements of a jobjectArray are references that a test sets one at a time with
// SetObjectArrayElement.
void Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1update_1ms(JNIEnv*, jobject, jintArray,
                                                                        jobjectArray, jobjectArray);
jint Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1update_1peers_1network_1type(JNIEnv*,
                                                                                          jobject,
                                                                                          jint,
                                                                                          jint);
// Has no Java_ prefix, so the VM will not bind it by name; it is reached by a direct call or an
// explicit RegisterNatives entry. With C linkage this short name is shared by the whole program,
// so another extern "C" function called loadField would clash with it, even from inside a
// namespace.
void loadField(JNIEnv*, jobject);

}  // extern "C"

#endif  // REDAVIVU_TESTS_NATIVES_H
