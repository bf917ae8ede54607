/*
 * Passes a single turn around real threads and writes the run's records to a file descriptor. The
 * turn is current_, guarded by mu_: a thread sleeps on cv_ until current_ holds its own index.
 * runAll gives out the first turn, step offers it to others in mid-run and finish gives it up for
 * good, all three through chooseNext.
 */
#include "scheduler.h"

#include <unistd.h>

#include <cstdlib>

namespace explore {
namespace {

thread_local int tIndex = -1;

}  // namespace

void Report::line(char kind, const std::string& text) {
  std::string out(1, kind);
  if (!text.empty()) out += " " + text;
  // One record a line: a text's own line breaks travel as kLineBreak.
  for (std::size_t i = 2; i < out.size(); ++i) {
    if (out[i] == '\n') out[i] = kLineBreak;
  }
  out += "\n";
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    const ssize_t n = write(fd_, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void Report::fail(const std::string& why) {
  line('F', why);
  _exit(3);
}

Scheduler::Scheduler(std::vector<int> forced, Report& report, std::function<bool(int)> canRun,
                     std::function<std::string(int)> whyWaiting)
    : forced_(std::move(forced)),
      report_(report),
      canRun_(std::move(canRun)),
      whyWaiting_(std::move(whyWaiting)) {}

void Scheduler::enter(int index) {
  tIndex = index;
  std::lock_guard<std::mutex> lock(mu_);
  if (finished_.size() <= static_cast<std::size_t>(index)) finished_.resize(index + 1, false);
}

int Scheduler::self() { return tIndex; }

void Scheduler::waitForTurn() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return current_ == tIndex; });
}

void Scheduler::step(const std::string& what) {
  const int me = tIndex;
  report_.line('S', "T" + std::to_string(me + 1) + " " + what);
  std::unique_lock<std::mutex> lock(mu_);
  // mu_ stays held from the choice until the wait releases it, so no wake-up is lost. If the
  // choice falls on this thread again, the wait returns at once.
  chooseNext(me);
  cv_.wait(lock, [&] { return current_ == me; });
}

void Scheduler::finish() {
  std::lock_guard<std::mutex> lock(mu_);
  // Marked before the choice, so that chooseNext leaves this thread out of the mask and cannot
  // hand the turn back to it.
  finished_[tIndex] = true;
  chooseNext(tIndex);
  tIndex = -1;
}

void Scheduler::runAll(int threads) {
  std::unique_lock<std::mutex> lock(mu_);
  finished_.resize(threads, false);
  chooseNext(-1);
  cv_.wait(lock, [&] {
    for (bool f : finished_) {
      if (!f) return false;
    }
    return true;
  });
}

void Scheduler::chooseNext(int running) {
  std::uint32_t mask = 0;
  int lowest = -1;
  int count = 0;
  for (std::size_t t = 0; t < finished_.size(); ++t) {
    if (finished_[t] || !canRun_(static_cast<int>(t))) continue;
    mask |= 1u << t;
    if (lowest < 0) lowest = static_cast<int>(t);
    ++count;
  }
  // Nobody can run: either some unfinished threads wait on each other, or all have finished and
  // runAll must wake.
  if (count == 0) {
    std::string blocked;
    for (std::size_t t = 0; t < finished_.size(); ++t) {
      if (!finished_[t]) blocked += " T" + std::to_string(t + 1) + " " + whyWaiting_(t) + ";";
    }
    if (!blocked.empty()) report_.fail("deadlock: every live thread waits:" + blocked);
    current_ = -1;
    cv_.notify_all();
    return;
  }
  const bool keepsRunning = running >= 0 && (mask >> running & 1u) != 0;
  int chosen = keepsRunning ? running : lowest;
  // A lone runnable thread uses up no forced choice and reports none. With T1 and T3 runnable
  // after T2 blocked, mask is 5 and, unforced, the record reads "C 5 1 0".
  if (count > 1) {
    if (choices_ < forced_.size()) {
      chosen = forced_[choices_];
      if (chosen < 0 || chosen >= 32 || (mask >> chosen & 1u) == 0) {
        report_.fail("the schedule does not fit this scenario: T" + std::to_string(chosen + 1) +
                     " cannot run at choice " + std::to_string(choices_));
      }
    }
    ++choices_;
    report_.line(
        'C', std::to_string(mask) + " " + std::to_string(running) + " " + std::to_string(chosen));
  }
  current_ = chosen;
  cv_.notify_all();
}

}  // namespace explore
