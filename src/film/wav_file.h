// WAV files of what the sound board plays: 16-bit little-endian stereo at
// the board's rate (rounded to whole hertz), the volume attenuation applied.
//
// The file is a plain WAV (RIFF, a 16-byte PCM "fmt " chunk, "data") while
// its sizes fit RIFF's 32-bit fields. Data that outgrows them (more than
// 4 GiB - 37 bytes: about 18 hours at 66 kB a second) makes it an RF64 file
// when it is closed (EBU Tech 3306: a "ds64" chunk after "WAVE" holds the
// 64-bit sizes, the 32-bit fields are 0xFFFFFFFF). The room for the ds64
// chunk is inserted in front of the data without copying where the file
// system can (fallocate's FALLOC_FL_INSERT_RANGE; a JUNK chunk then fills the
// rest of the inserted block), else by moving the data once.
//
// A write that fails (a full disk, a file-size limit) stops the writer: the
// first error is kept, later sound is dropped, and Close still writes the
// header for the data that reached the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "film/fifo_samples.h"

namespace kinema::film {

class WavWriter {
 public:
  // The largest data chunk that a plain WAV can describe.
  static constexpr uint64_t kPlainDataLimit = 0xFFFFFFFFull - 36;

  // `countedDataBytes`: data taken as written before the first byte (tests of
  // the sizes that no test can write).
  explicit WavWriter(std::string path, uint64_t countedDataBytes = 0)
      : path_(std::move(path)), dataBytes_(countedDataBytes) {}
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // FIFO bytes in order (big-endian samples, left then right). The file is
  // opened with the rate of the first bytes; a call without bytes tells the
  // rate of bytes to come, which a WAV closed before any came is given.
  void Write(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation);
  // Samples as they are (left then right), at `rateHz`.
  void WriteSamples(const int16_t* samples, size_t count, uint32_t rateHz);
  // Writes the header and closes the file; a run that played nothing still
  // leaves an empty WAV. Fails with the writer's first error, if it had one.
  Status Close();

  // The first write that failed (an Output error whose message names the
  // file), kept from then on; empty while every write has succeeded.
  const std::optional<Error>& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool Open(uint32_t rateHz);
  void Append(const int16_t* samples, size_t count);
  bool FlushBuffer();
  bool WriteAt(uint64_t offset, const void* bytes, size_t count, size_t* written = nullptr);
  bool WriteHeader();
  bool MakeRoomForDs64();
  void Fail(const std::string& what, int error);

  std::string path_;
  int fd_ = -1;
  bool closed_ = false;
  uint32_t rateHz_ = 0;
  uint32_t toldRateHz_ = 44'100;  // the rate of an empty WAV
  uint64_t headerBytes_ = 44;  // where the data starts
  uint64_t dataBytes_;         // data in the file (and counted before it)
  uint64_t dataWritten_ = 0;   // data written by this writer
  uint64_t headerUpdatedAt_ = 0;
  std::vector<uint8_t> buffer_;
  std::optional<Error> error_;
  FifoSamples fifo_;
};

}  // namespace kinema::film
