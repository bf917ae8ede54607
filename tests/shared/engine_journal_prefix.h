// Prefixes for filtering the engine substitute's journal. Its entries are
// written "name(a,b)", with no space after a comma outside a quoted string;
// a prefix written the JNI way ("name(a, b") would match no entry, and every
// "no such call" assertion made with it would pass.
#ifndef REDAVIVU_TESTS_ENGINE_JOURNAL_PREFIX_H
#define REDAVIVU_TESTS_ENGINE_JOURNAL_PREFIX_H

#include <cstddef>
#include <stdexcept>
#include <string>

namespace reference {

// Throws std::invalid_argument for a prefix no engine entry can start with.
inline void checkEnginePrefix(const std::string& prefix) {
  bool inQuotes = false;
  for (std::size_t i = 0; i + 1 < prefix.size(); ++i) {
    if (prefix[i] == '"') inQuotes = !inQuotes;
    if (!inQuotes && prefix[i] == ',' && prefix[i + 1] == ' ') {
      throw std::invalid_argument("journal filter \"" + prefix +
                                  "\" can match no engine entry: they are written \"name(a,b)\"");
    }
  }
}

}  // namespace reference

#endif  // REDAVIVU_TESTS_ENGINE_JOURNAL_PREFIX_H
