// What a scenario asks of its engine threads: per thread a list of engine
// events, each of which may wait for events of other threads (the order the
// engine keeps among its own threads), and the thread's end.
#ifndef REDAVIVU_TESTS_EXPLORE_SCRIPT_H
#define REDAVIVU_TESTS_EXPLORE_SCRIPT_H

#include <string>
#include <vector>

namespace explore {

enum class Op {
  kUpcall,          // u: a message upcall
  kThrowingUpcall,  // t: the same, its Java handler throws
  kOomUpcall,       // o: a vector upcall whose NewIntArray fails
  kStartCapture,    // C
  kStopCapture,     // c
  kJoinCapture,     // j
  kStartPlay,       // P
  kStopPlay,        // p
  kJoinPlay,        // k
  kEngineDetach,    // D: the engine detaches its thread through gJavaVM
  kEngineAttach,    // R: the engine attaches (or re-attaches) its thread through gJavaVM
  kAppAttach,       // A: the app attaches the thread before the engine uses it
};

// An event of thread `thread`, by index; kEnd is that thread's end.
struct Dep {
  static constexpr int kEnd = -1;
  int thread;
  int event;
};

struct Event {
  Op op;
  std::vector<Dep> after;
};

struct ThreadScript {
  std::vector<Event> events;
  std::vector<Dep> endAfter;  // the thread ends only after these
};

// One thread in the notation of the scenario table: events separated by
// spaces, each a letter above, optionally followed by '<' and the events it
// waits for, comma-separated, as <thread>.<event> counted from 1 (T1's
// first event is 1.1) or <thread>.e for a thread's end; a last token
// "e<..." makes the end wait. "C c<1.1 j<2.1" is a start, then a stop once
// T1's first event ran, then a join once T2's did. Throws
// std::invalid_argument for anything else.
ThreadScript parseThread(const std::string& text);

// Every thread of `threads` parsed, each wait checked to name an event or
// end of another thread that exists. Throws std::invalid_argument.
std::vector<ThreadScript> parseThreads(const std::vector<std::string>& threads);

const char* opName(Op op);

// True for the six thread functions of the units.
bool isThreadFunction(Op op);

}  // namespace explore

#endif  // REDAVIVU_TESTS_EXPLORE_SCRIPT_H
