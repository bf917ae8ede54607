// The engine call journal and the builder of its entries.
#ifndef QVSUB_ENGINE_JOURNAL_H
#define QVSUB_ENGINE_JOURNAL_H

#include <stdint.h>

#include <string>

#include "qvmediasdk.h"

namespace qvsub {

// Appends one entry and tells the observer, on the calling thread.
void journal_append(const std::string& entry);
bool journal_enabled();
bool journal_buffers_enabled();
void journal_reset();

// Longest array printed in full; longer ones end in "...".
constexpr int kMaxPrintedElements = 64;

// Builds the entry of one engine call, "name(arg,arg,...)", and looks up the
// call's scripted result. Arguments are added in declaration order. When the
// journal is off nothing is formatted.
class Call {
 public:
  explicit Call(const char* name, bool buffer_function = false);

  Call& i(int64_t value);
  Call& f(double value);
  Call& h(const void* handle);
  Call& s(const char* text);
  Call& obj(const void* object);
  template <class Fn>
  Call& fn(Fn function) {
    return word(function ? "fn" : "null");
  }
  Call& ints(const int* values, int count);
  Call& bytes(const void* data, int length);
  Call& out(const int* target);                       // "&<current value>" or "null"
  Call& out_handle(const QVMEDIASDK_HANDLE* target);  // "&H1" or "null"
  Call& servers(const QVMEDIASDK_SERVER_ADDR* servers, int count);
  Call& word(const char* text);

  // Journals the entry (unless done() did already); returns the scripted
  // result, else `fallback`.
  int result(int fallback = 0);
  // Journals the entry, once. Calls that do work the journal's observer
  // should see after the entry (start, stop, blocking reads) call it first.
  void done();

  const char* name() const { return name_; }

 private:
  void separate();
  template <class Append>
  Call& argument(Append append);

  const char* name_;
  bool on_;
  bool first_ = true;
  bool journaled_ = false;
  std::string text_;
};

}  // namespace qvsub

#endif  // QVSUB_ENGINE_JOURNAL_H
