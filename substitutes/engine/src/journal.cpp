/*
 * Records engine calls as text entries in one process-wide list and lets tests read them back or
 * watch them arrive. An engine function makes a Call, adds its arguments, and ends it with done()
 * or result(); either one closes the text and hands it to journal_append(), which stores it and
 * then tells the observer. The list and the observer are guarded by one mutex, while the two
 * on/off switches are atomics that each Call reads once, when it is made. The qvsub_journal_*
 * functions work on the same shared Journal.
 */
#include "journal.h"

#include <stdio.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "qvsub/engine_control.h"
#include "state.h"

namespace qvsub {
namespace {

struct Journal {
  // Guards the entries and the observer with its context; the two switches are read without it.
  std::mutex mu;
  std::vector<std::string> entries;
  qvsub_journal_observer observer = nullptr;
  void* observer_ctx = nullptr;
  std::atomic<bool> enabled{true};
  std::atomic<bool> buffers{true};
};

// Never destroyed: engine calls may come from threads still running at exit.
Journal& journal() {
  static Journal* j = new Journal;
  return *j;
}

// Cuts the text to fit and always terminates it: "start" with a size of 4 becomes "sta", and a
// size of 1 gives an empty string. A null buffer or a size of 0 or less writes nothing.
void copy_out(const std::string& s, char* buf, int size) {
  if (buf == nullptr || size <= 0) return;
  size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
  s.copy(buf, n);
  buf[n] = '\0';
}

// "[a,b,...]" with at most kMaxPrintedElements elements, then "...".
template <class Element, class Print>
void append_list(std::string& text, const Element* items, int count, Print print) {
  if (items == nullptr) {
    text += "null";
    return;
  }
  text += '[';
  for (int k = 0; k < count; ++k) {
    if (k > 0) text += ',';
    // Tested after the comma, so 65 items print as 64 values followed by ",...", while exactly 64
    // print in full. A negative count prints "[]".
    if (k == kMaxPrintedElements) {
      text += "...";
      break;
    }
    print(text, items[k]);
  }
  text += ']';
}

void append_int(std::string& text, int64_t value) { text += std::to_string(value); }

}  // namespace

void journal_append(const std::string& entry) {
  Journal& j = journal();
  qvsub_journal_observer observer;
  void* ctx;
  {
    std::lock_guard<std::mutex> lock(j.mu);
    j.entries.push_back(entry);
    observer = j.observer;
    ctx = j.observer_ctx;
  }
  // Called with the mutex released, so an observer may itself read or clear the journal. It gets
  // the caller's string, not the stored one, which another thread could move or erase meanwhile.
  if (observer) observer(entry.c_str(), ctx);
}

bool journal_enabled() { return journal().enabled.load(std::memory_order_relaxed); }
bool journal_buffers_enabled() { return journal().buffers.load(std::memory_order_relaxed); }

// Goes further than qvsub_journal_clear(): it also drops the observer and turns both switches back
// on.
void journal_reset() {
  Journal& j = journal();
  std::lock_guard<std::mutex> lock(j.mu);
  j.entries.clear();
  j.observer = nullptr;
  j.observer_ctx = nullptr;
  j.enabled = true;
  j.buffers = true;
}

// The switches are read once here, so flipping one while a call is being built does not leave a
// half-formatted entry. `name` is kept as a pointer and must outlive the Call.
Call::Call(const char* name, bool buffer_function)
    : name_(name), on_(journal_enabled() && (!buffer_function || journal_buffers_enabled())) {
  if (on_) {
    text_ = name;
    text_ += '(';
  }
}

void Call::separate() {
  if (!first_) text_ += ',';
  first_ = false;
}

// Every argument: nothing while the journal is off, else a separator and
// then what `append` adds to the text.
template <class Append>
Call& Call::argument(Append append) {
  if (!on_) return *this;
  separate();
  append();
  return *this;
}

Call& Call::word(const char* text) {
  return argument([&] { text_ += text; });
}

Call& Call::i(int64_t value) {
  return argument([&] { append_int(text_, value); });
}

Call& Call::f(double value) {
  return argument([&] {
    char buf[32];
    snprintf(buf, sizeof buf, "%g", value);
    text_ += buf;
  });
}

Call& Call::h(const void* handle) {
  return argument([&] { text_ += handle_text(handle); });
}

Call& Call::s(const char* text) {
  return argument([&] {
    if (text == nullptr) {
      text_ += "null";
    } else {
      text_ += '"';
      text_ += text;
      text_ += '"';
    }
  });
}

Call& Call::obj(const void* object) { return word(object ? "obj" : "null"); }

Call& Call::ints(const int* values, int count) {
  return argument(
      [&] { append_list(text_, values, count, [](std::string& t, int v) { append_int(t, v); }); });
}

Call& Call::bytes(const void* data, int length) {
  return argument([&] {
    // Bytes print signed, as Java sees them.
    append_list(text_, static_cast<const int8_t*>(data), length,
                [](std::string& t, int8_t v) { append_int(t, v); });
  });
}

Call& Call::out(const int* target) {
  // Prints the value at the time of this call, so it must come before the engine function writes
  // its output.
  return argument([&] {
    if (target == nullptr) {
      text_ += "null";
    } else {
      text_ += '&';
      append_int(text_, *target);
    }
  });
}

Call& Call::out_handle(const QVMEDIASDK_HANDLE* target) {
  return argument([&] {
    if (target == nullptr) {
      text_ += "null";
    } else {
      text_ += '&';
      text_ += handle_text(*target);
    }
  });
}

Call& Call::servers(const QVMEDIASDK_SERVER_ADDR* servers, int count) {
  return argument([&] {
    auto ports = [](std::string& t, unsigned short p) { append_int(t, p); };
    append_list(text_, servers, count, [&](std::string& t, const QVMEDIASDK_SERVER_ADDR& server) {
      t += "{ip=";
      append_int(t, server.ip);
      t += ",B=";
      append_list(t, server.portsB, server.portCountB, ports);
      t += ",A=";
      append_list(t, server.portsA, server.portCountA, ports);
      t += '}';
    });
  });
}

// The scripted answer is looked up even when the journal is off; turning it off silences entries,
// not scripts.
int Call::result(int fallback) {
  done();
  return scripted_result(name_, fallback);
}

void Call::done() {
  // The flag lets a function call done() early and still finish with result() without a second
  // entry.
  if (!on_ || journaled_) return;
  journaled_ = true;
  text_ += ')';
  journal_append(text_);
}

}  // namespace qvsub

