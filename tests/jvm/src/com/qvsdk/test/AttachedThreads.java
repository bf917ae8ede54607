package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Pattern;

/**
 * The java.lang.Thread objects that the VM makes for native threads attached by native code: the
 * engine's threads, each attached by the bridge for an upcall (named by the VM, {@code
 * Thread-<n>}), or once for all its upcalls in the build that attaches each engine thread once
 * ({@code qvsdk-engine-<tid>}). Such an object ends when its thread detaches; one that outlives
 * its native thread is a thread that ended attached, which the VM keeps for good (HotSpot) or
 * aborts the process for (ART).
 */
final class AttachedThreads {
  private static final Pattern NAME = Pattern.compile("Thread-\\d+|qvsdk-engine-\\d+");

  private AttachedThreads() {}

  /**
   * Fails when a thread attached after {@code mark} ({@link AudioThreads#mark()}) is still
   * alive. Called once every native thread of the test has ended; each is given until {@link
   * EngineProbe#WAIT_MILLIS} to end, as a detach may still be on its way.
   */
  static void assertNoneAliveSince(long mark) throws InterruptedException {
    long deadline = System.currentTimeMillis() + EngineProbe.WAIT_MILLIS;
    List<String> alive = new ArrayList<>();
    for (Thread thread : inThreadGroups()) {
      if (thread.getId() <= mark || thread.getClass() != Thread.class
          || !NAME.matcher(thread.getName()).matches()) {
        continue;
      }
      thread.join(Math.max(1, deadline - System.currentTimeMillis()));
      if (thread.isAlive()) {
        alive.add(thread.getName() + " (" + thread.getState() + ")");
      }
    }
    assertEquals(List.of(), alive, "threads attached by native code still alive after they ended");
  }

  /**
   * The live threads of every thread group. A native thread that ended attached stays in its
   * group, alive, where the VM's own list (Thread.getAllStackTraces) no longer shows it.
   */
  private static List<Thread> inThreadGroups() {
    ThreadGroup root = Thread.currentThread().getThreadGroup();
    while (root.getParent() != null) {
      root = root.getParent();
    }
    Thread[] threads;
    int count;
    do {
      threads = new Thread[root.activeCount() * 2 + 16];
      count = root.enumerate(threads, true);
    } while (count == threads.length);
    return Arrays.asList(threads).subList(0, count);
  }
}
