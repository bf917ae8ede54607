// C++ conveniences over the journal of the substitute engine.
#ifndef QVSUB_JOURNAL_HPP
#define QVSUB_JOURNAL_HPP

#include <string>
#include <vector>

#include "qvsub/engine_control.h"

namespace qvsub {

inline std::string journal_entry(int index) {
  int length = qvsub_journal_entry(index, nullptr, 0);
  if (length < 0) return std::string();
  std::string entry(static_cast<size_t>(length) + 1, '\0');
  qvsub_journal_entry(index, &entry[0], length + 1);
  entry.resize(static_cast<size_t>(length));
  return entry;
}

// Every entry, oldest first.
inline std::vector<std::string> journal() {
  std::vector<std::string> entries;
  int count = qvsub_journal_count();
  for (int k = 0; k < count; ++k) entries.push_back(journal_entry(k));
  return entries;
}

// The entries that begin with `prefix`, e.g. "qvmediasdk_mute_me(".
inline std::vector<std::string> journal_matching(const std::string& prefix) {
  std::vector<std::string> matching;
  for (std::string& entry : journal()) {
    if (entry.compare(0, prefix.size(), prefix) == 0) matching.push_back(std::move(entry));
  }
  return matching;
}

}  // namespace qvsub

#endif  // QVSUB_JOURNAL_HPP
