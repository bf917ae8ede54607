// Test builds only: a point where the schedule explorer may let another
// thread run, placed where the engine-thread paths change shared state
// without a JNI call. The shipped library is built without them.
#ifndef REDAVIVU_SCHEDULE_POINT_H
#define REDAVIVU_SCHEDULE_POINT_H

#ifdef REDAVIVU_SCHEDULE_POINTS
extern "C" __attribute__((weak)) void redavivu_schedule_point(const char* where);
#define REDAVIVU_SCHEDULE_POINT(where)                                      \
  do {                                                                      \
    if (redavivu_schedule_point != nullptr) redavivu_schedule_point(where); \
  } while (0)
#else
#define REDAVIVU_SCHEDULE_POINT(where) ((void)0)
#endif

#endif  // REDAVIVU_SCHEDULE_POINT_H
