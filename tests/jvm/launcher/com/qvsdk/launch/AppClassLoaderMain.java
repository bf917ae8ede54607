package com.qvsdk.launch;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Paths;
import java.util.Arrays;

/**
 * Runs a program the way Android runs an app: its classes (the SDK's, the tests', JUnit's) come
 * from a class loader of their own, whose parent is the platform class loader, and native
 * libraries are loaded from those classes. The VM's class path holds only this class, so
 * FindClass on a thread that native code attached, which asks the system class loader, finds
 * none of the program's classes, as on a device.
 *
 * <p>Arguments: the program's class path (entries separated as on the VM's command line), its
 * main class, then the main class's arguments.
 */
public final class AppClassLoaderMain {
  private AppClassLoaderMain() {}

  public static void main(String[] args) throws Throwable {
    if (args.length < 2) {
      throw new IllegalArgumentException("usage: AppClassLoaderMain <class path> <main class> ...");
    }
    URLClassLoader app =
        new URLClassLoader("app", urls(args[0]), ClassLoader.getPlatformClassLoader());
    Thread.currentThread().setContextClassLoader(app);
    Method main = Class.forName(args[1], true, app).getMethod("main", String[].class);
    try {
      main.invoke(null, (Object) Arrays.copyOfRange(args, 2, args.length));
    } catch (InvocationTargetException e) {
      throw e.getCause();
    }
  }

  private static URL[] urls(String classPath) throws MalformedURLException {
    String[] entries = classPath.split(File.pathSeparator);
    URL[] urls = new URL[entries.length];
    for (int i = 0; i < entries.length; ++i) {
      urls[i] = Paths.get(entries[i]).toUri().toURL();
    }
    return urls;
  }
}
