package com.qvsdk.bench;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.util.ArrayList;
import java.util.List;

/**
 * Cost of one event upcall ({@code onMsgCallBack(int)}) through the bridge, on an engine thread
 * that is not attached (attach, call, detach) and on one that is, against the bare Java call and
 * the bare attach-call-detach from native threads in the same run.
 */
final class UpcallBench {
  static final String BARE_CALL = "bare CallVoidMethod, attached native thread (floor)";

  static void run() {
    QVMediaJniProxy.loadLibrary();
    System.loadLibrary(UpcallFloors.LIBRARY);
    QVMediaJniProxy proxy = new QVMediaJniProxy(); // its listener does nothing
    proxy.qvmedia_createSdkIns();
    UpcallFloors.bind(proxy);

    List<Bench.Row> rows = new ArrayList<>(Bench.suite()
        .add(BARE_CALL, UpcallFloors::bareCallAttached)
        .add("bridge upcall, attached native thread", UpcallFloors::bridgeAttached)
        .add("bridge upcall, Java thread", UpcallFloors::bridgeOnJavaThread)
        .add("bare attach + CallVoidMethod + detach, native thread (floor)",
            UpcallFloors::bareAttachCallDetach)
        .add("bridge upcall, unattached native thread (attach, call, detach)",
            UpcallFloors::bridgeUnattached)
        .run());
    // Last: it takes the bridge's message callback away.
    rows.addAll(Bench.suite()
        .add("engine substitute's fire alone, no upcall (part of every bridge row)",
            UpcallFloors::fireWithoutUpcall)
        .run());
    proxy.qvmedia_releaseSdkIns();
    Bench.print("Upcalls", rows, BARE_CALL);
  }

  private UpcallBench() {}
}
