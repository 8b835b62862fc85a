/*
 * Lets "-" stand for standard input and output. Sound for a pipe is a WAV whose header is complete
 * before the first sample, as nothing can be corrected later. Standard input is copied whole into
 * a nameless temporary file, so that its readers can seek in it and open it repeatedly. Both
 * copying loops ask Interrupted before each chunk and carry on after partial writes.
 */
#include "media/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "run/signals.h"

namespace kinema::tools {

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }
std::string OutputName(const std::string& path) { return path == "-" ? "standard output" : path; }

// Returns the extension that names the video container, with "matroska" folded into "mkv"; an
// empty string means WAV, which has none.
Result<std::string> StreamContainer(const std::string& format) {
  if (format == "wav") return std::string();
  if (format == "mkv" || format == "matroska") return std::string("mkv");
  if (format == "webm" || format == "nut") return format;
  // Only chooses the wording of the error: these three get the reason, other formats just the
  // list.
  const bool seeks = format == "mp4" || format == "mov" || format == "avi";
  return Error::Usage("--format " + format + (seeks ? ": the container is finished by seeking back in its output, which a pipe "
                                                      "cannot do; standard output takes mkv, webm, nut or wav"
                                                    : ": standard output takes mkv, webm, nut or wav"));
}

namespace {

// write may take only part of the bytes, or be stopped by a signal before taking any, so it is
// repeated until the count reaches zero.
Status WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return Error::Output(std::string("standard output: cannot write: ") + std::strerror(errno));
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return {};
}

// Lowest byte first whatever the machine's own order: 44100 (0xAC44) becomes 44 AC 00 00.
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// `count` is in single values, not stereo pairs. The header promises that many before the source
// is first asked, so the source must deliver them all.
Status WriteWavStream(int fd, int rateHz, uint64_t count, const SampleSource& source) {
  constexpr uint32_t kChannels = 2, kBytesPerSample = 2;
  const uint64_t dataBytes = count * kBytesPerSample;
  // The RIFF size field also covers 36 header bytes, which leaves at most 4,294,967,259 bytes for
  // the sound.
  if (dataBytes > 0xFFFFFFFFull - 36) {
    return Error::Output("standard output: the sound is too long for a WAV stream");
  }
  // The 16 is the length of the format chunk and the 1 means plain PCM; the zeros are filled in
  // below.
  uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
  Put32(header + 4, static_cast<uint32_t>(36 + dataBytes));
  Put16(header + 22, kChannels);
  Put32(header + 24, static_cast<uint32_t>(rateHz));
  // Bytes a second: 44100 * 2 * 2 = 176400.
  Put32(header + 28, static_cast<uint32_t>(rateHz) * kChannels * kBytesPerSample);
  Put16(header + 32, kChannels * kBytesPerSample);
  Put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, static_cast<uint32_t>(dataBytes));
  KINEMA_TRY(WriteAll(fd, header, sizeof header));
  std::vector<uint8_t> chunk;
  std::vector<int16_t> samples;
  constexpr size_t kChunkSamples = 32768;
  for (uint64_t at = 0; at < count; at += kChunkSamples) {
    if (Interrupted()) {
      return Error::Output("interrupted");
    }
    // The last request is cut to what is left: a count of 70000 asks for 32768, 32768 and 4464.
    KINEMA_TRY(source(static_cast<size_t>(std::min<uint64_t>(kChunkSamples, count - at)), samples));
    chunk.resize(samples.size() * 2);
    for (size_t k = 0; k < samples.size(); ++k) Put16(&chunk[2 * k], static_cast<uint16_t>(samples[k]));
    if (!chunk.empty()) KINEMA_TRY(WriteAll(fd, chunk.data(), chunk.size()));
  }
  return {};
}

namespace {

// A file in the temporary directory that no name leads to.
int NamelessFile() {
  const char* folder = std::getenv("TMPDIR");
  const std::string directory = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  // O_TMPFILE creates the file without a name, but not every file system supports it. The fallback
  // makes a named file and unlinks it at once; its space is freed when the last descriptor closes.
  int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = directory + "/kinema-tool-stdin-XXXXXX";
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

}  // namespace

Result<std::string> StandardInputPath() {
  // Standard input can be read only once, so later calls return the same copy. The descriptor
  // stays open on purpose, since the returned path refers to it by number.
  static int copy = -1;
  if (copy < 0) {
    if (isatty(STDIN_FILENO) == 1) {
      return Error::Input("standard input is a terminal: pipe a video into it (e.g. ffmpeg -i clip.mp4 -f nut - | kinema-tool "
              "encode - -o CLIP.VPK)");
    }
    const int fd = NamelessFile();
    if (fd < 0) {
      return Error::Input(std::string("standard input: cannot make a temporary file to hold it: ") + std::strerror(errno));
    }
    std::vector<uint8_t> buffer(1 << 16);
    uint64_t total = 0;
    for (;;) {
      if (Interrupted()) {
        close(fd);
        return Error::Input("interrupted");
      }
      const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // The message is built before close, which could change errno.
        const Error error = Error::Input(std::string("standard input: cannot read: ") + std::strerror(errno));
        close(fd);
        return error;
      }
      if (n == 0) break;
      total += static_cast<uint64_t>(n);
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(fd, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          const Error error =
              Error::Input(std::string("standard input: cannot hold it in a temporary file: ") + std::strerror(errno));
          close(fd);
          return error;
        }
        done += w;
      }
    }
    if (total == 0) {
      close(fd);
      return Error::Input("standard input: nothing came in");
    }
    // Kept only once the whole input is stored, so a failed call does not leave a partial copy for
    // the next one.
    copy = fd;
  }
  // Opened again by its number, each opening reads from its own place.
  return "/proc/self/fd/" + std::to_string(copy);
}

}  // namespace kinema::tools
