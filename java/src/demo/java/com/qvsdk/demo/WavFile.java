package com.qvsdk.demo;

import com.qvsdk.mobile.audio.PcmFormat;
import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.ByteArrayInputStream;
import java.io.Closeable;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * WAV files in the format the call carries ({@link PcmFormat}: 16 kHz mono, signed 16-bit
 * little-endian PCM). Both ways they stream: a file is read as its samples are needed and
 * written as they come, so a call of any length holds only a buffer of either. Nothing is
 * resampled or converted: a file in any other format is refused.
 */
public final class WavFile {
  /** A file that is not a WAV file, or not one in the call's format. */
  public static final class UnsupportedFormatException extends IOException {
    private static final long serialVersionUID = 1L;

    UnsupportedFormatException(String message) {
      super(message);
    }
  }

  /** The samples of a WAV file: a stream positioned at the first, and how many bytes follow. */
  public static final class Pcm implements Closeable {
    /** Holds the file from its first sample on; read no more than {@link #length} bytes. */
    public final InputStream stream;
    /** Bytes of whole samples in the data chunk, as far as the file holds them. */
    public final long length;

    Pcm(InputStream stream, long length) {
      this.stream = stream;
      this.length = length;
    }

    @Override
    public void close() throws IOException {
      stream.close();
    }
  }

  /**
   * Writes a WAV file as its samples come: the header first, with sizes that {@link #close}
   * fills in. Failures name the file and their reason.
   */
  public static final class Writer implements Closeable {
    private final Path path;
    private final FileChannel channel;
    private final OutputStream out;
    private long dataBytes;

    private Writer(Path path, FileChannel channel) {
      this.path = path;
      this.channel = channel;
      this.out = new BufferedOutputStream(Channels.newOutputStream(channel), BUFFER_BYTES);
    }

    /** Creates (or empties) the file at {@code path} and writes its header. */
    public static Writer create(Path path) throws IOException {
      FileChannel channel;
      try {
        channel = FileChannel.open(path, StandardOpenOption.CREATE, StandardOpenOption.WRITE,
            StandardOpenOption.TRUNCATE_EXISTING);
      } catch (IOException e) {
        throw cannotWrite(path, e);
      }
      // The header goes through at once, not into the buffer: a file that takes no bytes fails
      // here, before anything is played into it.
      try {
        ByteBuffer header = ByteBuffer.wrap(header(0));
        while (header.hasRemaining()) {
          channel.write(header);
        }
      } catch (IOException e) {
        channel.close();
        throw cannotWrite(path, e);
      }
      return new Writer(path, channel);
    }

    /** Appends {@code length} bytes of {@code pcm} from {@code offset}. */
    public void write(byte[] pcm, int offset, int length) throws IOException {
      try {
        out.write(pcm, offset, length);
      } catch (IOException e) {
        throw cannotWrite(path, e);
      }
      dataBytes += length;
    }

    /** Bytes of samples written so far. */
    public long dataBytes() {
      return dataBytes;
    }

    /** Writes what is buffered, puts the sizes into the header and closes the file. */
    @Override
    public void close() throws IOException {
      try (FileChannel c = channel) {
        out.flush();
        ByteBuffer header = ByteBuffer.wrap(header(dataBytes));
        while (header.hasRemaining()) {
          c.write(header, header.position());
        }
      } catch (IOException e) {
        throw cannotWrite(path, e);
      }
    }
  }

  private static final int FORMAT_PCM = 1;
  private static final int FORMAT_EXTENSIBLE = 0xFFFE;
  private static final int BITS_PER_SAMPLE = PcmFormat.BYTES_PER_SAMPLE * 8;
  private static final int BLOCK_ALIGN = PcmFormat.CHANNELS * PcmFormat.BYTES_PER_SAMPLE;
  private static final int HEADER_BYTES = 44;
  /** The part of a format chunk that says anything here: up to an extensible one's sub-format. */
  private static final int FORMAT_BYTES_READ = 40;
  private static final int BUFFER_BYTES = 64 * 1024;

