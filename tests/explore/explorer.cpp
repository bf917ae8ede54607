// The schedule explorer: enumerates the schedules of each scenario with at
// most N preemptions (a switch away from a thread that could have gone on),
// each run in a child process forked from this one before the bridge was
// ever called, so every schedule starts from a freshly loaded library and
// a crash ends only its own child.
//
// Depth first and stateless: a child runs the schedule that its forced
// choices begin and reports every choice it made; each later choice point
// of that run, and each other thread runnable there, is the start of a
// schedule not run yet, kept while within the bound.
//
//   schedule_explorer [--scenario NAME]... [--preemptions N] [--cycles N]
//                     [--jobs N] [--max-schedules N] [--expect-failure]
//                     [--without-pause-points] [--replay CHOICES] [--list]
//
// A failing schedule prints as CHOICES (its forced choices, "1*3,2,1*2" =
// T1, T1, T1, T2, T1, T1); --replay CHOICES (or REPLAY=CHOICES in the
// environment) with --scenario runs it alone and prints every step.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scenarios.h"
#include "scheduler.h"
#include "script.h"
#include "world.h"

namespace explore {
namespace {

#ifdef REDAVIVU_ATTACH_ONCE
constexpr const char* kBuild = "attach-once";
#else
constexpr const char* kBuild = "default";
#endif

struct Options {
  std::vector<std::string> names;
  int preemptions = 2;
  int cycles = 1;
  int jobs = 0;
  long maxSchedules = 200000;
  bool expectFailure = false;
  bool list = false;
  bool pausePoints = true;
  std::string replay;
};

struct ChoicePoint {
  unsigned mask;
  int running;
  int chosen;
};

// What one child told, and how it ended.
struct Outcome {
  std::vector<int> forced;
  std::vector<ChoicePoint> choices;
  std::deque<std::string> tail;  // its last steps
  std::string failure;           // empty when every check held
};

constexpr std::size_t kTailSteps = 24;

std::string choicesText(const std::vector<int>& choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size();) {
    std::size_t run = 1;
    while (i + run < choices.size() && choices[i + run] == choices[i]) ++run;
    if (!text.empty()) text += ",";
    text += std::to_string(choices[i] + 1);
    if (run > 1) text += "*" + std::to_string(run);
    i += run;
  }
  return text.empty() ? "-" : text;
}

std::vector<int> parseChoices(const std::string& text) {
  std::vector<int> choices;
  if (text == "-") return choices;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const std::size_t star = item.find('*');
    const int thread = std::stoi(item.substr(0, star)) - 1;
    const int times = star == std::string::npos ? 1 : std::stoi(item.substr(star + 1));
    choices.insert(choices.end(), static_cast<std::size_t>(times), thread);
  }
  return choices;
}

bool preempts(const ChoicePoint& c) {
  return c.running >= 0 && (c.mask >> c.running & 1u) != 0 && c.chosen != c.running;
}

// A running child: its pipe and what it said so far.
struct Child {
  pid_t pid;
  int fd;
  std::string pending;
  Outcome outcome;
  bool sawOk = false;
  bool verbose = false;
};

Child spawn(const Scenario& scenario, const std::vector<int>& forced, bool verbose) {
  int fds[2];
  if (pipe(fds) != 0) {
    perror("pipe");
    std::exit(2);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    close(fds[0]);
    // The fake's and the runtime's own complaints go into the report too.
    dup2(fds[1], STDERR_FILENO);
    Report report(fds[1]);
    runSchedule(scenario, forced, report);
    report.line('O', "K");
    _exit(0);
  }
  close(fds[1]);
  Child child{pid, fds[0], "", {}, false, verbose};
  child.outcome.forced = forced;
  return child;
}

