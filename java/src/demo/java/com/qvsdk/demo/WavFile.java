package com.qvsdk.demo;

import com.qvsdk.mobile.audio.PcmFormat;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * WAV files in the format the call carries ({@link PcmFormat}: 16 kHz mono, signed 16-bit
 * little-endian PCM), read and written whole. Nothing is resampled or converted: a file in any
 * other format is refused.
 */
public final class WavFile {
  /** A file that is not a WAV file, or not one in the call's format. */
  public static final class UnsupportedFormatException extends IOException {
    private static final long serialVersionUID = 1L;

    UnsupportedFormatException(String message) {
      super(message);
    }
  }

  private static final int FORMAT_PCM = 1;
  private static final int FORMAT_EXTENSIBLE = 0xFFFE;
  private static final int BITS_PER_SAMPLE = PcmFormat.BYTES_PER_SAMPLE * 8;
  private static final int BLOCK_ALIGN = PcmFormat.CHANNELS * PcmFormat.BYTES_PER_SAMPLE;
  private static final int HEADER_BYTES = 44;

  private WavFile() {}

  /**
   * The PCM samples of the file at {@code path}; what was wrong but readable, in {@code
   * warnings}.
   */
  public static byte[] readPcm(Path path, List<String> warnings) throws IOException {
    return parsePcm(Files.readAllBytes(path), path.toString(), warnings);
  }

  /** The PCM samples of a file that is known to be whole. */
  public static byte[] readPcm(Path path) throws IOException {
    return readPcm(path, new ArrayList<>());
  }

  /** Writes {@code pcm} (in the call's format) as a WAV file; a failure names its reason. */
  public static void write(Path path, byte[] pcm) throws IOException {
    try {
      Files.write(path, encode(pcm));
    } catch (NoSuchFileException e) {
      throw new IOException(path + ": cannot write: no directory " + parentOf(path), e);
    } catch (AccessDeniedException e) {
      throw new IOException(path + ": cannot write: permission denied", e);
    }
  }

  private static Path parentOf(Path path) {
    return path.toAbsolutePath().getParent();
  }

  /** A canonical 44-byte header followed by {@code pcm}. */
  public static byte[] encode(byte[] pcm) {
    ByteBuffer b = ByteBuffer.allocate(HEADER_BYTES + pcm.length).order(ByteOrder.LITTLE_ENDIAN);
    b.put(ascii("RIFF")).putInt(36 + pcm.length).put(ascii("WAVE"));
    b.put(ascii("fmt "))
        .putInt(16)
        .putShort((short) FORMAT_PCM)
        .putShort((short) PcmFormat.CHANNELS)
        .putInt(PcmFormat.SAMPLE_RATE_HZ)
        .putInt(PcmFormat.SAMPLE_RATE_HZ * BLOCK_ALIGN)
        .putShort((short) BLOCK_ALIGN)
        .putShort((short) BITS_PER_SAMPLE);
    b.put(ascii("data")).putInt(pcm.length).put(pcm);
    return b.array();
  }

  /**
   * The PCM samples of a WAV file's bytes; {@code name} names the file in messages. Chunks other
   * than "fmt " and "data" are skipped. A data chunk that claims more bytes than the file holds
   * (as a recorder that was cut off leaves it) ends with the file, and says so in {@code
   * warnings}; a trailing partial sample is dropped.
   */
  public static byte[] parsePcm(byte[] file, String name, List<String> warnings)
      throws UnsupportedFormatException {
    ByteBuffer b = ByteBuffer.wrap(file).order(ByteOrder.LITTLE_ENDIAN);
    if (file.length < 12 || !tag(b, 0).equals("RIFF") || !tag(b, 8).equals("WAVE")) {
      throw new UnsupportedFormatException(name + ": not a WAV file (no RIFF/WAVE header)");
    }
    boolean formatSeen = false;
    int position = 12;
    while (position + 8 <= file.length) {
      String id = tag(b, position);
      long size = b.getInt(position + 4) & 0xFFFFFFFFL;
      int body = position + 8;
      if (id.equals("fmt ")) {
        checkFormat(b, body, size, name);
        formatSeen = true;
      } else if (id.equals("data")) {
        if (!formatSeen) {
          throw new UnsupportedFormatException(name + ": data chunk before the format chunk");
        }
        int length = (int) Math.min(size, file.length - body);
        length -= length % BLOCK_ALIGN;
        if (size > file.length - body) {
          warnings.add(String.format(
              "%s: the data chunk says %d bytes, but the file ends after %d: the file was cut"
                  + " short; sending the %d bytes there are (%.2f s)",
              name, size, file.length - body, length,
              length / (double) (PcmFormat.SAMPLE_RATE_HZ * BLOCK_ALIGN)));
        }
        return Arrays.copyOfRange(file, body, body + length);
      }
      // Chunks are padded to an even size.
      long next = body + size + (size & 1);
      if (next > file.length) {
        break;
      }
      position = (int) next;
    }
    throw new UnsupportedFormatException(
        name + (formatSeen ? ": no data chunk" : ": no format chunk"));
  }

  private static void checkFormat(ByteBuffer b, int body, long size, String name)
      throws UnsupportedFormatException {
    if (size < 16 || body + size > b.capacity()) {
      throw new UnsupportedFormatException(name + ": truncated format chunk");
    }
    int format = b.getShort(body) & 0xFFFF;
    int channels = b.getShort(body + 2) & 0xFFFF;
    int rate = b.getInt(body + 4);
    int bits = b.getShort(body + 14) & 0xFFFF;
    // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
    if (format == FORMAT_EXTENSIBLE && size >= 40) {
      format = b.getShort(body + 24) & 0xFFFF;
    }
    boolean supported = format == FORMAT_PCM && bits == BITS_PER_SAMPLE
        && channels == PcmFormat.CHANNELS && rate == PcmFormat.SAMPLE_RATE_HZ;
    if (!supported) {
      throw new UnsupportedFormatException(String.format(
          "%s: %s, %d Hz, %d channel(s), %d-bit; the call carries %d Hz mono 16-bit PCM and"
              + " nothing is converted or resampled",
          name, format == FORMAT_PCM ? "PCM" : "format " + format, rate, channels, bits,
          PcmFormat.SAMPLE_RATE_HZ));
    }
  }

  private static String tag(ByteBuffer b, int at) {
    byte[] id = new byte[4];
    for (int i = 0; i < 4; i++) {
      id[i] = b.get(at + i);
    }
    return new String(id, StandardCharsets.US_ASCII);
  }

  private static byte[] ascii(String s) {
    return s.getBytes(StandardCharsets.US_ASCII);
  }
}
