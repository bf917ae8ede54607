package com.qvsdk.bench;

import com.qvsdk.mobile.audio.cap.AudioRecordThread;
import com.qvsdk.mobile.audio.render.AudioPlayThread;
import java.util.List;
import java.util.Locale;

/**
 * The PCM data natives at a 20 ms frame of 16 kHz mono (640 bytes) and of 48 kHz stereo (3,840
 * bytes), against the bare pin and release of the array and against an empty native of the same
 * shape. The blocking read is given full deliveries, the tail read half ones, which it moves to
 * the end of the buffer behind silence.
 */
final class DataBench {
  static final int[] FRAME_BYTES = {640, 3840};

  /** Reads are scripted this many at a time, outside the timed loop. */
  private static final int SCRIPT_CHUNK = 256;

  static void run(Bench.Table table) {
    AudioRecordThread capture = new AudioRecordThread(); // never started: only its natives run
    AudioPlayThread play = new AudioPlayThread(true);
    DataFloors floors = new DataFloors();
    Bench.Group g = table.group("PCM data natives");
    byte[] any = new byte[FRAME_BYTES[0]];
    Bench.Ref empty = g.floor("floor: empty instance native (byte[], int)int",
        n -> empty(floors, any, n));
    for (int length : FRAME_BYTES) {
      byte[] frame = new byte[length];
      String bytes = String.format(Locale.ROOT, "%,d bytes", length);
      String half = String.format(Locale.ROOT, "%,d", length / 2);
      Bench.Ref pin = g.floor("floor: GetByteArrayElements + ReleaseByteArrayElements, " + bytes,
          n -> pinAndRelease(floors, frame, n));
      Bench.Ref writeEngine = g.engine("engine: capture write, " + bytes,
          n -> DataFloors.engineWrite(n, length));
      Bench.Ref readEngine = g.engine("engine: blocking play read, " + bytes + " delivered",
          n -> DataFloors.engineRead(n, length, length, true));
      Bench.Ref tailEngine = g.engine("engine: non-blocking play read, " + half + " of " + bytes,
          n -> DataFloors.engineRead(n, length, length / 2, false));
      List<Bench.Ref> floorsOfPath = List.of(pin, empty);
      g.bridge("writeNativeData, " + bytes, floorsOfPath, writeEngine,
          n -> write(capture, frame, n));
      g.bridge("readNativeData, " + bytes + " delivered", floorsOfPath, readEngine,
          n -> read(play, frame, length, n));
      g.bridge("readNativeDataInTailUnblocked, " + half + " of " + bytes + " delivered",
          floorsOfPath, tailEngine, n -> readInTail(play, frame, length / 2, n));
    }
    g.run();
  }

  private static long empty(DataFloors floors, byte[] frame, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += floors.empty(frame, frame.length);
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  private static long pinAndRelease(DataFloors floors, byte[] frame, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += floors.pinAndRelease(frame, frame.length);
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  private static long write(AudioRecordThread capture, byte[] frame, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += capture.writeNativeData(frame, frame.length);
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  // The two reads time only the reads; each chunk of them is scripted first.

  private static long read(AudioPlayThread play, byte[] frame, int delivered, int n) {
    long sum = 0;
    long elapsed = 0;
    for (int done = 0; done < n; done += SCRIPT_CHUNK) {
      int chunk = Math.min(SCRIPT_CHUNK, n - done);
      EngineControl.scriptDeliveries(chunk, delivered);
      long start = System.nanoTime();
      for (int i = 0; i < chunk; ++i) {
        sum += play.readNativeData(frame, frame.length);
      }
      elapsed += System.nanoTime() - start;
    }
    Bench.sink = sum;
    return elapsed;
  }

  private static long readInTail(AudioPlayThread play, byte[] frame, int delivered, int n) {
    long sum = 0;
    long elapsed = 0;
    for (int done = 0; done < n; done += SCRIPT_CHUNK) {
      int chunk = Math.min(SCRIPT_CHUNK, n - done);
      EngineControl.scriptDeliveries(chunk, delivered);
      long start = System.nanoTime();
      for (int i = 0; i < chunk; ++i) {
        sum += play.readNativeDataInTailUnblocked(frame, frame.length);
      }
      elapsed += System.nanoTime() - start;
    }
    Bench.sink = sum;
    return elapsed;
  }

  private DataBench() {}
}
