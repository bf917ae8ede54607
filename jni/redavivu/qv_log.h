// The library's one diagnostic format: a line in the Android log.
#ifndef REDAVIVU_QV_LOG_H
#define REDAVIVU_QV_LOG_H

#include <android/log.h>
#include <stddef.h>

namespace qvlog {

// The log line shows at most the last 20 characters of the source path.
constexpr size_t kShownPathChars = 20;

constexpr size_t tailOffset(size_t pathLength) {
  return pathLength > kShownPathChars ? pathLength - kShownPathChars : 0;
}

// The check of a pinned line, as a type whose name carries both numbers: a
// failed check's diagnostic names MustStayOnLine<pinned>::NowOnLine<actual>,
// so it reads "must stay on line 89, now on line 92".
template <int pinned>
struct MustStayOnLine {
  template <int actual>
  struct NowOnLine {
    static_assert(pinned == actual,
                  "a pinned log line moved: MustStayOnLine<pinned>::NowOnLine<actual> in this "
                  "diagnostic names the line it must stay on and the line it is on now");
    static constexpr bool kHeld = true;
  };
};

}  // namespace qvlog

// The path tail is computed at compile time from the literal __FILE__, so a
// log line costs exactly one __android_log_print call.
#define QV_LOG_FILE_TAIL (&__FILE__[qvlog::tailOffset(sizeof(__FILE__) - 1)])

#define QV_LOG_AS(priority, letter, fmt, ...)                                     \
  __android_log_print(priority, "qvaudio", "[" letter "][%.20s(%03d)]:" fmt "\n", \
                      QV_LOG_FILE_TAIL, __LINE__, ##__VA_ARGS__)

#define QV_LOGE(fmt, ...) QV_LOG_AS(ANDROID_LOG_ERROR, "E", fmt, ##__VA_ARGS__)

// The same line at warning priority, for what the library mends on its own.
#define QV_LOGW(fmt, ...) QV_LOG_AS(ANDROID_LOG_WARN, "W", fmt, ##__VA_ARGS__)

// A line whose printed line number the SDK's diagnostics rely on: the
// statement must stay on source line `line`, and moving it fails the build.
// Keep the invocation on one line.
#define QV_LOGE_AT(line, fmt, ...)                                            \
  do {                                                                        \
    static_assert(qvlog::MustStayOnLine<(line)>::NowOnLine<__LINE__>::kHeld); \
    QV_LOGE(fmt, ##__VA_ARGS__);                                              \
  } while (0)

#endif  // REDAVIVU_QV_LOG_H
