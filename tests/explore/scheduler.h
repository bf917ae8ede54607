// The schedule of one run: real threads, exactly one of which runs at a
// time. A thread runs until its next step (a JNI call, an engine event, a
// pause point of the bridge, a Java join that must wait), where the
// scheduler may hand the turn to another runnable thread.
//
// Which thread runs next is a choice only where more than one can run; the
// first choices are forced (the schedule being explored or replayed), later
// ones keep the running thread while it can run, else take the runnable
// thread of lowest index. Each choice is reported as it is made, so that a
// run that crashes still tells its schedule.
#ifndef REDAVIVU_TESTS_EXPLORE_SCHEDULER_H
#define REDAVIVU_TESTS_EXPLORE_SCHEDULER_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace explore {

// The child's reports to the explorer, one line each: "C <runnable mask>
// <running thread> <chosen thread>" per choice, "S <text>" per step, "F
// <text>" for a broken invariant, "OK" at a clean end.
class Report {
 public:
  static constexpr char kLineBreak = '\x1e';

  explicit Report(int fd) : fd_(fd) {}
  void line(char kind, const std::string& text);
  // Reports the broken invariant and ends the process at once.
  [[noreturn]] void fail(const std::string& why);

 private:
  int fd_;
};

class Scheduler {
 public:
  // `canRun(t)`: whether thread t, not finished, may go on now (it waits for
  // no other thread's event and for no Java thread).
  Scheduler(std::vector<int> forced, Report& report, std::function<bool(int)> canRun,
            std::function<std::string(int)> whyWaiting);

  // On a new thread: it becomes thread `index` (0, 1, ... in order).
  void enter(int index);
  // The calling thread's index, -1 on a thread not scheduled here.
  static int self();

  // On a scheduled thread: its turn comes the first time.
  void waitForTurn();
  // A step ends on the calling thread; another thread may run before it goes on.
  void step(const std::string& what);
  // The calling thread is done for good: the turn passes, and it never waits again.
  void finish();
  // On the controlling thread, once every thread waits for its first turn:
  // runs them all to their end.
  void runAll(int threads);

 private:
  // With mu_ held: hands the turn on from `running` (-1: none yet).
  void chooseNext(int running);

  std::vector<int> forced_;
  std::size_t choices_ = 0;
  Report& report_;
  std::function<bool(int)> canRun_;
  std::function<std::string(int)> whyWaiting_;
  std::mutex mu_;
  std::condition_variable cv_;
  int current_ = -1;
  std::vector<bool> finished_;
};

}  // namespace explore

#endif  // REDAVIVU_TESTS_EXPLORE_SCHEDULER_H
