// The library's exported names beyond the Java natives, whose declarations
// javac generates from the SDK classes, and beyond JNI_OnLoad and
// JNI_OnUnload, which jni.h declares.
#ifndef REDAVIVU_LIBRARY_EXPORTS_H
#define REDAVIVU_LIBRARY_EXPORTS_H

#include <jni.h>

extern "C" {

// The VM the library was loaded into; null before loading and after unloading.
JNIEXPORT extern JavaVM* gJavaVM;

// Resolves AudioParams' six field IDs from the class of javaParams; the
// exchange natives call it on first use.
JNIEXPORT void loadField(JNIEnv* env, jobject javaParams);

// Bind the capture and playback thread units; JNI_OnLoad calls them last.
JNIEXPORT void AudioCaptureUnit_JNI_OnLoad(JNIEnv* env, void* reserved);
JNIEXPORT void AudioPlayUnit_JNI_OnLoad(JNIEnv* env, void* reserved);

}  // extern "C"

#endif  // REDAVIVU_LIBRARY_EXPORTS_H
