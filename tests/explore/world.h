// One schedule of one scenario, run in a process of its own: the SDK's Java
// classes on the fake JNI, the bridge loaded into it, the scenario's engine
// threads run by the scheduler, and the invariants checked after each step.
#ifndef REDAVIVU_TESTS_EXPLORE_WORLD_H
#define REDAVIVU_TESTS_EXPLORE_WORLD_H

#include <string>
#include <vector>

#include "scheduler.h"

namespace explore {

struct Scenario {
  const char* name;
  const char* what;
  // One entry per engine thread T1, T2, ... (script.h's notation).
  std::vector<std::string> threads;
  // A thread attached again gets its last JNIEnv* again.
  bool reuseEnv = false;
};

// Whether the bridge's pause points are steps (default); off, only the JNI
// calls and the events are, to show what an explorer without them misses.
void setPausePoints(bool on);

// Runs the schedule that `forced` begins; a broken invariant ends the
// process with its report. Returns when every check held.
void runSchedule(const Scenario& scenario, const std::vector<int>& forced, Report& report);

}  // namespace explore

#endif  // REDAVIVU_TESTS_EXPLORE_WORLD_H
