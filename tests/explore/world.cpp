// The world of one schedule: the engine threads' events, the Java capture and
// playback threads, what the engine may expect of its units, and the checks.
//
// Only one thread runs at a time and the turn passes through the
// scheduler's mutex, so the state here needs no lock of its own.
#include "world.h"

#include <pthread.h>

#include <future>
#include <optional>
#include <set>
#include <thread>

#include "library_exports.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "script.h"
#include "sdk_fixture.h"

namespace explore {
namespace {

using sdktest::kAttachOnce;

// Who made a thread's current attachment. The explorer makes the app's and
// the engine's attaches and detaches itself, so every other one is the
// bridge's.
enum class Owner { kNone, kBridge, kApp, kEngine };

const char* ownerName(Owner owner) {
  switch (owner) {
    case Owner::kNone:
      return "nobody";
    case Owner::kBridge:
      return "the bridge";
    case Owner::kApp:
      return "the app";
    case Owner::kEngine:
      return "the engine";
  }
  return "?";
}

// Who makes the calling thread's attach and detach calls right now.
thread_local Owner tActor = Owner::kBridge;
// The next message upcall's Java handler throws.
thread_local bool tThrowNext = false;
// The Java thread whose start() ran during the current event.
thread_local std::string tStarted;

std::string threadName(int index) { return "T" + std::to_string(index + 1); }

// What the engine may expect of one unit, from the order of its own calls.
struct UnitView {
  explicit UnitView(const char* unitName, std::string javaThread = {}, int starterThread = -1)
      : name(unitName), held(std::move(javaThread)), starter(starterThread) {}

  const char* name;
  std::string held;  // the Java thread of the last start that worked
  int starter;
  bool stopDone = false;
  bool joinDone = false;
  // The starter began to end before any stop completed: the bridge may let
  // go of the Java thread itself, and later stops and joins find nothing.
  bool abandoned = false;

  // Whether the engine may start the unit again and expect it to work.
  bool free(const std::vector<bool>& finished) const {
    return held.empty() || joinDone || (abandoned && finished[starter]);
  }
  // Whether stop and join must act on `held`.
  bool owed() const { return !held.empty() && !joinDone && !abandoned; }
};

class World;
World* gWorld = nullptr;
bool gPausePoints = true;

void onFinishKey(void* value);
void onForeignKey(void* value);

class World : public sdktest::BridgeTest {
 public:
  World(const Scenario& scenario, Report& report, std::vector<int> forced)
      : scenario_(scenario),
        report_(report),
        sched_(
            std::move(forced), report, [this](int t) { return canRun(t); },
            [this](int t) { return whyWaiting(t); }) {
    scripts_ = parseThreads(scenario.threads);
    const std::size_t n = scripts_.size();
    label_.resize(n);
    owner_.assign(n, Owner::kNone);
    at_.assign(n, 0);
    done_.assign(n, 0);
    parked_.assign(n, true);
    finished_.assign(n, false);
    startedCapture_.assign(n, false);
    currentOp_.resize(n);
    blockedOn_.resize(n);
    lines_.resize(n);
  }

  void TestBody() override {}

  void run();
  void atVmCall(const std::string& entry);
  void atPoint(const char* where);
  void finishThread();
  void foreignEnd(Owner owner);
  pthread_key_t finishKey() const { return finishKey_; }

 private:
  void defineJavaThreads();
  void threadBody(int index);
  void runEvent(int index, Op op);
  void runUpcall(int index, Op op);
  void checkUpcallLines(int index, Op op, Owner before);
  void checkStart(UnitView& unit, int index, bool worked, bool wasFree);
  void checkStop(UnitView& unit, int index);
  void checkJoin(UnitView& unit, int index);
  void beginEnd(int index);
  void finalChecks();
  void probeNextCycle();

  // A step ends on the calling thread `index`: the checks, then the turn.
  void stepHere(int index, const std::string& what);
  void checkAfterStep(int index);
  void drainLog(int index);
  void checkLine(const std::string& line);
  std::string linesOf(int index) const;

  bool canRun(int t) const;
  std::string whyWaiting(int t) const;
  const std::vector<Dep>& depsOf(int t) const;

  [[noreturn]] void fail(const std::string& why) { report_.fail(why); }

