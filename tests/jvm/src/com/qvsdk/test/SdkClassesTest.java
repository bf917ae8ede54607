package com.qvsdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.qvsdk.mobile.mediasdk.QVMediaJniProxy;
import java.io.IOException;
import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Member;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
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
  void theSdkHoldsOnlyItsOwnPackages() throws Exception {
    // The demo and the test helpers live in source sets of their own, never in what ships.
    List<String> foreign = sdkClasses()
                               .stream()
                               .map(Class::getName)
                               .filter(n -> !n.startsWith("com.qvsdk.mobile."))
                               .collect(Collectors.toList());
    assertEquals(List.of(), foreign);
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
  /** Modifiers, the type (none for a constructor), the name, the parameters of a method. */
  private static final Pattern MEMBER = Pattern.compile(
      "((?:(?:public|protected|private|static|final|volatile|transient|synchronized)\\s+)*)"
      + "(?:([\\w.\\[\\]]+)\\s+)?([\\w<>]+)\\s*(?:\\(([^)]*)\\))?\\s*;");

  /**
   * Every member a keep block names is declared by its class, as written: a rule for a member
   * that is missing, inherited, of another type or without one of the modifiers the rule lists
   * keeps nothing (the shrinker test shows what the rules keep).
   */
  @Test
  void keepRulesNameOnlyMembersTheClassDeclares() throws Exception {
    String rules = new String(Files.readAllBytes(sourceDir().resolve("java/consumer-rules.pro")));
    Matcher block = KEEP_BLOCK.matcher(rules);
    int blocks = 0;
    while (block.find()) {
      ++blocks;
      Class<?> c = Class.forName(block.group(1));
      for (String line : block.group(2).split("\n")) {
        line = line.trim();
        if (!line.isEmpty() && !line.startsWith("#") && !line.equals("native <methods>;")) {
          assertMemberDeclared(c, line);
        }
      }
    }
    assertTrue(blocks > 0, "no keep block read");
  }

  private static void assertMemberDeclared(Class<?> c, String rule) throws Exception {
    Matcher m = MEMBER.matcher(rule);
    assertTrue(m.matches(), "cannot read keep rule '" + rule + "'");
    String type = m.group(2);
    String name = m.group(3);
    String params = m.group(4);
    Member member;
    String declaredType;
    if (params == null) {
      Field field = c.getDeclaredField(name);
      member = field;
      declaredType = field.getType().getTypeName();
    } else if (name.equals("<init>")) {
      member = c.getDeclaredConstructor(parseParams(params));
      declaredType = null;
    } else {
      Method method = c.getDeclaredMethod(name, parseParams(params));
      member = method;
      declaredType = method.getReturnType().getTypeName();
    }
    assertEquals(type, declaredType, rule);
    String modifiers = " " + Modifier.toString(member.getModifiers()) + " ";
    for (String modifier : m.group(1).trim().split("\\s+")) {
      assertTrue(modifier.isEmpty() || modifiers.contains(" " + modifier + " "),
          rule + ": the member is not " + modifier);
    }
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
}
