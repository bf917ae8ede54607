// Code that runs a few times per call at most (loading and its lookups,
// creating and releasing an instance, its set-up and queries made once), never
// per frame or per event: compiled for size, and placed away from the code
// that runs per frame or per event. The per-frame data natives, the scalar
// natives and the upcalls keep the build's optimisation.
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

#endif  // REDAVIVU_CODE_SIZE_H
