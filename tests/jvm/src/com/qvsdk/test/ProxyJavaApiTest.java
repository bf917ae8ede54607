package com.qvsdk.test;

import static com.qvsdk.test.EngineProbe.NEW_THREAD;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.qvsdk.mobile.mediasdk.MediaEventListener;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * What the proxy offers an app beyond the natives: where the exceptions of its listener go, from
 * upcalls on engine threads, and close() as the release of a try-with-resources block.
 */
class ProxyJavaApiTest extends InstanceTest {
  /** Throws from a message and from the memory query, naming which. */
  private static final MediaEventListener FAILING = new MediaEventListener() {
    @Override
    public void onMsgCallBack(int code) {
      throw new IllegalStateException("message " + code);
    }

    @Override
    public void onMemoryUsageQueried(int answer) {
      throw new IllegalStateException("memory " + answer);
    }
  };

  /** What a handler received: each failure's message and the thread it ran on. */
  private final List<String> handled = Collections.synchronizedList(new ArrayList<>());

  private int pendingBefore;

  @BeforeEach
  void failingListener() {
    proxy.setListener(FAILING);
    pendingBefore = EngineProbe.pendingExceptionsFound();
  }

  @AfterEach
  void defaultsAgainAndNothingLeftPending() {
    proxy.setListener(null);
    proxy.setListenerFailureHandler(null);
    assertEquals(pendingBefore, EngineProbe.pendingExceptionsFound(),
        "an exception reached an engine thread");
  }

  private void fireMessage(int code) {
    assertEquals(EngineProbe.OK, EngineProbe.fireMsg(code, NEW_THREAD));
  }

  @Test
  void withoutAHandlerTheFirstFailureIsKeptForPolling() {
    fireMessage(1);
    fireMessage(2);
    assertEquals("message 1", proxy.takeListenerFailure().getMessage());
    assertNull(proxy.takeListenerFailure());
  }

  @Test
  void aHandlerGetsEveryFailureOnTheEngineThreadAndTheEngineItsAnswer() {
    String self = Thread.currentThread().getName();
    proxy.setListenerFailureHandler(
        failure -> handled.add(failure.getMessage() + " on " + Thread.currentThread().getName()));
    proxy.setMemoryUsage(42);

    fireMessage(1);
    assertEquals(42, EngineProbe.statProvider(EngineProbe.STAT_USED_MEMORY, NEW_THREAD));
    fireMessage(2);

    assertEquals(3, handled.size(), handled::toString);
    String[] messages = handled.stream().map(h -> h.substring(0, h.indexOf(" on "))).toArray(
        String[] ::new);
    assertArrayEquals(new String[] {"message 1", "memory 42", "message 2"}, messages);
    for (String entry : handled) {
      assertNotEquals(self, entry.substring(entry.indexOf(" on ") + 4), "ran on the Java thread");
    }
    assertNull(proxy.takeListenerFailure(), "a handled failure is not kept as well");

    proxy.setListenerFailureHandler(null);
    fireMessage(3);
    assertEquals("message 3", proxy.takeListenerFailure().getMessage());
  }

  @Test
  void aFailingHandlerLeavesTheFailureForPollingWithItsOwnAttached() {
    proxy.setListenerFailureHandler(failure -> {
      throw new IllegalArgumentException("handler");
    });
    fireMessage(1);
    Throwable kept = proxy.takeListenerFailure();
    assertEquals("message 1", kept.getMessage());
    assertEquals(1, kept.getSuppressed().length);
    assertEquals("handler", kept.getSuppressed()[0].getMessage());

    // A handler that rethrows the failure itself: kept, without suppressing itself.
    proxy.setListenerFailureHandler(failure -> {
      throw (RuntimeException) failure;
    });
    fireMessage(2);
    kept = proxy.takeListenerFailure();
    assertEquals("message 2", kept.getMessage());
    assertEquals(0, kept.getSuppressed().length);
  }

  @Test
  void closeReleasesTheInstanceOnceAndTheObjectCanCreateAgain() {
    try (QVMediaJniProxy closing = proxy) {
      assertNotEquals(0L, closing.getNativeMediaHandler());
      assertEquals(1, EngineProbe.liveInstances());
    }
    assertEquals(0L, proxy.getNativeMediaHandler());
    assertEquals(0L, proxy.getNativeMediaSdkHelper());
    assertEquals(0, EngineProbe.liveInstances());
    assertEquals(
        List.of("qvmediasdk_releaseSdkIns(&H1)"), EngineProbe.journal("qvmediasdk_releaseSdkIns("));

    proxy.close();
    assertEquals(1, EngineProbe.journal("qvmediasdk_releaseSdkIns(").size(), "released twice");

    proxy.qvmedia_createSdkIns(); // released again after the test
    assertNotEquals(0L, proxy.getNativeMediaHandler());
  }
}
