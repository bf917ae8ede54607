package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.test.EngineProbe.LogLine;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * In the VM of the throwing_threads variant, whose thread classes throw from their constructor or
 * start() on request: a start whose Java call throws leaves no exception pending on the engine
 * thread and no thread attached, names the exception in its one error line, and the unit starts
 * again once Java behaves. Each start is followed by stop and join on the same engine thread.
 */
class ThrowingThreadUnitsTest extends InstanceTest {
  private static final String THROWING = "redavivu.throwing";

  private final List<String> uncaught = Collections.synchronizedList(new ArrayList<>());

  @BeforeEach
  void catchUncaughtExceptions() {
    // A VM hands an exception still pending at a detach to this handler.
    Thread.setDefaultUncaughtExceptionHandler((thread, e) -> uncaught.add(e.toString()));
  }

  @AfterEach
  void restoreDefaults() {
    System.clearProperty(THROWING);
    Thread.setDefaultUncaughtExceptionHandler(null);
  }

  @ParameterizedTest(name = "{0} throws")
  @ValueSource(strings = {"record.<init>", "record.start", "play.<init>", "play.start"})
  void aStartWhoseJavaThrowsLeavesNothingPendingAndNothingAttached(String member) {
    boolean capture = member.startsWith("record");
    String sequence = capture ? "Ccj" : "Ppk";
    System.setProperty(THROWING, member);
    int pendingBefore = EngineProbe.pendingExceptionsFound();

    int started = EngineProbe.threadSequence(sequence, NEW_THREAD);

    if (capture) {
      assertEquals(2, started, "a start that failed reports not started");
    }
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter(), "engine thread left attached");
    assertEquals(pendingBefore, EngineProbe.pendingExceptionsFound(), "exception left pending");
    assertEquals(List.of(), uncaught);
    List<LogLine> lines = EngineProbe.logLines();
    assertTrue(!lines.isEmpty(), "no error line");
    String first = lines.get(0).text;
    assertTrue(first.contains(capture ? "StartCaptureThread" : "StartPlayThread")
            && first.contains("java.lang.OutOfMemoryError"),
        first);

    System.clearProperty(THROWING);
    EngineProbe.logClear();
    started = EngineProbe.threadSequence(sequence, NEW_THREAD);
    if (capture) {
      assertEquals(0, started, "the unit starts again");
    }
    assertEquals(0, EngineProbe.lastThreadWasAttachedAfter());
    assertEquals(List.of(), EngineProbe.logLines(), "a working start, stop and join log nothing");
  }
}