void takeLine(Child& child, const std::string& line) {
  Outcome& o = child.outcome;
  const char kind = line.empty() ? '?' : line[0];
  std::string text;
  for (std::size_t i = 2; i < line.size(); ++i) {
    text += line[i] == Report::kLineBreak ? std::string("\n    ") : std::string(1, line[i]);
  }
  if (kind == 'C') {
    ChoicePoint c{};
    std::sscanf(text.c_str(), "%u %d %d", &c.mask, &c.running, &c.chosen);
    o.choices.push_back(c);
    return;
  }
  if (kind == 'O' && text == "K") {
    child.sawOk = true;
    return;
  }
  if (kind == 'F') {
    o.failure = text;
    return;
  }
  const std::string shown = kind == 'S' ? text : "(stderr) " + line;
  if (child.verbose) std::printf("  %s\n", shown.c_str());
  o.tail.push_back(shown);
  if (o.tail.size() > kTailSteps) o.tail.pop_front();
}

// Reads what is there; false at the end of the pipe.
bool readFrom(Child& child) {
  char buf[4096];
  const ssize_t n = read(child.fd, buf, sizeof buf);
  if (n <= 0) return false;
  child.pending.append(buf, static_cast<std::size_t>(n));
  std::size_t nl;
  while ((nl = child.pending.find('\n')) != std::string::npos) {
    takeLine(child, child.pending.substr(0, nl));
    child.pending.erase(0, nl + 1);
  }
  return true;
}

Outcome reap(Child& child) {
  close(child.fd);
  int status = 0;
  waitpid(child.pid, &status, 0);
  Outcome& o = child.outcome;
  if (o.failure.empty() && WIFSIGNALED(status)) {
    o.failure = std::string("crashed: ") + strsignal(WTERMSIG(status));
  } else if (o.failure.empty() && !child.sawOk) {
    o.failure = "ended without a report, status " + std::to_string(WEXITSTATUS(status));
  }
  return o;
}

// The schedules that branch off `o`'s run after its forced choices.
void branches(const Outcome& o, int bound, std::vector<std::vector<int>>& work) {
  int used = 0;
  for (std::size_t i = 0; i < o.choices.size(); ++i) {
    const ChoicePoint& c = o.choices[i];
    if (i >= o.forced.size()) {
      for (int t = 0; t < 32; ++t) {
        if ((c.mask >> t & 1u) == 0 || t == c.chosen) continue;
        ChoicePoint other = c;
        other.chosen = t;
        if (used + (preempts(other) ? 1 : 0) > bound) continue;
        std::vector<int> next;
        for (std::size_t j = 0; j < i; ++j) next.push_back(o.choices[j].chosen);
        next.push_back(t);
        work.push_back(std::move(next));
      }
    }
    used += preempts(c) ? 1 : 0;
  }
}

std::vector<int> choicesOf(const Outcome& o) {
  std::vector<int> all;
  for (const ChoicePoint& c : o.choices) all.push_back(c.chosen);
  return all;
}

void printFailure(const Scenario& scenario, const Outcome& o) {
  std::printf("  FAILED schedule: --scenario %s --replay %s\n", scenario.name,
              choicesText(choicesOf(o)).c_str());
  std::printf("    broken: %s\n    last steps:\n", o.failure.c_str());
  for (const std::string& step : o.tail) std::printf("      %s\n", step.c_str());
}

struct Tally {
  long schedules = 0;
  long failed = 0;
  bool cut = false;
  std::map<std::string, long> byFailure;
  std::map<std::string, Outcome> shortest;  // per kind of failure, the one of fewest choices
};

// Runs every schedule of `scenario` within the bound, `jobs` children at a time.
Tally explore(const Scenario& scenario, const Options& options) {
  Tally tally;
  std::vector<std::vector<int>> work{{}};
  std::vector<Child> running;
  while (!work.empty() || !running.empty()) {
    while (!work.empty() && static_cast<int>(running.size()) < options.jobs) {
      if (tally.schedules + static_cast<long>(running.size()) >= options.maxSchedules) {
        tally.cut = true;
        work.clear();
        break;
      }
      running.push_back(spawn(scenario, work.back(), false));
      work.pop_back();
    }
    if (running.empty()) continue;  // cut short with nothing left running
    std::vector<pollfd> fds;
    for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), -1);
    for (std::size_t i = running.size(); i-- > 0;) {
      if (fds[i].revents == 0 || readFrom(running[i])) continue;
      const Outcome o = reap(running[i]);
      running.erase(running.begin() + static_cast<long>(i));
      ++tally.schedules;
      branches(o, options.preemptions, work);
      if (o.failure.empty()) continue;
      ++tally.failed;
      const std::string kind = o.failure.substr(0, o.failure.find(':'));
      ++tally.byFailure[kind];
      auto shortest = tally.shortest.find(kind);
      if (shortest == tally.shortest.end() || o.choices.size() < shortest->second.choices.size()) {
        tally.shortest[kind] = o;
      }
    }
  }
  return tally;
}

