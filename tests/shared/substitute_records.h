// What the substitutes recorded, read back as strings for the unit tests and
// the fuzz targets: the lines of the substitute liblog and the engine
// substitute's journal; and the error line the library writes from a given
// source line, to compare them with.
#ifndef REDAVIVU_TESTS_SUBSTITUTE_RECORDS_H
#define REDAVIVU_TESTS_SUBSTITUTE_RECORDS_H

#include <stdio.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine_journal_prefix.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"

// The path the build names the library's sources by in their log lines,
// before the file name (the build's -fmacro-prefix-map).
#ifndef REDAVIVU_LOG_PATH_PREFIX
#error "REDAVIVU_LOG_PATH_PREFIX must come from the build (CMake's REDAVIVU_LOG_PATH_PREFIX)"
#endif

namespace records {

// One line of the substitute liblog, formatted.
struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

inline std::vector<LogLine> logLines() {
  std::vector<LogLine> lines;
  for (int i = 0; i < qvsub_log_count(); ++i) {
    int priority = 0;
    char tag[64] = {};
    const int length = qvsub_log_entry(i, &priority, tag, sizeof tag, nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    qvsub_log_entry(i, nullptr, nullptr, 0, &text[0], length + 1);
    text.resize(static_cast<std::size_t>(length));
    lines.push_back({priority, tag, text});
  }
  return lines;
}

// The texts of those lines alone.
inline std::vector<std::string> logTexts() {
  std::vector<std::string> texts;
  for (const LogLine& line : logLines()) texts.push_back(line.text);
  return texts;
}

// Their messages: the texts without the "[E][<file>(<line>)]:" prefix and
// the newline.
inline std::vector<std::string> logMessages() {
  std::vector<std::string> messages;
  for (const std::string& text : logTexts()) {
    const std::size_t start = text.find("]:");
    std::string message = start == std::string::npos ? text : text.substr(start + 2);
    if (!message.empty() && message.back() == '\n') message.pop_back();
    messages.push_back(message);
  }
  return messages;
}

// The engine substitute's journal; with a prefix, only its entries (a prefix
// no entry can start with throws).
inline std::vector<std::string> engineJournal(const std::string& prefix = "") {
  reference::checkEnginePrefix(prefix);
  std::vector<std::string> entries;
  for (int i = 0; i < qvsub_journal_count(); ++i) {
    const int length = qvsub_journal_entry(i, nullptr, 0);
    std::string entry(static_cast<std::size_t>(length) + 1, '\0');
    qvsub_journal_entry(i, &entry[0], length + 1);
    entry.resize(static_cast<std::size_t>(length));
    if (entry.compare(0, prefix.size(), prefix) == 0) entries.push_back(entry);
  }
  return entries;
}

// The error line the library writes from `file` (as built, e.g.
// "AudioPlayUnitJni.cpp") at `line`.
inline std::string expectedLogText(const std::string& file, int line, const std::string& message) {
  const std::string path = REDAVIVU_LOG_PATH_PREFIX + file;
  const std::string tail = path.size() > 20 ? path.substr(path.size() - 20) : path;
  char number[16];
  snprintf(number, sizeof number, "%03d", line);
  return "[E][" + tail + "(" + number + ")]:" + message + "\n";
}

}  // namespace records

#endif  // REDAVIVU_TESTS_SUBSTITUTE_RECORDS_H
