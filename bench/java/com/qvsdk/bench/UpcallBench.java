package com.qvsdk.bench;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.util.List;

/**
 * One event upcall ({@code onMsgCallBack(int)}) and one query upcall ({@code getMemoryUsage()})
 * through the bridge, on an engine thread that stays attached (against the bare GetEnv and Java
 * call) and on one that is not attached (against the bare attach, call and detach); then the
 * event on engine threads that come and go, and in the attach-once build on a thread the bridge
 * attached at its first upcall.
 */
final class UpcallBench {
  /** The VM loaded the attach-once build of the library (bench/run-bench.sh says so). */
  private static final boolean ATTACH_ONCE = Boolean.getBoolean("redavivu.attachOnce");

  static void run(Bench.Table table) {
    QVMediaJniProxy proxy = new QVMediaJniProxy(); // its listener does nothing
    proxy.qvmedia_createSdkIns();
    UpcallFloors.bind(proxy);
    Bench.Group g = table.group("Upcalls from a native engine thread");
    Bench.Ref eventAttached = g.floor("floor: GetEnv + CallVoidMethod, attached thread",
        UpcallFloors::getEnvAndCallEvent);
    Bench.Ref queryAttached = g.floor("floor: GetEnv + CallIntMethod, attached thread",
        UpcallFloors::getEnvAndCallQuery);
    Bench.Ref eventUnattached = g.floor("floor: attach + CallVoidMethod + detach",
        UpcallFloors::attachCallDetachEvent);
    Bench.Ref queryUnattached = g.floor("floor: attach + CallIntMethod + detach",
        UpcallFloors::attachCallDetachQuery);
    Bench.Ref firstOfAThread = g.floor(
        "floor: a thread started, attach + CallVoidMethod + detach, joined",
        n -> UpcallFloors.attachCallDetachOnThreadsThatComeAndGo(n, 1));
    Bench.Ref tenPerThread = g.floor(
        "floor: threads of 10 × (attach + CallVoidMethod + detach), started and joined",
        n -> UpcallFloors.attachCallDetachOnThreadsThatComeAndGo(n, 10));
    // Measured after the bridge rows: each takes the bridge's registration away.
    Bench.Ref eventEngine = g.engineLast("engine: fire of a message, to a callback doing nothing",
        UpcallFloors::fireEventAlone);
    Bench.Ref queryEngine = g.engineLast(
        "engine: fire of a memory query, to a provider doing nothing",
        UpcallFloors::fireQueryAlone);
    g.bridge("event upcall, attached thread", List.of(eventAttached), eventEngine,
        n -> UpcallFloors.bridgeEvent(true, n));
    g.bridge("query upcall, attached thread", List.of(queryAttached), queryEngine,
        n -> UpcallFloors.bridgeQuery(true, n));
    g.bridge("event upcall, unattached thread", List.of(eventUnattached), eventEngine,
        n -> UpcallFloors.bridgeEvent(false, n));
    g.bridge("query upcall, unattached thread", List.of(queryUnattached), queryEngine,
        n -> UpcallFloors.bridgeQuery(false, n));
    // The rows the thread mode changes: in the attach-once build an engine thread is attached
    // at its first upcall and detached when it ends.
    String mode = ATTACH_ONCE ? " [attach-once]" : " [default]";
    g.bridge("event upcall, unattached engine thread, after its first" + mode,
        List.of(eventAttached, eventUnattached), eventEngine,
        UpcallFloors::bridgeEventAfterTheFirst);
    g.bridge("first event upcall of a new engine thread, thread start to join" + mode,
        List.of(firstOfAThread), eventEngine,
        n -> UpcallFloors.bridgeEventOnThreadsThatComeAndGo(n, 1));
    g.bridge("event upcalls on threads that come and go, 10 per thread" + mode,
        List.of(tenPerThread), eventEngine,
        n -> UpcallFloors.bridgeEventOnThreadsThatComeAndGo(n, 10));
    g.run();
    proxy.qvmedia_releaseSdkIns();
  }

  private UpcallBench() {}
}
