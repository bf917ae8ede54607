package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.qvsdk.mobile.audio.PcmFormat;
import com.qvsdk.mobile.audio.cap.SineFrameSource;
import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.io.IOException;
import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.TreeSet;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;

/** The SDK classes on their own, without a native library. */
class SdkClassesTest {
  private static Path sourceDir() {
    return Paths.get(System.getProperty("redavivu.sourceDir"));
  }

  /** Every class of the SDK's class directory, loaded without initialisation. */
  private static List<Class<?>> sdkClasses() throws IOException, URISyntaxException {
    Path root = Paths.get(
        QVMediaJniProxy.class.getProtectionDomain().getCodeSource().getLocation().toURI());
    List<Class<?>> classes = new ArrayList<>();
    try (Stream<Path> files = Files.walk(root)) {
      for (Path file : files.filter(f -> f.toString().endsWith(".class"))
                           .sorted()
                           .collect(Collectors.toList())) {
        String name =
            root.relativize(file).toString().replace('/', '.').replaceAll("\\.class$", "");
        try {
          classes.add(Class.forName(name, false, SdkClassesTest.class.getClassLoader()));
        } catch (ClassNotFoundException e) {
          fail(e);
        }
      }
    }
    return classes;
  }

  /** The name JNI binds a native method to ("_" in a name is written "_1"). */
  private static String jniName(Method method) {
    return "Java_" + mangle(method.getDeclaringClass().getName()).replace('.', '_') + "_"
        + mangle(method.getName());
  }

  private static String mangle(String name) {
    return name.replace("_", "_1");
  }

  @Test
  void everyExportedNativeIsDeclaredExactlyOnceAndNothingElse() throws Exception {
    List<String> declared = new ArrayList<>();
    for (Class<?> c : sdkClasses()) {
      for (Method m : c.getDeclaredMethods()) {
        if (Modifier.isNative(m.getModifiers())) {
          declared.add(jniName(m));
        }
      }
    }
    List<String> exported = Files.readAllLines(sourceDir().resolve("tests/exported_symbols.txt"))
                                .stream()
                                .filter(s -> s.startsWith("Java_"))
                                .collect(Collectors.toList());
    List<String> duplicates = new ArrayList<>(declared);
    for (String name : new TreeSet<>(declared)) {
      duplicates.remove(name);
    }
    TreeSet<String> missing = new TreeSet<>(exported);
    missing.removeAll(declared);
    TreeSet<String> extra = new TreeSet<>(declared);
    extra.removeAll(exported);
    assertEquals(List.of(), new ArrayList<>(missing), "exported but not declared");
    assertEquals(List.of(), new ArrayList<>(extra), "declared but not exported");
    assertEquals(List.of(), duplicates, "declared more than once (overloads)");
  }

  @Test
  void theProxyAndThreadsAreNotBoundThroughStaticNatives() throws Exception {
    // The bridge reads the proxy's fields from the receiver of its natives, and the audio
    // threads' natives are declared on the instances that call them.
    for (String name : List.of("com.qvsdk.mobile.mediasdk.QVMediaJniProxy",
             "com.qvsdk.mobile.audio.cap.AudioRecordThread",
             "com.qvsdk.mobile.audio.render.AudioPlayThread")) {
      for (Method m : Class.forName(name).getDeclaredMethods()) {
        if (Modifier.isNative(m.getModifiers())) {
          assertTrue(!Modifier.isStatic(m.getModifiers()), m + " must be an instance method");
        }
      }
    }
  }

  // --- Keep rules -------------------------------------------------------------------------------

  private static final Pattern KEEP_BLOCK =
      Pattern.compile("-keep class ([\\w.$]+) \\{([^}]*)\\}", Pattern.DOTALL);
  private static final Pattern MEMBER =
      Pattern.compile("(?:(?:public|static|final)\\s+)*([\\w.\\[\\]<>]+)\\s+([\\w<>]+)"
          + "\\s*(?:\\(([^)]*)\\))?\\s*;");