int replay(const Scenario& scenario, const std::string& choices) {
  std::printf("%s build, %s, replaying %s:\n", kBuild, scenario.name, choices.c_str());
  Child child = spawn(scenario, parseChoices(choices), true);
  while (readFrom(child)) {
  }
  const Outcome o = reap(child);
  std::printf("choices made: %s\n", choicesText(choicesOf(o)).c_str());
  if (o.failure.empty()) {
    std::printf("every check held\n");
    return 0;
  }
  std::printf("broken: %s\n", o.failure.c_str());
  return 1;
}

Options parse(int argc, char** argv) {
  Options o;
  o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--scenario") {
      o.names.push_back(value());
    } else if (arg == "--preemptions") {
      o.preemptions = std::stoi(value());
    } else if (arg == "--cycles") {
      o.cycles = std::stoi(value());
    } else if (arg == "--jobs") {
      o.jobs = std::max(1, std::stoi(value()));
    } else if (arg == "--max-schedules") {
      o.maxSchedules = std::stol(value());
    } else if (arg == "--replay") {
      o.replay = value();
    } else if (arg == "--expect-failure") {
      o.expectFailure = true;
    } else if (arg == "--without-pause-points") {
      o.pausePoints = false;
    } else if (arg == "--list") {
      o.list = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      std::exit(2);
    }
  }
  if (o.replay.empty() && std::getenv("REPLAY") != nullptr) o.replay = std::getenv("REPLAY");
  return o;
}

int run(int argc, char** argv) {
  const Options options = parse(argc, argv);
  setPausePoints(options.pausePoints);
  std::vector<Scenario> chosen;
  for (const Scenario& s : scenarios(options.cycles)) {
    if (options.names.empty() ||
        std::find(options.names.begin(), options.names.end(), s.name) != options.names.end()) {
      chosen.push_back(s);
    }
  }
  for (const Scenario& s : chosen) {
    try {
      parseThreads(s.threads);
    } catch (const std::invalid_argument& e) {
      std::fprintf(stderr, "scenario %s: %s\n", s.name, e.what());
      return 2;
    }
  }
  if (options.list) {
    for (const Scenario& s : chosen) std::printf("%s\t%s\n", s.name, s.what);
    return 0;
  }
  if (chosen.empty() || chosen.size() < options.names.size()) {
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
  }
  if (!options.replay.empty()) {
    if (chosen.size() != 1) {
      std::fprintf(stderr, "--replay needs one --scenario\n");
      return 2;
    }
    return replay(chosen[0], options.replay);
  }
  long failedScenarios = 0;
  for (const Scenario& s : chosen) {
    const auto begin = std::chrono::steady_clock::now();
    const Tally t = explore(s, options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%s build, %s: %ld schedules (at most %d preemptions%s), %ld failed, %.1f s\n",
                kBuild, s.name, t.schedules, options.preemptions, t.cut ? ", cut short" : "",
                t.failed, seconds);
    for (const auto& [why, count] : t.byFailure) std::printf("  %ld x %s\n", count, why.c_str());
    for (const auto& [why, o] : t.shortest) printFailure(s, o);
    failedScenarios += t.failed != 0;
  }
  std::fflush(stdout);
  if (options.expectFailure) {
    // The scenarios of faults not mended yet: each must still show one.
    if (failedScenarios == static_cast<long>(chosen.size())) return 0;
    std::printf(
        "expected every scenario here to fail on this build; one passes now: "
        "take it off the open faults in tests/explore/CMakeLists.txt\n");
    return 1;
  }
  return failedScenarios == 0 ? 0 : 1;
}

}  // namespace
}  // namespace explore

int main(int argc, char** argv) { return explore::run(argc, argv); }
