package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;

import java.time.Duration;
import java.util.Locale;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.function.Executable;

/**
 * Dynamic tests under the time limit of every test method. JUnit times test and lifecycle
 * methods (RunJvm.cmake sets the limit) but not the dynamic tests a factory returns; these run
 * in a thread of their own and fail with their name once the limit (system property {@code
 * redavivu.testTimeout}, JUnit's syntax: {@code 60s}, {@code 3m}) has passed, so that a hang in
 * one of them is named and the VM goes on with the next.
 */
public final class TimedDynamicTest {
  private static final Duration LIMIT = parse(System.getProperty("redavivu.testTimeout"));

  private TimedDynamicTest() {}

  /** As {@link DynamicTest#dynamicTest(String, Executable)}, timed when a limit is set. */
  public static DynamicTest dynamicTest(String name, Executable executable) {
    if (LIMIT == null) {
      return DynamicTest.dynamicTest(name, executable);
    }
    return DynamicTest.dynamicTest(name,
        () -> assertTimeoutPreemptively(LIMIT, executable, () -> name + " timed out"));
  }

  /** "500ms", "60s", "3m", "1h" (a space before the unit allowed); null for none. */
  static Duration parse(String text) {
    if (text == null || text.isBlank()) {
      return null;
    }
    String t = text.trim().toLowerCase(Locale.ROOT).replace(" ", "");
    int unitAt = 0;
    while (unitAt < t.length() && Character.isDigit(t.charAt(unitAt))) {
      unitAt++;
    }
    long amount = Long.parseLong(t.substring(0, unitAt));
    switch (t.substring(unitAt)) {
      case "ms":
        return Duration.ofMillis(amount);
      case "":
      case "s":
        return Duration.ofSeconds(amount);
      case "m":
        return Duration.ofMinutes(amount);
      case "h":
        return Duration.ofHours(amount);
      default:
        throw new IllegalArgumentException("redavivu.testTimeout: not a duration: " + text);
    }
  }
}
