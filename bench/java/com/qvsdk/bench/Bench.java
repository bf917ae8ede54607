package com.qvsdk.bench;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * A small measuring harness that prints one table. A batch runs n operations and reports the
 * nanoseconds they took, measured where the operations run: in Java around a loop of native
 * calls, or in native code around a loop of engine calls.
 *
 * <p>Each batch is first sized so that one sub-batch lasts about {@link #SUB_NANOS}; the growing
 * runs and SUBS sub-batches after them are the warm-up. Then the batches of a section run
 * {@link #REPETITIONS} repetitions of {@link #SUBS} sub-batches each, interleaved sub-batch by
 * sub-batch, so that drift of the machine touches them alike. A repetition's figure is the
 * median of its sub-batches per operation; a row shows the median of the repetition figures and
 * their minimum and maximum.
 *
 * <p>Rows are of three kinds, with ids given in the order they are declared: a floor (F: the JNI
 * work a path cannot avoid, done without the bridge), an engine part (E: the engine substitute's
 * own work on a path, called directly from native code) and a bridge path (B), which names one or
 * two floors and, where the engine does work, its engine part. For a bridge path the table shows
 * the ratio to each floor and what remains of its time once the first floor and the engine part
 * are taken away: the bridge's own work.
 */
final class Bench {
  /** Runs {@code n} operations; returns the nanoseconds they took. */
  interface Batch {
    long run(int n);
  }

  static final long SUB_NANOS = 20_000_000L;
  static final int SUBS = 5;
  static final int REPETITIONS = 9;
  private static final int MAX_OPS = 1 << 26;

  /** Where batches leave a value computed from their results, so none is unused. */
  static volatile long sink;

  /** A declared row; its figures are there once its section has run. */
  static final class Ref {
    final String id;
    final String name;
    final List<Ref> floors;
    final Ref engine;
    double median = Double.NaN;
    double min = Double.NaN;
    double max = Double.NaN;

    private Ref(String id, String name, List<Ref> floors, Ref engine) {
      this.id = id;
      this.name = name;
      this.floors = floors;
      this.engine = engine;
    }
  }

  private record Entry(Ref ref, Batch batch, boolean last) {}

  /** Every section declared, in order. */
  static final class Table {
    private final List<Group> groups = new ArrayList<>();
    private int floors;
    private int engines;
    private int bridges;

    /** Starts a section; its entries are measured together by {@link Group#run}. */
    Group group(String title) {
      Group group = new Group(this, title);
      groups.add(group);
      return group;
    }

    /** Prints every section measured as one Markdown table. */
    void print() {
      System.out.println();
      System.out.println("| Id | Path | ns per call, median | min–max of the repetitions "
          + "| floor | × floor | engine part | bridge's own ns |");
      System.out.println("|---|---|---:|---:|---|---:|---|---:|");
      for (Group group : groups) {
        if (!group.measured) {
          continue;
        }
        System.out.println("| | **" + group.title + "** | | | | | | |");
        for (Entry entry : group.entries) {
          printRow(entry.ref());
        }
      }
      System.out.println();
      System.out.println(String.format(Locale.ROOT,
          "%d repetitions per row, each the median of %d sub-batches of about %d ms, the rows of "
              + "a section interleaved. Bridge's own ns = median - first floor - engine part.",
          REPETITIONS, SUBS, SUB_NANOS / 1_000_000));
    }

    private static void printRow(Ref row) {
      List<String> floorIds = new ArrayList<>();
      List<String> ratios = new ArrayList<>();
      for (Ref floor : row.floors) {
        floorIds.add(floor.id);
        ratios.add(String.format(Locale.ROOT, "%.2f", row.median / floor.median));
      }
      String own = "";
      if (!row.floors.isEmpty()) {
        double engine = row.engine == null ? 0 : row.engine.median;
        own = nanos(row.median - row.floors.get(0).median - engine);
      }
      System.out.println(String.format(Locale.ROOT,
          "| %s | %s | %s | %s–%s | %s | %s | %s | %s |", row.id, row.name, nanos(row.median),
          nanos(row.min), nanos(row.max), String.join(" / ", floorIds),
          String.join(" / ", ratios), row.engine == null ? "" : row.engine.id, own));
    }
  }

  /** The entries of one section, measured together. */
  static final class Group {
    private final Table table;
    private final String title;
    private final List<Entry> entries = new ArrayList<>();
    private boolean measured;

    private Group(Table table, String title) {
      this.table = table;
      this.title = title;
    }

    Ref floor(String name, Batch batch) {
      return add(new Ref("F" + ++table.floors, name, List.of(), null), batch, false);
    }

    Ref engine(String name, Batch batch) {
      return add(new Ref("E" + ++table.engines, name, List.of(), null), batch, false);
    }

    /**
     * An engine part measured after every other entry of the section, because measuring it takes
     * the bridge's registration with the engine away.
     */
    Ref engineLast(String name, Batch batch) {
      return add(new Ref("E" + ++table.engines, name, List.of(), null), batch, true);
    }

    /** A bridge path; engine null where the path makes no engine call. */
    Ref bridge(String name, List<Ref> floors, Ref engine, Batch batch) {
      return add(new Ref("B" + ++table.bridges, name, floors, engine), batch, false);
    }

    private Ref add(Ref ref, Batch batch, boolean last) {
      entries.add(new Entry(ref, batch, last));
      return ref;
    }

    /** Sizes, warms up and measures every entry: first all others, then the "last" ones. */
    void run() {
      for (boolean last : new boolean[] {false, true}) {
        List<Entry> phase = entries.stream().filter(e -> e.last() == last).toList();
        measure(phase);
      }
      measured = true;
    }

    private static void measure(List<Entry> phase) {
      int[] ops = new int[phase.size()];
      for (int e = 0; e < phase.size(); ++e) {
        ops[e] = size(phase.get(e).batch());
        for (int s = 0; s < SUBS; ++s) {
          phase.get(e).batch().run(ops[e]);
        }
      }
      // Sub-batch by sub-batch, entry after entry: a slow spell of the machine touches every
      // entry of one repetition alike.
      double[][] figures = new double[phase.size()][REPETITIONS];
      double[][] perOp = new double[phase.size()][SUBS];
      for (int r = 0; r < REPETITIONS; ++r) {
        for (int s = 0; s < SUBS; ++s) {
          for (int e = 0; e < phase.size(); ++e) {
            perOp[e][s] = phase.get(e).batch().run(ops[e]) / (double) ops[e];
          }
        }
        for (int e = 0; e < phase.size(); ++e) {
          double[] sorted = perOp[e].clone();
          Arrays.sort(sorted);
          figures[e][r] = median(sorted);
        }
      }
      for (int e = 0; e < phase.size(); ++e) {
        double[] sorted = figures[e].clone();
        Arrays.sort(sorted);
        Ref ref = phase.get(e).ref();
        ref.median = median(sorted);
        ref.min = sorted[0];
        ref.max = sorted[REPETITIONS - 1];
      }
    }
  }

  private static double median(double[] sorted) {
    int middle = sorted.length / 2;
    return sorted.length % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  }

  /** Doubles n until one batch lasts a sub-batch. */
  private static int size(Batch batch) {
    int n = 16;
    while (n < MAX_OPS && batch.run(n) < SUB_NANOS) {
      n *= 2;
    }
    return n;
  }

  private static String nanos(double value) {
    return Math.abs(value) >= 100 ? String.format(Locale.ROOT, "%,.0f", value)
                                  : String.format(Locale.ROOT, "%.1f", value);
  }

  private Bench() {}
}
