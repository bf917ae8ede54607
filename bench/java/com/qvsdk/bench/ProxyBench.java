package com.qvsdk.bench;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.util.List;

/**
 * The proxy's natives: a handle-gated control and query with and without an instance, against a
 * native of the same shape that reads one long field; qvmedia_prepare with 8 servers against its
 * bare JNI calls; qvmedia_get_version against a bare new byte[] of the same length.
 */
final class ProxyBench {
  static final int SERVERS = 8;
  static final int PORTS_PER_LIST = 4;
  static final int BLOCK_BYTES = 16;

  /** The arguments of one qvmedia_prepare: SERVERS servers, two port lists each. */
  private record ServerArgs(byte[] block, int[] ips, short[][] portListsA, short[][] portListsB) {
    static ServerArgs create() {
      int[] ips = new int[SERVERS];
      short[][] a = new short[SERVERS][PORTS_PER_LIST];
      short[][] b = new short[SERVERS][PORTS_PER_LIST];
      for (int s = 0; s < SERVERS; ++s) {
        ips[s] = 0x0A000001 + s;
        for (int p = 0; p < PORTS_PER_LIST; ++p) {
          a[s][p] = (short) (8000 + p);
          b[s][p] = (short) (9000 + p);
        }
      }
      return new ServerArgs(new byte[BLOCK_BYTES], ips, a, b);
    }
  }

  static void run(Bench.Table table) {
    QVMediaJniProxy proxy = new QVMediaJniProxy();
    proxy.qvmedia_createSdkIns();
    QVMediaJniProxy noInstance = new QVMediaJniProxy();
    ProxyFloors floors = new ProxyFloors();
    ProxyFloors.bind(proxy);
    try {
      scalars(table, proxy, noInstance, floors);
      serversAndVersion(table, proxy, floors);
    } finally {
      proxy.qvmedia_releaseSdkIns();
    }
  }

  private static void scalars(Bench.Table table, QVMediaJniProxy proxy,
      QVMediaJniProxy noInstance, ProxyFloors floors) {
    Bench.Group g = table.group("Scalar natives of the proxy");
    Bench.Ref fieldZ = g.floor("floor: instance native (Z)I that reads one long field",
        n -> readField(floors, n));
    Bench.Ref field = g.floor("floor: instance native ()I that reads one long field",
        n -> readFieldNoArgs(floors, n));
    Bench.Ref muteEngine = g.engine("engine: qvmediasdk_mute_me", ProxyFloors::engineMuteMe);
    Bench.Ref rttEngine = g.engine("engine: qvmediasdk_get_rtt", ProxyFloors::engineGetRtt);
    g.bridge("qvmedia_mute_me(true), with an instance", List.of(fieldZ), muteEngine,
        n -> muteMe(proxy, n));
    g.bridge("qvmedia_mute_me(true), no instance", List.of(fieldZ), null,
        n -> muteMe(noInstance, n));
    g.bridge("qvmedia_get_rtt(), with an instance", List.of(field), rttEngine,
        n -> getRtt(proxy, n));
    g.bridge("qvmedia_get_rtt(), no instance", List.of(field), null, n -> getRtt(noInstance, n));
    g.run();
  }

  private static void serversAndVersion(Bench.Table table, QVMediaJniProxy proxy,
      ProxyFloors floors) {
    ServerArgs args = ServerArgs.create();
    int versionBytes = proxy.qvmedia_get_version().length;
    Bench.Group g = table.group("Server list and version natives");
    Bench.Ref prepareFloor = g.floor("floor: the JNI calls of qvmedia_prepare, 8 servers, "
            + "2 x 4 ports each (2 pins, 16 x element, pin, length, release, delete)",
        n -> prepareJniCalls(floors, args, n));
    Bench.Ref versionFloor = g.floor(
        "floor: NewByteArray + SetByteArrayRegion, " + versionBytes + " bytes",
        n -> newVersionArray(floors, n));
    Bench.Ref prepareEngine = g.engine("engine: qvmediasdk_prepare, the same 8 records",
        n -> ProxyFloors.enginePrepare(n, SERVERS, PORTS_PER_LIST, BLOCK_BYTES));
    Bench.Ref versionEngine =
        g.engine("engine: qvmediasdk_get_version", ProxyFloors::engineGetVersion);
    g.bridge("qvmedia_prepare, 8 servers, 2 x 4 ports each, 16-byte block",
        List.of(prepareFloor), prepareEngine, n -> prepare(proxy, args, n));
    g.bridge("qvmedia_get_version (" + versionBytes + " bytes)", List.of(versionFloor),
        versionEngine, n -> getVersion(proxy, n));
    g.run();
  }

  // One loop per native, so that each call site stays monomorphic.

  private static long readField(ProxyFloors floors, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += floors.readField(true);
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  private static long readFieldNoArgs(ProxyFloors floors, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += floors.readFieldNoArgs();
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  private static long muteMe(QVMediaJniProxy proxy, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += proxy.qvmedia_mute_me(true);
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  private static long getRtt(QVMediaJniProxy proxy, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += proxy.qvmedia_get_rtt();
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  private static long prepareJniCalls(ProxyFloors floors, ServerArgs a, int n) {
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      floors.prepareJniCalls(1, 0, 0, a.block(), 0, 0, (byte) 1, a.ips(), a.portListsA(),
          a.portListsB());
    }
    return System.nanoTime() - start;
  }

  private static long prepare(QVMediaJniProxy proxy, ServerArgs a, int n) {
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      proxy.qvmedia_prepare(1, 0, 0, a.block(), 0, 0, (byte) 1, a.ips(), a.portListsA(),
          a.portListsB());
    }
    return System.nanoTime() - start;
  }

  private static long newVersionArray(ProxyFloors floors, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += floors.newVersionArray().length;
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  private static long getVersion(QVMediaJniProxy proxy, int n) {
    long sum = 0;
    long start = System.nanoTime();
    for (int i = 0; i < n; ++i) {
      sum += proxy.qvmedia_get_version().length;
    }
    long elapsed = System.nanoTime() - start;
    Bench.sink = sum;
    return elapsed;
  }

  private ProxyBench() {}
}