  const Scenario& scenario_;
  Report& report_;
  Scheduler sched_;
  std::vector<ThreadScript> scripts_;
  std::vector<std::string> label_;  // the fake's name of each thread
  std::vector<Owner> owner_;
  std::vector<std::size_t> at_;    // the event each thread is at (its end past the last)
  std::vector<std::size_t> done_;  // events each thread completed
  std::vector<bool> parked_;       // waiting at the start of its event
  std::vector<bool> finished_;
  std::vector<bool> startedCapture_;
  std::vector<std::optional<Op>> currentOp_;
  std::vector<std::string> blockedOn_;           // the Java thread a join waits for
  std::vector<std::vector<std::string>> lines_;  // log lines of the current event or end

  std::set<std::string> started_, stopped_, joined_;  // Java threads
  int javaStarts_ = 0;
  UnitView capture_{UnitView("capture")};
  UnitView play_{UnitView("playback")};

  std::size_t seenViolations_ = 0;
  std::size_t seenDetachExceptions_ = 0;
  int seenLog_ = 0;
  std::size_t baselineRefs_ = 0;
  pthread_key_t foreignKey_;
  pthread_key_t finishKey_;
};

// --- The Java side ----------------------------------------------------------

// The capture and playback threads: start() starts one, the stop method
// lets it end, and join() waits for that end. A join that must wait blocks
// its engine thread, which cannot run until some thread's stop came.
void World::defineJavaThreads() {
  struct ThreadClass {
    const char* cls;
    const char* stop;
  };
  for (const ThreadClass& t : {ThreadClass{sdktest::kRecordThreadClass, "stopRecord"},
                               ThreadClass{sdktest::kPlayThreadClass, "stopPlay"}}) {
    jvm.defineClass(t.cls)
        .method("start", "()V",
                [this](JNIEnv*, jobject self, const std::vector<jvalue>&) {
                  tStarted = jvm.label(self);
                  started_.insert(tStarted);
                  ++javaStarts_;
                  return jvalue{};
                })
        .method(t.stop, "()V",
                [this](JNIEnv*, jobject self, const std::vector<jvalue>&) {
                  stopped_.insert(jvm.label(self));
                  return jvalue{};
                })
        .method("join", "()V", [this](JNIEnv*, jobject self, const std::vector<jvalue>&) {
          const std::string java = jvm.label(self);
          if (started_.count(java) != 0 && stopped_.count(java) == 0) {
            const int index = Scheduler::self();
            if (index < 0) fail("a join outside the explored threads would wait for good: " + java);
            blockedOn_[index] = java;
            stepHere(index, "blocked in " + java + ".join()");
            blockedOn_[index].clear();
          }
          joined_.insert(java);
          return jvalue{};
        });
  }
  jvm.defineClass(sdktest::kProxyClass)
      .method("onMsgCallBack", "(I)V", [this](JNIEnv*, jobject, const std::vector<jvalue>&) {
        if (tThrowNext) jvm.throwJava("java/lang/IllegalStateException", "from the handler");
        tThrowNext = false;
        return jvalue{};
      });
}

// --- Threads and events ------------------------------------------------------

bool World::canRun(int t) const {
  if (!blockedOn_[t].empty() && stopped_.count(blockedOn_[t]) == 0) return false;
  if (!parked_[t]) return true;
  for (const Dep& dep : depsOf(t)) {
    if (dep.event == Dep::kEnd ? !finished_[dep.thread]
                               : done_[dep.thread] <= static_cast<std::size_t>(dep.event)) {
      return false;
    }
  }
  return true;
}

const std::vector<Dep>& World::depsOf(int t) const {
  const ThreadScript& s = scripts_[t];
  return at_[t] < s.events.size() ? s.events[at_[t]].after : s.endAfter;
}

std::string World::whyWaiting(int t) const {
  if (!blockedOn_[t].empty()) return "in " + blockedOn_[t] + ".join()";
  std::string deps;
  for (const Dep& d : depsOf(t)) {
    deps += " " + threadName(d.thread) + "." +
            (d.event == Dep::kEnd ? std::string("e") : std::to_string(d.event + 1));
  }
  return "waits for" + deps;
}

void World::threadBody(int index) {
  const ThreadScript& script = scripts_[index];
  sched_.waitForTurn();
  for (std::size_t k = 0; k < script.events.size(); ++k) {
    at_[index] = k;
    parked_[index] = true;
    stepHere(index, std::string("event ") + opName(script.events[k].op));
    parked_[index] = false;
    runEvent(index, script.events[k].op);
    done_[index] = k + 1;
  }
  at_[index] = script.events.size();
  parked_[index] = true;
  stepHere(index, "event: the thread ends");
  parked_[index] = false;
  beginEnd(index);
  // Its pthread key destructors run now: the bridge's, the app's or the
  // engine's detach, and last onFinishKey, which finishes it.
}

void World::runEvent(int index, Op op) {
  currentOp_[index] = op;
  lines_[index].clear();
  tStarted.clear();
  const Owner before = owner_[index];
  UnitView& unit = op <= Op::kJoinCapture ? capture_ : play_;
  const bool wasFree = unit.free(finished_);
  JNIEnv* env = nullptr;
  switch (op) {
    case Op::kUpcall:
    case Op::kThrowingUpcall:
    case Op::kOomUpcall:
      runUpcall(index, op);
      drainLog(index);
      checkUpcallLines(index, op, before);
      break;
    case Op::kStartCapture: {
      int result = -1;
      qvsub_fire_start_capture_thread(QVSUB_CALLER_THREAD, &result);
      drainLog(index);
      startedCapture_[index] = true;
      checkStart(unit, index, result == 0, wasFree);
      break;
    }
    case Op::kStartPlay:
      qvsub_fire_start_play_thread(0, QVSUB_CALLER_THREAD);
      drainLog(index);
      checkStart(unit, index, !tStarted.empty(), wasFree);
      break;
    case Op::kStopCapture:
    case Op::kStopPlay:
      (op == Op::kStopCapture ? qvsub_fire_stop_capture_thread
                              : qvsub_fire_stop_play_thread)(QVSUB_CALLER_THREAD);
      drainLog(index);
      checkStop(unit, index);
      break;
    case Op::kJoinCapture:
    case Op::kJoinPlay:
      (op == Op::kJoinCapture ? qvsub_fire_join_capture_thread
                              : qvsub_fire_join_play_thread)(QVSUB_CALLER_THREAD);
      drainLog(index);
      checkJoin(unit, index);
      break;
    case Op::kEngineDetach:
      tActor = Owner::kEngine;
      gJavaVM->DetachCurrentThread();
      tActor = Owner::kBridge;
      break;
    case Op::kEngineAttach:
    case Op::kAppAttach: {
      const Owner who = op == Op::kAppAttach ? Owner::kApp : Owner::kEngine;
      tActor = who;
      gJavaVM->AttachCurrentThread(fakejni::envOut(&env), nullptr);
      tActor = Owner::kBridge;
      // It detaches the thread itself when the thread ends, after the bridge's
      // destructor (its key is younger).
      pthread_setspecific(foreignKey_, reinterpret_cast<void*>(static_cast<intptr_t>(who)));
      break;
    }
  }
  currentOp_[index].reset();
}

void World::runUpcall(int index, Op op) {
  const int first[] = {1};
  const int second[] = {2};
  if (op == Op::kOomUpcall) {
    jvm.inject(fakejni::Fault("NewIntArray").times(1));
    qvsub_fire_call_config(first, second, 1, QVSUB_CALLER_THREAD);
  } else {
    tThrowNext = op == Op::kThrowingUpcall;
    qvsub_fire_msg(7, QVSUB_CALLER_THREAD);
    tThrowNext = false;  // also when the upcall never reached Java
  }
  // An exception left pending on a thread the app or the engine attached is
  // theirs to clear, as they go on with the thread.
  if (owner_[index] == Owner::kApp || owner_[index] == Owner::kEngine) jvm.clearException();
}

// A Java exception of an upcall on a thread the bridge attached, for this
// call or before, is reported once; on the app's or the engine's thread it
// is left to them, and a failed allocation there may be reported or not.
void World::checkUpcallLines(int index, Op op, Owner before) {
  const std::size_t lines = lines_[index].size();
  const bool bridgesThread = before == Owner::kNone || before == Owner::kBridge;
  const bool ok = op == Op::kUpcall           ? lines == 0
                  : bridgesThread             ? lines == 1
                  : op == Op::kThrowingUpcall ? lines == 0
                                              : lines <= 1;
  if (!ok) {
    fail(std::string("a ") + opName(op) + " on " + threadName(index) + " (attached by " +
         ownerName(before) + ") wrote " + std::to_string(lines) + " log lines:" + linesOf(index));
  }
}

void World::checkStart(UnitView& unit, int index, bool worked, bool wasFree) {
  if (wasFree && !worked) {
    fail(std::string("the ") + unit.name + " start on " + threadName(index) +
         " was refused although the unit was free:" + linesOf(index));
  }
  if (worked && !lines_[index].empty()) {
    fail("a start that worked wrote log lines:" + linesOf(index));
  }
  if (worked) unit = UnitView(unit.name, tStarted, index);
}

void World::checkStop(UnitView& unit, int index) {
  if (unit.owed() && (stopped_.count(unit.held) == 0 || !lines_[index].empty())) {
    fail(std::string("the ") + unit.name + " stop on " + threadName(index) + " did not ask " +
         unit.held + " to finish cleanly:" + linesOf(index));
  }
  unit.stopDone = true;
}

void World::checkJoin(UnitView& unit, int index) {
  if (unit.owed() && (joined_.count(unit.held) == 0 || !lines_[index].empty())) {
    fail(std::string("the ") + unit.name + " join on " + threadName(index) +
         " returned without waiting for " + unit.held + ":" + linesOf(index));
  }
  unit.joinDone = true;
}

void World::beginEnd(int index) {
  lines_[index].clear();
  if (capture_.starter == index && !capture_.held.empty() && !capture_.stopDone &&
      !capture_.joinDone) {
    capture_.abandoned = true;
  }
}

// Pass 2 of the ending thread's key destructors: the fake has seen it end.
void World::finishThread() {
  const int index = Scheduler::self();
  checkAfterStep(index);
  for (const fakejni::ThreadInfo& info : jvm.threads()) {
    if (info.label == label_[index] && info.ended_attached) {
      fail(threadName(index) + " ended attached, attached by " + ownerName(owner_[index]));
    }
  }
  const bool letGoHere = capture_.abandoned && capture_.starter == index;
  for (const std::string& line : lines_[index]) {
    if (!startedCapture_[index]) {
      fail("the end of " + threadName(index) + ", which started no capture, wrote: " + line);
    }
    if (line.find("its capture thread asked to stop") != std::string::npos && !letGoHere) {
      fail("the end of " + threadName(index) +
           " stopped the capture after a stop had run: " + line);
    }
  }
  finished_[index] = true;
  sched_.finish();
}

void World::foreignEnd(Owner owner) {
  tActor = owner;
  JNIEnv* env = nullptr;
  if (jvm.vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) {
    jvm.vm()->DetachCurrentThread();
  }
  tActor = Owner::kBridge;
}

// --- Steps and their checks --------------------------------------------------

void World::stepHere(int index, const std::string& what) {
  checkAfterStep(index);
  sched_.step(what);
}

void World::atVmCall(const std::string& entry) {
  const int index = Scheduler::self();
  if (index < 0) return;
  Owner& owner = owner_[index];
  if (entry.rfind("AttachCurrentThread", 0) == 0 && owner == Owner::kNone) owner = tActor;
  if (entry.rfind("DetachCurrentThread", 0) == 0) {
    // The default build attaches and detaches in its thread functions
    // without asking: it cannot tell an app's thread there.
    const bool blind = !kAttachOnce && currentOp_[index] && isThreadFunction(*currentOp_[index]);
    if (tActor == Owner::kBridge && (owner == Owner::kApp || owner == Owner::kEngine) && !blind) {
      fail("the bridge detached " + threadName(index) + ", which " + ownerName(owner) +
           " attached, " +
           (currentOp_[index] ? std::string("in ") + opName(*currentOp_[index]) : "at its end"));
    }
    owner = Owner::kNone;
  }
  stepHere(index, entry);
}

void World::atPoint(const char* where) {
  const int index = Scheduler::self();
  if (index >= 0 && gPausePoints) stepHere(index, std::string("point: ") + where);
}

void World::checkAfterStep(int index) {
  drainLog(index);
  const std::vector<std::string> violations = jvm.violations();
  if (violations.size() > seenViolations_) fail("JNI misuse: " + violations[seenViolations_]);
  const std::vector<std::string> atDetach = jvm.exceptionsAtDetach();
  if (atDetach.size() > seenDetachExceptions_) {
    fail("detached with an exception pending: " + atDetach[seenDetachExceptions_]);
  }
}

void World::drainLog(int index) {
  const std::vector<std::string> texts = records::logTexts();
  for (std::size_t i = static_cast<std::size_t>(seenLog_); i < texts.size(); ++i) {
    std::string line = texts[i];
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (index >= 0) lines_[index].push_back(line);
    checkLine(line);
  }
  seenLog_ = static_cast<int>(texts.size());
}

// The lines that say a start, stop or join did not do what it says.
void World::checkLine(const std::string& line) {
  UnitView& unit = line.find("AudioPlayUnitJni") != std::string::npos ? play_ : capture_;
  const bool lost = line.find("letting go of the Java thread, nothing done") != std::string::npos;
  const bool noThread = line.find("no Java thread held") != std::string::npos;
  const bool refused = line.find("refusing to start another") != std::string::npos;
  if ((lost || noThread) && unit.owed()) {
    fail(std::string("the ") + unit.name + " unit owed " + unit.held +
         " to a stop or join: " + line);
  }
  if (refused && unit.free(finished_)) {
    fail(std::string("the ") + unit.name + " unit was free: " + line);
  }
}

std::string World::linesOf(int index) const {
  std::string text;
  for (const std::string& line : lines_[index]) text += "\n    " + line;
  return lines_[index].empty() ? " (no log line)" : text;
}

// --- The run -----------------------------------------------------------------

void World::run() {
  defineSdk();
  defineJavaThreads();
  if (load() != JNI_VERSION_1_4) fail("JNI_OnLoad failed");
  createInstance(newProxy());
  jvm.reuseEnvOnReattach(scenario_.reuseEnv);
  // Younger than the bridge's keys, so their destructors run after its own.
  pthread_key_create(&foreignKey_, onForeignKey);
  pthread_key_create(&finishKey_, onFinishKey);
  baselineRefs_ = jvm.globalRefCount();
  seenViolations_ = jvm.violations().size();
  seenDetachExceptions_ = jvm.exceptionsAtDetach().size();
  drainLog(-1);
  gWorld = this;
  jvm.onStep([this](const std::string& entry) { atVmCall(entry); });

  // One by one, so that the fake names them T1, T2, ... in this order.
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < scripts_.size(); ++i) {
    std::promise<void> entered;
    threads.emplace_back([this, i, &entered] {
      const int index = static_cast<int>(i);
      sched_.enter(index);
      label_[index] = jvm.threadInfo().label;
      pthread_setspecific(finishKey_, reinterpret_cast<void*>(1));
      entered.set_value();
      threadBody(index);
    });
    entered.get_future().wait();
  }
  sched_.runAll(static_cast<int>(scripts_.size()));
  for (std::thread& t : threads) t.join();
  jvm.onStep(nullptr);
  finalChecks();
}

void World::finalChecks() {
  drainLog(-1);
  if (capture_.abandoned && stopped_.count(capture_.held) == 0) {
    fail(capture_.held +
         ", left by a thread that ended without its stop, was never asked to finish");
  }
  probeNextCycle();
  if (jvm.globalRefCount() != baselineRefs_) {
    std::string left;
    for (const std::string& target : jvm.globalRefTargets()) left += " " + target;
    fail("global references left over; all of them now:" + left);
  }
}

// Once the scenario's threads ended, a fresh engine thread runs a whole
// cycle of each free unit: the start must work, and nothing may be left.
void World::probeNextCycle() {
  std::string ops;
  if (capture_.free(finished_)) ops += "Ccj";
  if (play_.free(finished_)) ops += "Ppk";
  if (ops.size() != 6) fail("a unit is still held at the end: the scenario must end its cycles");
  const int startsBefore = javaStarts_;
  int result = -1;
  std::thread([&] {
    qvsub_fire_thread_sequence(ops.c_str(), QVSUB_CALLER_THREAD, &result);
  }).join();
  checkAfterStep(-1);
  if (result != 0 || javaStarts_ != startsBefore + 2) {
    fail("a later start failed although every unit was joined or let go");
  }
  const std::vector<std::string> texts = records::logTexts();
  if (static_cast<int>(texts.size()) > seenLog_) fail("the later cycle wrote: " + texts[seenLog_]);
  if (jvm.threadsEndedAttached() != 0) fail("the later cycle's thread ended attached");
}

void onFinishKey(void* value) {
  // Pass 1 of the destructors: the bridge's ran, the fake sees the end only
  // in pass 2, so this one comes back once more.
  if (value == reinterpret_cast<void*>(1)) {
    pthread_setspecific(gWorld->finishKey(), reinterpret_cast<void*>(2));
    return;
  }
  gWorld->finishThread();
}

void onForeignKey(void* value) {
  gWorld->foreignEnd(static_cast<Owner>(reinterpret_cast<intptr_t>(value)));
}

}  // namespace

void setPausePoints(bool on) { gPausePoints = on; }

void runSchedule(const Scenario& scenario, const std::vector<int>& forced, Report& report) {
  // Never destroyed: the child ends right after, and the fixture's own end
  // checks are the unit tests' business.
  World* world = new World(scenario, report, forced);
  world->run();
}

}  // namespace explore

extern "C" __attribute__((visibility("default"))) void redavivu_schedule_point(const char* where) {
  if (explore::gWorld != nullptr) explore::gWorld->atPoint(where);
}