  @Test
  void keepRulesNameOnlyExistingMembersAndKeepEveryNativeClass() throws Exception {
    String rules = new String(Files.readAllBytes(sourceDir().resolve("java/consumer-rules.pro")));
    TreeSet<String> keptNatives = new TreeSet<>();
    Matcher block = KEEP_BLOCK.matcher(rules);
    while (block.find()) {
      Class<?> c = Class.forName(block.group(1));
      for (String line : block.group(2).split("\n")) {
        line = line.trim();
        if (line.equals("native <methods>;")) {
          keptNatives.add(c.getName());
        } else if (!line.isEmpty()) {
          assertMemberExists(c, line);
        }
      }
    }
    TreeSet<String> nativeClasses = new TreeSet<>();
    for (Class<?> c : sdkClasses()) {
      if (Arrays.stream(c.getDeclaredMethods())
              .anyMatch(m -> Modifier.isNative(m.getModifiers()))) {
        nativeClasses.add(c.getName());
      }
    }
    assertEquals(nativeClasses, keptNatives);
  }

  private static void assertMemberExists(Class<?> c, String rule) throws Exception {
    Matcher m = MEMBER.matcher(rule);
    assertTrue(m.matches(), "cannot read keep rule '" + rule + "'");
    String type = m.group(1);
    String name = m.group(2);
    String params = m.group(3);
    if (params == null) {
      Field field = c.getDeclaredField(name);
      assertEquals(type, field.getType().getTypeName(), rule);
      return;
    }
    Class<?>[] types = parseParams(params);
    if (name.equals("<init>")) {
      c.getDeclaredConstructor(types);
      return;
    }
    Method method = findMethod(c, name, types);
    assertEquals(type, method.getReturnType().getTypeName(), rule);
  }

  private static Method findMethod(Class<?> c, String name, Class<?>[] types) throws Exception {
    for (Class<?> k = c; k != null; k = k.getSuperclass()) {
      try {
        return k.getDeclaredMethod(name, types);
      } catch (NoSuchMethodException e) {
        // Inherited, as Thread.start and Thread.join are.
      }
    }
    throw new NoSuchMethodException(c.getName() + "." + name + Arrays.toString(types));
  }

  private static Class<?>[] parseParams(String params) throws ClassNotFoundException {
    List<Class<?>> types = new ArrayList<>();
    for (String p : params.split(",")) {
      p = p.trim();
      if (!p.isEmpty()) {
        types.add(typeOf(p));
      }
    }
    return types.toArray(new Class<?>[ 0 ]);
  }

  private static Class<?> typeOf(String name) throws ClassNotFoundException {
    if (name.endsWith("[]")) {
      return typeOf(name.substring(0, name.length() - 2)).arrayType();
    }
    switch (name) {
      case "boolean":
        return boolean.class;
      case "byte":
        return byte.class;
      case "short":
        return short.class;
      case "int":
        return int.class;
      case "long":
        return long.class;
      case "float":
        return float.class;
      default:
        return Class.forName(name);
    }
  }

  // --- Default capture source -------------------------------------------------------------------

  @Test
  void defaultCaptureSourceIsA440HzToneInFullFrames() throws InterruptedException {
    SineFrameSource source = new SineFrameSource(
        SineFrameSource.DEFAULT_FREQUENCY_HZ, SineFrameSource.DEFAULT_AMPLITUDE, false);
    byte[] frame = new byte[PcmFormat.FRAME_BYTES];
    int framesPerSecond = 1000 / PcmFormat.FRAME_MS;
    int risingZeroCrossings = 0;
    int peak = 0;
    int previous = 0;
    for (int f = 0; f < framesPerSecond; ++f) {
      assertEquals(PcmFormat.FRAME_BYTES, source.read(frame));
      for (int i = 0; i < frame.length; i += 2) {
        int sample = (short) ((frame[i] & 0xff) | (frame[i + 1] << 8));
        if (previous < 0 && sample >= 0) {
          ++risingZeroCrossings;
        }
        peak = Math.max(peak, Math.abs(sample));
        previous = sample;
      }
    }
    // One rising crossing per period, continuous across frame boundaries.
    assertTrue(Math.abs(risingZeroCrossings - 440) <= 1, "crossings: " + risingZeroCrossings);
    assertTrue(peak > SineFrameSource.DEFAULT_AMPLITUDE * 99 / 100
            && peak <= SineFrameSource.DEFAULT_AMPLITUDE,
        "peak: " + peak);
  }
}
