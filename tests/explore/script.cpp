/*
 * Turns the text of a scenario's threads into events with the waits that hold them back.
 * parseThread reads one thread by itself, cutting each token at '<' and leaving the waits to
 * parseDeps; parseThreads then checks those waits against all the threads together. Numbers are
 * counted from 1 in the text and from 0 in the result.
 */
#include "script.h"

#include <sstream>
#include <stdexcept>

namespace explore {
namespace {

struct Letter {
  char letter;
  Op op;
  const char* name;
};

// Read both ways: parseThread goes from letter to op, opName from op to name. An op without a row
// here cannot be written in a scenario and prints as "?".
constexpr Letter kLetters[] = {
    {'u', Op::kUpcall, "upcall"},
    {'t', Op::kThrowingUpcall, "throwing upcall"},
    {'o', Op::kOomUpcall, "upcall, NewIntArray out of memory"},
    {'C', Op::kStartCapture, "StartCaptureThread"},
    {'c', Op::kStopCapture, "StopCaptureThread"},
    {'j', Op::kJoinCapture, "JoinCaptureThread"},
    {'P', Op::kStartPlay, "StartPlayThread"},
    {'p', Op::kStopPlay, "StopPlayThread"},
    {'k', Op::kJoinPlay, "JoinPlayThread"},
    {'D', Op::kEngineDetach, "engine detaches its thread"},
    {'R', Op::kEngineAttach, "engine attaches its thread"},
    {'A', Op::kAppAttach, "app attaches the thread"},
};

Dep parseDep(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
    throw std::invalid_argument("not <thread>.<event>: " + text);
  }
  // Written from 1, as the threads are named T1, T2, ...
  const int thread = std::stoi(text.substr(0, dot)) - 1;
  const std::string event = text.substr(dot + 1);
  // "2.1" becomes {1, 0}, the first event of T2, and "1.e" becomes {0, kEnd}.
  return {thread, event == "e" ? Dep::kEnd : std::stoi(event) - 1};
}

std::vector<Dep> parseDeps(const std::string& text) {
  std::vector<Dep> deps;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) deps.push_back(parseDep(item));
  return deps;
}

}  // namespace

ThreadScript parseThread(const std::string& text) {
  ThreadScript script;
  std::stringstream tokens(text);
  std::string token;
  while (tokens >> token) {
    const std::size_t lt = token.find('<');
    // Without a '<', lt is npos and head is the whole token; "c<1.1" gives head "c" and one wait.
    const std::string head = token.substr(0, lt);
    const std::vector<Dep> deps =
        lt == std::string::npos ? std::vector<Dep>{} : parseDeps(token.substr(lt + 1));
    // The end is no event: it adds nothing to events, so it takes no event number.
    if (head == "e") {
      script.endAfter = deps;
      continue;
    }
    const Letter* found = nullptr;
    for (const Letter& l : kLetters) {
      if (head.size() == 1 && head[0] == l.letter) found = &l;
    }
    if (found == nullptr) throw std::invalid_argument("unknown event: " + token);
    script.events.push_back({found->op, deps});
  }
  return script;
}

std::vector<ThreadScript> parseThreads(const std::vector<std::string>& threads) {
  std::vector<ThreadScript> scripts;
  for (const std::string& text : threads) scripts.push_back(parseThread(text));
  // Runs only once every thread is parsed, since a wait may name a later thread, as "C e<2.2" on
  // T1 does. The thread index is checked before it is used to look up that thread's events.
  auto check = [&](const Dep& dep, std::size_t waiter) {
    const bool known =
        dep.thread >= 0 && static_cast<std::size_t>(dep.thread) < scripts.size() &&
        static_cast<std::size_t>(dep.thread) != waiter &&
        (dep.event == Dep::kEnd || (dep.event >= 0 && static_cast<std::size_t>(dep.event) <
                                                          scripts[dep.thread].events.size()));
    if (!known)
      throw std::invalid_argument("a wait for no event of another thread: " + threads[waiter]);
  };
  for (std::size_t t = 0; t < scripts.size(); ++t) {
    for (const Event& e : scripts[t].events) {
      for (const Dep& dep : e.after) check(dep, t);
    }
    for (const Dep& dep : scripts[t].endAfter) check(dep, t);
  }
  return scripts;
}

const char* opName(Op op) {
  for (const Letter& l : kLetters) {
    if (l.op == op) return l.name;
  }
  return "?";
}

// Relies on the order of Op: the capture and playback functions must stay together, from
// kStartCapture to kJoinPlay.
bool isThreadFunction(Op op) { return op >= Op::kStartCapture && op <= Op::kJoinPlay; }

}  // namespace explore
