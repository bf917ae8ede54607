#include <android/log.h>

#include <string>

#include <gtest/gtest.h>

#include "qvsub/log_control.h"

namespace {

TEST(SubstituteLog, KeepsPriorityTagAndFormattedText) {
  qvsub_log_clear();
  qvsub_log_echo(0);
  __android_log_print(ANDROID_LOG_ERROR, "qvaudio", "[E][%.20s(%03d)]:dropping %d byte data\n",
                      "RecordThread.cpp", 15, 20);
  __android_log_print(ANDROID_LOG_WARN, nullptr, "plain");
  ASSERT_EQ(qvsub_log_count(), 2);

  int prio = 0;
  char tag[16], text[64];
  int length = qvsub_log_entry(0, &prio, tag, sizeof tag, text, sizeof text);
  EXPECT_EQ(prio, ANDROID_LOG_ERROR);
  EXPECT_STREQ(tag, "qvaudio");
  EXPECT_STREQ(text, "[E][RecordThread.cpp(015)]:dropping 20 byte data\n");
  EXPECT_EQ(length, static_cast<int>(std::string(text).size()));

  char short_text[6];
  EXPECT_EQ(qvsub_log_entry(1, &prio, tag, sizeof tag, short_text, sizeof short_text), 5);
  EXPECT_STREQ(tag, "");
  EXPECT_STREQ(short_text, "plain");
  EXPECT_EQ(qvsub_log_entry(2, nullptr, nullptr, 0, nullptr, 0), -1);

  qvsub_log_clear();
  EXPECT_EQ(qvsub_log_count(), 0);
  qvsub_log_echo(1);
}

}  // namespace
