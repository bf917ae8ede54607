// Control interface of the substitute Android log: every line written with
// __android_log_print is kept, in order, until cleared. Thread-safe.
#ifndef QVSUB_LOG_CONTROL_H
#define QVSUB_LOG_CONTROL_H

#ifdef __cplusplus
extern "C" {
#endif

int qvsub_log_count(void);
// Copies line `index`: its priority, its tag and its formatted text, each
// NUL-terminated and truncated to its buffer. Any output may be null (with
// size 0). Returns the text's full length, or -1 when there is no such line.
int qvsub_log_entry(int index, int* prio, char* tag, int tag_size, char* text, int text_size);
void qvsub_log_clear(void);
// Whether lines are echoed to stderr as well (default 1).
void qvsub_log_echo(int enabled);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // QVSUB_LOG_CONTROL_H