  private WavFile() {}

  /**
   * Opens the WAV file at {@code path} and reads up to its first sample; what was wrong but
   * readable goes into {@code warnings}. The caller closes the result.
   */
  public static Pcm openPcm(Path path, List<String> warnings) throws IOException {
    if (Files.isDirectory(path)) {
      // Opening a directory succeeds; only its first read fails, with no name.
      throw new IOException(path + ": is a directory, not a WAV file");
    }
    long size = Files.size(path);
    InputStream in = new BufferedInputStream(Files.newInputStream(path), BUFFER_BYTES);
    try {
      return openPcm(in, size, path.toString(), warnings);
    } catch (IOException | RuntimeException e) {
      in.close();
      throw e;
    }
  }

  /** The PCM samples of the file at {@code path}, all of them; for files known to be short. */
  public static byte[] readPcm(Path path) throws IOException {
    try (Pcm pcm = openPcm(path, new ArrayList<>())) {
      return readAll(pcm);
    }
  }

  /** Writes {@code pcm} (in the call's format) as a WAV file; a failure names its reason. */
  public static void write(Path path, byte[] pcm) throws IOException {
    try (Writer writer = Writer.create(path)) {
      writer.write(pcm, 0, pcm.length);
    }
  }

  /** The failure {@code e} of writing {@code path}, with the file's name and the reason. */
  private static IOException cannotWrite(Path path, IOException e) {
    String reason;
    if (e instanceof NoSuchFileException) {
      reason = "no directory " + path.toAbsolutePath().getParent();
    } else if (e instanceof AccessDeniedException) {
      reason = "permission denied";
    } else {
      reason = e.getMessage();
    }
    return new IOException(path + ": cannot write: " + reason, e);
  }

  /** A canonical 44-byte header followed by {@code pcm}. */
  public static byte[] encode(byte[] pcm) {
    byte[] file = Arrays.copyOf(header(pcm.length), HEADER_BYTES + pcm.length);
    System.arraycopy(pcm, 0, file, HEADER_BYTES, pcm.length);
    return file;
  }

  /** The canonical 44-byte header of a file with {@code dataBytes} bytes of samples. */
  private static byte[] header(long dataBytes) {
    ByteBuffer b = ByteBuffer.allocate(HEADER_BYTES).order(ByteOrder.LITTLE_ENDIAN);
    b.put(ascii("RIFF")).putInt((int) (36 + dataBytes)).put(ascii("WAVE"));
    b.put(ascii("fmt "))
        .putInt(16)
        .putShort((short) FORMAT_PCM)
        .putShort((short) PcmFormat.CHANNELS)
        .putInt(PcmFormat.SAMPLE_RATE_HZ)
        .putInt(PcmFormat.SAMPLE_RATE_HZ * BLOCK_ALIGN)
        .putShort((short) BLOCK_ALIGN)
        .putShort((short) BITS_PER_SAMPLE);
    b.put(ascii("data")).putInt((int) dataBytes);
    return b.array();
  }

  /**
   * The PCM samples of a WAV file's bytes; {@code name} names the file in messages. As {@link
   * #openPcm(InputStream, long, String, List)}, which reads it.
   */
  public static byte[] parsePcm(byte[] file, String name, List<String> warnings)
      throws UnsupportedFormatException {
    try (Pcm pcm = openPcm(new ByteArrayInputStream(file), file.length, name, warnings)) {
      return readAll(pcm);
    } catch (UnsupportedFormatException e) {
      throw e;
    } catch (IOException e) {
      throw new AssertionError("an array has all the bytes its length says", e);
    }
  }

