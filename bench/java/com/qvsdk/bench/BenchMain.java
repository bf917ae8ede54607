package com.qvsdk.bench;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;

/**
 * Runs benchmark suites by name ({@code BenchMain data upcalls}; none, or {@code all}, for every
 * suite) and prints one table of all their rows. A suite declares and measures sections of a
 * {@link Bench.Table}; add new ones to {@link #SUITES}.
 */
public final class BenchMain {
  private static final Map<String, Consumer<Bench.Table>> SUITES = new LinkedHashMap<>();

  static {
    SUITES.put("proxy", ProxyBench::run);
    SUITES.put("data", DataBench::run);
    SUITES.put("upcalls", UpcallBench::run);
  }

  public static void main(String[] args) {
    List<String> names = new ArrayList<>(List.of(args));
    if (names.isEmpty() || names.equals(List.of("all"))) {
      names = new ArrayList<>(SUITES.keySet());
    }
    for (String name : names) {
      if (!SUITES.containsKey(name)) {
        System.err.println("unknown suite " + name + "; known: all, " + SUITES.keySet());
        System.exit(2);
      }
    }
    System.out.println("VM: " + System.getProperty("java.vm.name") + " "
        + System.getProperty("java.vm.version") + ", "
        + Runtime.getRuntime().availableProcessors() + " processors available, input arguments "
        + ManagementFactory.getRuntimeMXBean().getInputArguments());
    QVMediaJniProxy.loadLibrary();
    System.loadLibrary(EngineControl.LIBRARY);
    EngineControl.journalOff();
    Bench.Table table = new Bench.Table();
    for (String name : names) {
      System.err.println("bench: measuring " + name);
      SUITES.get(name).accept(table);
    }
    table.print();
  }

  private BenchMain() {}
}
