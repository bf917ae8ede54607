package com.qvsdk.bench;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.util.List;

/**
 * One event upcall ({@code onMsgCallBack(int)}) and one query upcall ({@code getMemoryUsage()})
 * through the bridge, on an engine thread that stays attached (against the bare GetEnv and Java
 * call) and on one that is not attached (against the bare attach, call and detach).
 */
final class UpcallBench {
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
    g.run();
    proxy.qvmedia_releaseSdkIns();
  }

  private UpcallBench() {}
}