extern "C" void qvsub_journal_clear(void) {
  qvsub::Journal& j = qvsub::journal();
  std::lock_guard<std::mutex> lock(j.mu);
  j.entries.clear();
}

extern "C" int qvsub_journal_count(void) {
  qvsub::Journal& j = qvsub::journal();
  std::lock_guard<std::mutex> lock(j.mu);
  return static_cast<int>(j.entries.size());
}

// Returns the full length even when the copy was cut, so a caller can pass a size of 0 to learn it
// and then ask again with one byte more. An index out of range gives -1 and leaves the buffer
// untouched.
extern "C" int qvsub_journal_entry(int index, char* buf, int size) {
  qvsub::Journal& j = qvsub::journal();
  std::lock_guard<std::mutex> lock(j.mu);
  if (index < 0 || static_cast<size_t>(index) >= j.entries.size()) return -1;
  const std::string& entry = j.entries[static_cast<size_t>(index)];
  qvsub::copy_out(entry, buf, size);
  return static_cast<int>(entry.size());
}

extern "C" void qvsub_journal_enable(int enabled) { qvsub::journal().enabled = enabled != 0; }

extern "C" void qvsub_journal_buffers(int enabled) { qvsub::journal().buffers = enabled != 0; }

extern "C" void qvsub_journal_set_observer(qvsub_journal_observer observer, void* ctx) {
  qvsub::Journal& j = qvsub::journal();
  // Observer and context change together, so an append cannot pair one observer with another's
  // context.
  std::lock_guard<std::mutex> lock(j.mu);
  j.observer = observer;
  j.observer_ctx = ctx;
}
