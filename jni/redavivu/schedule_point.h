// Test builds only: a point where the schedule explorer may let another
// thread run. It marks a write of the engine-thread state that no JNI call
// falls beside (a unit's claim and debt, a thread's record), so that the
// explorer can stop a thread right there. The shipped library is built
// without REDAVIVU_SCHEDULE_POINTS and holds no trace of it.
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
