// Must not compile: the log statement below says it stays on line 1, and it
// is on line 5.
#include "qv_log.h"

void logFromTheWrongLine() { QV_LOGE_AT(1, "moved"); }
