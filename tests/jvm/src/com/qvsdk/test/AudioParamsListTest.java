package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qvsdk.mobile.audio.cap.AudioParams;
import java.util.Arrays;
import org.junit.jupiter.api.Test;

/**
 * The list of changed parameters that AudioParams builds on the Java side: a call it cannot take
 * is refused with an exception and leaves the object as it was, so that the next exchange sends
 * exactly what was listed before. No native library.
 */
class AudioParamsListTest {
  /** The object's state as text, to compare before and after a refused call. */
  private static String state(AudioParams params) {
    return Arrays.toString(params.params) + Arrays.toString(params.changedParamIndices)
        + params.changedParamNum;
  }

  private static AudioParams full() {
    AudioParams params = new AudioParams();
    for (int i = 0; i < AudioParams.PARAM_COUNT; ++i) {
      params.setParam(i % 8, i);
    }
    return params;
  }

  @Test
  void aFullListRefusesTheNextParameterAndStaysAsItWas() {
    AudioParams params = full();
    assertEquals(AudioParams.PARAM_COUNT, params.changedParamNum);
    String before = state(params);

    IllegalStateException refused =
        assertThrows(IllegalStateException.class, () -> params.setParam(9, 99));

    assertTrue(refused.getMessage().contains("full"), refused.getMessage());
    assertEquals(before, state(params));
    assertEquals(0, params.params[9], "the refused value was not stored");
  }

  @Test
  void anEmptiedListTakesParametersAgain() {
    AudioParams params = full();
    params.setChanged();
    params.setParam(9, 99);
    assertEquals(1, params.changedParamNum);
    assertEquals(9, params.changedParamIndices[0]);
    assertEquals(99, params.params[9]);
  }

  @Test
  void aNegativeCountIsRefusedAsAFullOneIs() {
    AudioParams params = new AudioParams();
    params.changedParamNum = -1;
    String before = state(params);
    assertThrows(IllegalStateException.class, () -> params.setParam(2, 5));
    assertEquals(before, state(params));
  }

  @Test
  void anIndexOutsideTheParametersChangesNothing() {
    AudioParams params = new AudioParams();
    params.setParam(3, 30);
    String before = state(params);
    for (int index : new int[] {-1, AudioParams.PARAM_COUNT}) {
      assertThrows(ArrayIndexOutOfBoundsException.class, () -> params.setParam(index, 1));
      assertEquals(before, state(params));
    }
  }

  @Test
  void tooManyIndicesForSetChangedChangeNothing() {
    AudioParams params = new AudioParams();
    params.setChanged(1, 2);
    int[] tooMany = new int[AudioParams.PARAM_COUNT + 1];
    assertThrows(ArrayIndexOutOfBoundsException.class, () -> params.setChanged(tooMany));
    assertEquals(2, params.changedParamNum);
    assertArrayEquals(new int[] {1, 2}, Arrays.copyOf(params.changedParamIndices, 2));
  }
}
