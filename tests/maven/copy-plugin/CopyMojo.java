package com.qvsdk.build;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.StandardCopyOption;
import java.util.Set;
import org.apache.maven.artifact.Artifact;
import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugin.MojoExecutionException;

/**
 * Copies the project's resolved dependencies into a directory, as the dependency plugin's copy
 * goal would; Debian's maven package brings no plugins. Maven itself resolves them before the
 * goal runs (requiresDependencyResolution in plugin.xml), checksums included.
 */
public class CopyMojo extends AbstractMojo {
  private Set<Artifact> artifacts;
  private File outputDirectory;

  @Override
  public void execute() throws MojoExecutionException {
    try {
      Files.createDirectories(outputDirectory.toPath());
      for (Artifact artifact : artifacts) {
        File copy = new File(outputDirectory, artifact.getFile().getName());
        Files.copy(artifact.getFile().toPath(), copy.toPath(), StandardCopyOption.REPLACE_EXISTING);
        getLog().info("resolved " + artifact + " from " + artifact.getFile());
      }
    } catch (IOException e) {
      throw new MojoExecutionException("cannot copy into " + outputDirectory, e);
    }
  }
}
