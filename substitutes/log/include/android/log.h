// Android system log interface, as far as this project uses it: priorities
// and the printf-style writer. Stands in for the platform header on hosts
// without Android; the functions live in the substitute liblog.
#ifndef QVSUB_ANDROID_LOG_H
#define QVSUB_ANDROID_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT,
} android_LogPriority;

// Writes one line with the given priority and tag. Returns the number of
// bytes written, or a negative value on failure.
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((__format__(__printf__, 3, 4)));

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // QVSUB_ANDROID_LOG_H
