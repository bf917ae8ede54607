import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Collections;
import java.util.HashSet;
import java.util.Set;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * Writes the Java 8 platform's class library as a jar that a tool reading only Java 8 class files
 * (Debian's ProGuard 6.2.2) can take as its library: the class signatures that this JDK keeps for
 * {@code javac --release 8} (lib/ct.sym), each marked with the class file version of Java 8. The
 * signatures have no code, only what a shrinker needs of a library: classes, their hierarchy,
 * fields and methods.
 *
 * <pre>  java Java8ClassLibrary.java OUT.jar</pre>
 */
public final class Java8ClassLibrary {
  private static final int JAVA_8_MAJOR_VERSION = 52;
  private static final int MAGIC = 0xCAFEBABE;

  public static void main(String[] args) throws IOException {
    if (args.length != 1) {
      throw new IllegalArgumentException("usage: java Java8ClassLibrary.java OUT.jar");
    }
    Path ctSym = Path.of(System.getProperty("java.home"), "lib", "ct.sym");
    Set<String> written = new HashSet<>();
    try (ZipFile in = new ZipFile(ctSym.toFile());
         OutputStream file = Files.newOutputStream(Path.of(args[0]));
         ZipOutputStream out = new ZipOutputStream(file)) {
      for (ZipEntry entry : Collections.list(in.entries())) {
        String name = classFileName(entry.getName());
        if (name == null) {
          continue;
        }
        if (!written.add(name)) {
          throw new IOException(ctSym + ": two signatures of " + name + " for release 8");
        }
        byte[] bytes;
        try (InputStream s = in.getInputStream(entry)) {
          bytes = s.readAllBytes();
        }
        if (bytes.length < 8 || readInt(bytes, 0) != MAGIC) {
          throw new IOException(ctSym + ": " + entry.getName() + " is no class file");
        }
        bytes[6] = (byte) (JAVA_8_MAJOR_VERSION >> 8);
        bytes[7] = (byte) JAVA_8_MAJOR_VERSION;
        out.putNextEntry(new ZipEntry(name));
        out.write(bytes);
        out.closeEntry();
      }
    }
    if (!written.contains("java/lang/Object.class")) {
      throw new IOException(ctSym + " holds no release 8 signatures");
    }
  }

  /**
   * The class file name of a release 8 signature, or null for any other entry. Entries are named
   * {@code <releases>/<module>/<package path>/<Class>.sig}, where {@code <releases>} lists the
   * releases that share the file, one character each ("879A": 8, 7, 9 and 10).
   */
  private static String classFileName(String entry) {
    String[] parts = entry.split("/", 3);
    if (parts.length < 3 || parts[0].indexOf('8') < 0 || !parts[2].endsWith(".sig")
        || parts[2].endsWith("module-info.sig")) {
      return null;
    }
    return parts[2].substring(0, parts[2].length() - ".sig".length()) + ".class";
  }

  private static int readInt(byte[] b, int at) {
    return (b[at] & 0xff) << 24 | (b[at + 1] & 0xff) << 16 | (b[at + 2] & 0xff) << 8
        | (b[at + 3] & 0xff);
  }
}
