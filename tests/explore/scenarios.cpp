#include "scenarios.h"

#include <string>

namespace explore {
namespace {

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? " " : "") + text;
  return out;
}

}  // namespace

// Events: u upcall, t throwing upcall, o upcall out of memory, C c j capture
// start, stop, join, P p k the same for playback, D R the engine detaches
// or attaches its own thread, A the app attaches it; "<1.2" waits for T1's
// second event, "<1.e" for T1's end, "e<..." delays the thread's end.
std::vector<Scenario> scenarios(int cycles) {
  const std::string cycle = "C c j";
  return {
      {"kept-env-after-engine-detach",
       "the engine detaches its thread after an upcall attached it, then another upcall",
       {"u D u", "u"}},
      {"kept-env-after-reattach-same-address",
       "the engine detaches and re-attaches its thread, getting the same env, then an upcall",
       {"u D R u"},
       true},
      {"upcall-threads-end-during-cycles",
       "upcall-only threads end while another thread starts, stops and joins the capture",
       {repeated(cycle, cycles), "u", "u"}},
      {"starter-ends-during-later-cycle",
       "the thread of the first start ends while another thread runs the later cycles",
       {"C e<2.2", "c<1.1 j " + repeated(cycle, cycles)}},
      {"stop-elsewhere-then-starter-ends-then-join",
       "start on T1, stop on T2, T1 ends, join on T3",
       {"C", "c<1.1", "j<2.1,1.e"}},
      {"stop-on-starter-then-it-ends-join-elsewhere",
       "start and stop on T1, which then ends while T2 joins",
       {"C c", "j<1.2"}},
      {"capture-thread-upcalls-throw",
       "a throwing and an out-of-memory upcall on the capture start's thread, then its stop",
       {"C t o c j"}},
      {"app-thread-starts-capture-and-ends",
       "a capture start on a thread the app attached, which then ends; stop and join elsewhere",
       {"A C", "c<1.2 j"}},
      {"app-thread-starts-and-stops-capture",
       "a capture start, stop and join on a thread the app attached",
       {"A C c j"}},
      {"starter-ends-then-later-start",
       "a capture start whose thread ends without a stop, then a whole cycle on another thread",
       {"C", "C<1.e c j"}},
      {"starter-ends-while-stopped-elsewhere",
       "a capture start whose thread ends while another thread stops and joins it",
       {"C", "c<1.1 j"}},
      {"starter-ends-after-its-stop",
       "start and stop on T1, which ends; then a join on T2",
       {"C c", "j<1.e"}},
      {"playback-across-threads",
       "playback started on T1, stopped on T2, joined on T1 while upcalls run on T3",
       {"P k<2.1", "p<1.1", "u"}},
      {"upcalls-on-a-fresh-thread",
       "throwing and out-of-memory upcalls, bridge-attached",
       {"t o u"}},
      {"upcalls-on-an-app-thread",
       "throwing and out-of-memory upcalls on a thread the app attached",
       {"A t o u"}},
      {"upcalls-on-an-engine-thread",
       "throwing and out-of-memory upcalls on a thread the engine attached itself",
       {"R t o u"}},
      {"upcalls-after-an-upcall",
       "throwing and out-of-memory upcalls after a plain one",
       {"u t o u"}},
      // The explorer's own check: a join that nothing stops waits for good,
      // which must show as a deadlock.
      {"join-without-stop", "a capture joined without a stop: must deadlock", {"C j"}},
  };
}

}  // namespace explore
