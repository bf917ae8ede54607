package com.qvsdk.bench;

import java.util.LinkedHashMap;
import java.util.Map;

/**
 * Runs benchmark suites by name and prints their tables: {@code BenchMain upcalls}, or no
 * argument for every suite. A suite is a static method that measures and prints; add new ones to
 * {@link #SUITES}.
 */
public final class BenchMain {
  private static final Map<String, Runnable> SUITES = new LinkedHashMap<>();

  static {
    SUITES.put("upcalls", UpcallBench::run);
  }

  public static void main(String[] args) {
    System.out.println("VM: " + System.getProperty("java.vm.name") + " "
        + System.getProperty("java.vm.version") + ", " + Runtime.getRuntime().availableProcessors()
        + " processors available, input arguments "
        + java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments());
    String[] names = args.length > 0 ? args : SUITES.keySet().toArray(new String[0]);
    for (String name : names) {
      Runnable suite = SUITES.get(name);
      if (suite == null) {
        System.err.println("unknown suite " + name + "; known: " + SUITES.keySet());
        System.exit(2);
      }
      suite.run();
    }
  }

  private BenchMain() {}
}
