// Code placement: where the bridge's code goes, and how it is optimised.
//
// Code that runs a few times per call at most (loading and its lookups,
// creating and releasing an instance, its set-up and queries made once), never
// per frame or per event: compiled for size, and placed away from the code
// that runs per frame or per event. The per-frame data natives, the scalar
// natives and the upcalls keep the build's optimisation. Such code is marked
// function by function (REDAVIVU_RARE, REDAVIVU_COLD below), or, where a whole
// file is such code, the file is compiled for size (-Os, except in Debug).
// The files compiled for size, one a line; jni/redavivu/CMakeLists.txt reads
// this list and compiles each for size:
//   size: AudioCaptureUnitJni.cpp
//   size: AudioPlayUnitJni.cpp
//   size: thread_exit.cpp
//   size: thread_unit.cpp
//   size: server_list.cpp
//   size: com_qvsdk_mobile_audio_cap_AudioParams.cpp
//   size: com_qvsdk_mobile_audio_codec_SilkFileDecoder.cpp
// (the parameter exchange, the start, stop and join of the audio threads, a
// thread's end, the server lists, a file decode). Every file that uses a mark
// includes this header itself.
#ifndef REDAVIVU_CODE_SIZE_H
#define REDAVIVU_CODE_SIZE_H

// gcc optimises a cold function for size; clang needs minsize for that.
#if defined(__clang__)
#define REDAVIVU_RARE __attribute__((cold, minsize))
#else
#define REDAVIVU_RARE __attribute__((cold))
#endif

// An error path: never inlined into the code that may reach it, and like
// the rare code compiled for size and placed apart.
#define REDAVIVU_COLD __attribute__((noinline, cold))

// Per-event code shared by several callers, kept as one copy rather than
// inlined into each; it keeps the build's optimisation.
#define REDAVIVU_ONE_COPY __attribute__((noinline))

#endif  // REDAVIVU_CODE_SIZE_H
