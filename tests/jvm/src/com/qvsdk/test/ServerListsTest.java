package com.qvsdk.test;

import static com.qvsdk.test.TimedDynamicTest.dynamicTest;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import com.qvsdk.test.EngineProbe.LogLine;
import com.qvsdk.test.EngineProbe.Server;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * Server lists through the real VM's arrays: the records the engine receives for prepare and
 * update, the int arrays of pause and resume, and Java input that breaks the natives' contract.
 */
class ServerListsTest extends InstanceTest {
  private static final int IP_A = 0x0A000001;
  private static final int IP_B = 0xC0A80102; // negative as a Java int

  private static short[][] portListsA() {
    return new short[][] {{1, 2}, {3}};
  }

  private static short[][] portListsB() {
    return new short[][] {{}, {4, 5, 6}};
  }

  private static void assertExampleServers(int which) {
    List<Server> servers = EngineProbe.servers(which);
    assertEquals(2, servers.size());
    assertEquals(IP_A, servers.get(0).ip);
    assertArrayEquals(new int[] {}, servers.get(0).portsB);
    assertArrayEquals(new int[] {1, 2}, servers.get(0).portsA);
    assertEquals(IP_B, servers.get(1).ip);
    assertArrayEquals(new int[] {4, 5, 6}, servers.get(1).portsB);
    assertArrayEquals(new int[] {3}, servers.get(1).portsA);
  }

  @Test
  void prepareHandsTheEngineOneRecordPerServerAndTheBlockItself() {
    byte[] block = {7, -8, 9};
    EngineProbe.scriptWriteBack("qvmediasdk_prepare", 0, new byte[] {100, 101});

    proxy.qvmedia_prepare(
        11, 22, 33, block, 44, 55, (byte) -3, new int[] {IP_A, IP_B}, portListsA(), portListsB());

    assertEquals(List.of("qvmediasdk_prepare(H1,11,22,33,[7,-8,9],3,44,55,-3,"
                     + "[{ip=167772161,B=[],A=[1,2]},{ip=-1062731518,B=[4,5,6],A=[3]}],2)"),
        EngineProbe.journal());
    assertExampleServers(EngineProbe.SERVERS_PREPARE);
    assertArrayEquals(new byte[] {100, 101, 9}, block, "what the engine wrote reaches Java");
  }

  @Test
  void updateHandsTheEngineTheSameRecordsAndPortsBitForBit() {
    proxy.qvmedia_update_ms(new int[] {IP_A, IP_B}, portListsA(), portListsB());
    assertExampleServers(EngineProbe.SERVERS_UPDATE);

    proxy.qvmedia_update_ms(
        new int[] {5}, new short[][] {{-1, Short.MIN_VALUE}}, new short[][] {{Short.MAX_VALUE}});
    Server server = EngineProbe.server(EngineProbe.SERVERS_UPDATE, 0);
    assertArrayEquals(new int[] {0xFFFF, 0x8000}, server.portsA);
    assertArrayEquals(new int[] {0x7FFF}, server.portsB);
  }

  @Test
  void emptyListStillReachesTheEngine() {
    proxy.qvmedia_prepare(
        1, 2, 3, new byte[0], 4, 5, (byte) 0, new int[0], new short[][] {{1}}, new short[][] {{2}});
    proxy.qvmedia_update_ms(new int[0], new short[][] {{1}}, new short[][] {{2}});
    assertEquals(
        List.of("qvmediasdk_prepare(H1,1,2,3,[],0,4,5,0,[],0)", "qvmediasdk_update_ms(H1,[],0)"),
        EngineProbe.journal());
  }

  @Test
  void pauseAndResumeLendBothArraysAndPassTheFirstOnesLength() {
    EngineProbe.scriptWriteBack("qvmediasdk_pause_media_from_server", 1, new byte[] {-1, 0, 0, 0});
    int[] first = {1, 2, 3};
    int[] second = {9, 8, 7, 6, 5};

    proxy.qvmedia_pause_media_from_server(70, 80, first, second);
    proxy.qvmedia_resume_media_from_server(-70, 0, first, second);

    assertEquals(List.of("qvmediasdk_pause_media_from_server(H1,70,80,[1,2,3],[9,8,7],3)",
                     "qvmediasdk_resume_media_from_server(H1,-70,0,[1,2,3],[255,8,7],3)"),
        EngineProbe.journal());
    assertArrayEquals(new int[] {255, 8, 7, 6, 5}, second, "what the engine wrote reaches Java");
  }

  @Test
  void withoutAnInstanceNothingReachesTheEngine() {
    QVMediaJniProxy other = new QVMediaJniProxy();
    other.qvmedia_prepare(1, 2, 3, new byte[] {1}, 4, 5, (byte) 1, new int[] {IP_A, IP_B},
        portListsA(), portListsB());
    other.qvmedia_update_ms(new int[] {IP_A, IP_B}, portListsA(), portListsB());
    other.qvmedia_pause_media_from_server(1, 2, new int[] {1}, new int[] {2});
    other.qvmedia_resume_media_from_server(1, 2, new int[] {1}, new int[] {2});
    assertEquals(List.of(), EngineProbe.journal());
  }

  /** One call that breaks the contract, and the native it names. */
  private record BadInput(String name, String nativeName, Consumer<QVMediaJniProxy> call) {}

  private static final List<BadInput> BAD_INPUTS =
      List.of(new BadInput("null ips", "qvmedia_prepare",
                  p
                  -> p.qvmedia_prepare(
                      1, 2, 3, new byte[] {1}, 4, 5, (byte) 0, null, portListsA(), portListsB())),
          new BadInput("null short[] element", "qvmedia_prepare",
              p
              -> p.qvmedia_prepare(1, 2, 3, new byte[] {1}, 4, 5, (byte) 0, new int[] {IP_A, IP_B},
                  new short[][] {{1}, null}, portListsB())),
          new BadInput("fewer port lists than servers", "qvmedia_update_ms",
              p -> p.qvmedia_update_ms(new int[] {IP_A, IP_B}, portListsA(), new short[][] {{1}})),
          new BadInput("null port lists", "qvmedia_update_ms",
              p -> p.qvmedia_update_ms(new int[] {IP_A}, null, portListsB())),
          new BadInput("null first array", "qvmedia_pause_media_from_server",
              p -> p.qvmedia_pause_media_from_server(1, 2, null, new int[] {1})),
          new BadInput("second array shorter", "qvmedia_resume_media_from_server",
              p -> p.qvmedia_resume_media_from_server(1, 2, new int[] {1, 2, 3}, new int[] {1})));

  @TestFactory
  Stream<DynamicTest> badInputCallsNoEngineAndLogsOneErrorLine() {
    return BAD_INPUTS.stream().map(bad -> dynamicTest(bad.name(), () -> {
      EngineProbe.clearJournal();
      EngineProbe.logClear();

      bad.call().accept(proxy);

      assertEquals(List.of(), EngineProbe.journal());
      List<LogLine> lines = EngineProbe.logLines();
      assertEquals(1, lines.size(), lines.toString());
      assertEquals(EngineProbe.LOG_ERROR, lines.get(0).priority);
      assertEquals(BridgeLog.TAG, lines.get(0).tag);
      assertTrue(lines.get(0).text.matches(
                     "(?s)\\[E\\]\\[.{1,20}\\(\\d{3,}\\)\\]:" + bad.nativeName() + ":[^\n]*\n"),
          lines.get(0).text);
    }));
  }
}
