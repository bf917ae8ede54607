/*
 * Renders JNI calls and values as text and appends them to the journal. The text helpers build the
 * parts of an entry, and references go through describe, so no address is printed. Hooks see an
 * entry only after it is in the journal, and they run with the lock released.
 */
#include <cstdio>

#include "format.h"
#include "state.h"

namespace fakejni::detail {

std::string callText(const char* name, const std::vector<std::string>& args) {
  std::string s = name;
  s += '(';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += args[i];
  }
  s += ')';
  return s;
}

std::string quoted(const char* text) {
  if (text == nullptr) return "null";
  std::string s = "\"";
  for (const char* p = text; *p; ++p) {
    // A plain char may be signed, so bytes from 0x80 up would compare as negative; as unsigned, a
    // tab gives \x09 and 0xc3 gives \xc3.
    const unsigned char ch = static_cast<unsigned char>(*p);
    if (ch == '"' || ch == '\\') {
      s += '\\';
      s += static_cast<char>(ch);
    } else if (ch < 0x20 || ch >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      s += buf;
    } else {
      s += static_cast<char>(ch);
    }
  }
  return s + "\"";
}

std::string versionName(jint version) {
  struct Named {
    jint value;
    const char* name;
  };
  static const Named kVersions[] = {
      {0x00010001, "JNI_VERSION_1_1"}, {0x00010002, "JNI_VERSION_1_2"},
      {0x00010004, "JNI_VERSION_1_4"}, {0x00010006, "JNI_VERSION_1_6"},
      {0x00010008, "JNI_VERSION_1_8"}, {0x00090000, "JNI_VERSION_9"},
      {0x000a0000, "JNI_VERSION_10"},
  };
  for (const Named& n : kVersions) {
    if (n.value == version) return n.name;
  }
  return std::to_string(version);
}

std::string releaseModeName(jint mode) {
  switch (mode) {
    case 0:
      return "0";
    case JNI_COMMIT:
      return "JNI_COMMIT";
    case JNI_ABORT:
      return "JNI_ABORT";
    default:
      return std::to_string(mode);
  }
}

std::string valueText(Impl& impl, char kind, const jvalue& v) {
  char buf[32];
  switch (kind) {
    case 'Z':
      return v.z == JNI_FALSE ? "false" : v.z == JNI_TRUE ? "true" : std::to_string(v.z);
    case 'B':
      return std::to_string(v.b);
    case 'C':
      return std::to_string(v.c);
    case 'S':
      return std::to_string(v.s);
    case 'I':
      return std::to_string(v.i);
    case 'J':
      return std::to_string(static_cast<long long>(v.j));
    case 'F':
      // Nine significant digits tell any two floats apart, as seventeen do for doubles below, so
      // different values do not share a text.
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v.f));
      return buf;
    case 'D':
      std::snprintf(buf, sizeof buf, "%.17g", v.d);
      return buf;
    case 'L':
      return impl.describe(v.l);
    default:
      return "?";
  }
}

void Impl::record(const ThreadRec& t, std::string text) {
  // The entry keeps the address of the thread record, so that record must stay in place as long as
  // the journal is read.
  journal.push_back(JournalEntry{std::move(text), &t});
}

void Impl::recordAndRunHooks(std::unique_lock<std::mutex>& lock, const ThreadRec& t,
                             std::string text, bool envCall) {
  // The hooks are copied while the lock is held, so replacing one during the unlocked calls below
  // does not disturb them. The caller must hold the lock on entry and holds it again on return,
  // but state it read earlier may have changed by then.
  std::function<void(const std::string&)> call = envCall ? call_hook : nullptr;
  std::function<void(const std::string&)> step = step_hook;
  if (!call && !step) return record(t, std::move(text));
  record(t, text);
  // A hook may block this thread; the others go on meanwhile.
  lock.unlock();
  if (call) call(text);
  if (step) step(text);
  lock.lock();
}

void Impl::violation(std::string text) { violations.push_back(std::move(text)); }

}  // namespace fakejni::detail