  /**
   * Reads a WAV file of {@code fileBytes} bytes from {@code in} up to its first sample; {@code
   * name} names it in messages. Chunks other than "fmt " and "data" are skipped. A data chunk
   * that claims more bytes than the file holds (as a recorder that was cut off leaves it) ends
   * with the file, and says so in {@code warnings}; a trailing partial sample is left out.
   */
  static Pcm openPcm(InputStream in, long fileBytes, String name, List<String> warnings)
      throws IOException {
    DataInputStream data = new DataInputStream(in);
    byte[] riff = new byte[12];
    if (fileBytes < riff.length) {
      throw new UnsupportedFormatException(name + ": not a WAV file (no RIFF/WAVE header)");
    }
    data.readFully(riff);
    ByteBuffer r = ByteBuffer.wrap(riff);
    if (!tag(r, 0).equals("RIFF") || !tag(r, 8).equals("WAVE")) {
      throw new UnsupportedFormatException(name + ": not a WAV file (no RIFF/WAVE header)");
    }
    boolean formatSeen = false;
    long position = riff.length;
    byte[] chunkHeader = new byte[8];
    while (position + 8 <= fileBytes) {
      data.readFully(chunkHeader);
      ByteBuffer h = ByteBuffer.wrap(chunkHeader).order(ByteOrder.LITTLE_ENDIAN);
      String id = tag(h, 0);
      long size = h.getInt(4) & 0xFFFFFFFFL;
      long body = position + 8;
      long read = 0;
      if (id.equals("fmt ")) {
        if (size < 16 || body + size > fileBytes) {
          throw new UnsupportedFormatException(name + ": truncated format chunk");
        }
        byte[] format = new byte[(int) Math.min(size, FORMAT_BYTES_READ)];
        data.readFully(format);
        read = format.length;
        checkFormat(ByteBuffer.wrap(format).order(ByteOrder.LITTLE_ENDIAN), name);
        formatSeen = true;
      } else if (id.equals("data")) {
        if (!formatSeen) {
          throw new UnsupportedFormatException(name + ": data chunk before the format chunk");
        }
        long length = Math.min(size, fileBytes - body);
        length -= length % BLOCK_ALIGN;
        if (size > fileBytes - body) {
          warnings.add(String.format(
              "%s: the data chunk says %d bytes, but the file ends after %d: the file was cut"
                  + " short; sending the %d bytes there are (%.2f s)",
              name, size, fileBytes - body, length,
              length / (double) (PcmFormat.SAMPLE_RATE_HZ * BLOCK_ALIGN)));
        }
        return new Pcm(in, length);
      }
      // Chunks are padded to an even size.
      long next = body + size + (size & 1);
      if (next > fileBytes) {
        break;
      }
      skip(data, next - body - read);
      position = next;
    }
    throw new UnsupportedFormatException(
        name + (formatSeen ? ": no data chunk" : ": no format chunk"));
  }

  private static byte[] readAll(Pcm pcm) throws IOException {
    byte[] samples = new byte[(int) pcm.length];
    new DataInputStream(pcm.stream).readFully(samples);
    return samples;
  }

  private static void skip(DataInputStream in, long bytes) throws IOException {
    for (long left = bytes; left > 0;) {
      int n = in.skipBytes((int) Math.min(left, Integer.MAX_VALUE));
      if (n <= 0) {
        throw new EOFException("the file ended inside a chunk");
      }
      left -= n;
    }
  }

  /** Refuses a format chunk of another format; {@code b} holds its body (16 bytes or more). */
  private static void checkFormat(ByteBuffer b, String name) throws UnsupportedFormatException {
    int format = b.getShort(0) & 0xFFFF;
    int channels = b.getShort(2) & 0xFFFF;
    int rate = b.getInt(4);
    int bits = b.getShort(14) & 0xFFFF;
    // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
    if (format == FORMAT_EXTENSIBLE && b.capacity() >= FORMAT_BYTES_READ) {
      format = b.getShort(24) & 0xFFFF;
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
