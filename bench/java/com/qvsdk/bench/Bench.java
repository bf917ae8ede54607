package com.qvsdk.bench;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * A small measuring harness: a batch runs n operations and reports the nanoseconds they took (as
 * measured where the operations run, usually in native code). Each batch is first sized so that
 * one round lasts about {@link #ROUND_NANOS}; then all batches of a suite run round after round,
 * interleaved, so that drift of the machine touches them alike. The result is the median and the
 * minimum per operation over the rounds.
 */
final class Bench {
  /** Runs {@code n} operations; returns the nanoseconds they took. */
  interface Batch {
    long run(int n);
  }

  /** One measured line of a table. */
  record Row(String name, double medianNanos, double minNanos, int opsPerRound, int rounds) {}

  static final long ROUND_NANOS = 100_000_000L;
  static final int ROUNDS = 9;
  private static final int MAX_OPS = 1 << 26;

  private record Entry(String name, Batch batch) {}

  private final List<Entry> entries = new ArrayList<>();

  Bench add(String name, Batch batch) {
    entries.add(new Entry(name, batch));
    return this;
  }

  /** Sizes, warms up and measures every batch added; rows in the order added. */
  List<Row> run() {
    int[] ops = new int[entries.size()];
    for (int e = 0; e < entries.size(); ++e) {
      ops[e] = size(entries.get(e).batch());
    }
    double[][] perOp = new double[entries.size()][ROUNDS];
    for (int r = 0; r < ROUNDS; ++r) {
      for (int e = 0; e < entries.size(); ++e) {
        perOp[e][r] = entries.get(e).batch().run(ops[e]) / (double) ops[e];
      }
    }
    List<Row> rows = new ArrayList<>();
    for (int e = 0; e < entries.size(); ++e) {
      double[] sorted = perOp[e].clone();
      Arrays.sort(sorted);
      rows.add(new Row(entries.get(e).name(), sorted[ROUNDS / 2], sorted[0], ops[e], ROUNDS));
    }
    return rows;
  }

  /** Doubles n until one batch lasts a round; the growing runs are the warm-up. */
  private static int size(Batch batch) {
    int n = 16;
    while (n < MAX_OPS && batch.run(n) < ROUND_NANOS) {
      n *= 2;
    }
    return n;
  }

  /** Prints rows as a Markdown table, with each median relative to the row named baseline. */
  static void print(String title, List<Row> rows, String baseline) {
    double base = rows.stream().filter(r -> r.name().equals(baseline)).findFirst()
                      .map(Row::medianNanos).orElse(Double.NaN);
    System.out.println();
    System.out.println("### " + title);
    System.out.println();
    System.out.println("| Path | ns per call, median | ns, best round | vs. bare call | calls per round |");
    System.out.println("|---|---:|---:|---:|---:|");
    for (Row row : rows) {
      System.out.println(String.format(Locale.ROOT, "| %s | %s | %s | %.1fx | %d |", row.name(),
          nanos(row.medianNanos()), nanos(row.minNanos()), row.medianNanos() / base,
          row.opsPerRound()));
    }
    System.out.println();
    System.out.println(String.format(Locale.ROOT, "%d rounds of about %d ms per path, interleaved.",
        ROUNDS, ROUND_NANOS / 1_000_000));
  }

  private static String nanos(double value) {
    return value >= 100 ? String.format(Locale.ROOT, "%,.0f", value)
                        : String.format(Locale.ROOT, "%.1f", value);
  }

  private Bench() {}

  static Bench suite() {
    return new Bench();
  }
}
