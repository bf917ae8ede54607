// Substitute liblog: keeps every line for tests to read and echoes it to
// stderr.
#include <android/log.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "qvsub/log_control.h"

namespace {

struct LogLine {
  int prio;
  std::string tag;
  std::string text;
};

struct LogStore {
  std::mutex mu;
  std::vector<LogLine> lines;
  bool echo = true;
};

// Never destroyed: lines may be written by threads still running at exit.
LogStore& store() {
  static LogStore* s = new LogStore;
  return *s;
}

// Formats in two passes, first to learn the length and then into a buffer of that size; a format
// error gives an empty string.
std::string format_text(const char* fmt, va_list args) {
  va_list copy;
  // The first vsnprintf uses up its va_list, so it works on a copy and leaves args for the second.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // One byte more for the NUL that vsnprintf writes, dropped again by the resize: "a%d" with 12
  // gives n = 3, a 4-byte buffer and a 3-character text.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&text[0], text.size(), fmt, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

// Copies `s` NUL-terminated and truncated into buf[size], if there is room.
void copy_out(const std::string& s, char* buf, int size) {
  if (buf == nullptr || size <= 0) return;
  // One byte stays for the NUL, so "hello" into a size of 4 becomes "hel".
  size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
  memcpy(buf, s.data(), n);
  buf[n] = '\0';
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = fmt ? format_text(fmt, args) : std::string();
  va_end(args);
  std::string tag_text = tag ? tag : "";
  LogStore& s = store();
  // Taken after formatting, so the lock covers just the echo and the store; doing both under it
  // keeps stderr in the stored order.
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.echo) fprintf(stderr, "[log %d %s] %s", prio, tag_text.c_str(), text.c_str());
  s.lines.push_back(LogLine{prio, tag_text, text});
  return static_cast<int>(text.size());
}

extern "C" int qvsub_log_count(void) {
  LogStore& s = store();
  std::lock_guard<std::mutex> lock(s.mu);
  return static_cast<int>(s.lines.size());
}

extern "C" int qvsub_log_entry(int index, int* prio, char* tag, int tag_size, char* text,
                               int text_size) {
  LogStore& s = store();
  std::lock_guard<std::mutex> lock(s.mu);
  if (index < 0 || static_cast<size_t>(index) >= s.lines.size()) return -1;
  // A later push_back or clear may invalidate this reference, so it is used only under the lock.
  const LogLine& line = s.lines[static_cast<size_t>(index)];
  if (prio) *prio = line.prio;
  copy_out(line.tag, tag, tag_size);
  copy_out(line.text, text, text_size);
  return static_cast<int>(line.text.size());
}

extern "C" void qvsub_log_clear(void) {
  LogStore& s = store();
  std::lock_guard<std::mutex> lock(s.mu);
  s.lines.clear();
}

extern "C" void qvsub_log_echo(int enabled) {
  LogStore& s = store();
  std::lock_guard<std::mutex> lock(s.mu);
  s.echo = enabled != 0;
}
