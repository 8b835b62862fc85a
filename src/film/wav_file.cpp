#include "film/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace kinema::film {

namespace {

constexpr size_t kBufferBytes = 1 << 16;
// While the file is written its header is brought up to date this often, so
// that even a run that is killed leaves a WAV that plays nearly to its end.
constexpr uint64_t kHeaderUpdateBytes = 1 << 20;
constexpr uint32_t kDs64Bytes = 8 + 28;  // the chunk's header and body

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutTag(uint8_t* at, const char* tag) { std::memcpy(at, tag, 4); }

// "fmt " with its 16-byte body: PCM, 2 channels, 16 bits.
void PutFormat(uint8_t* at, uint32_t rateHz) {
  PutTag(at, "fmt ");
  Put32(at + 4, 16);
  at[8] = 1, at[9] = 0;    // PCM
  at[10] = 2, at[11] = 0;  // channels
  Put32(at + 12, rateHz);
  Put32(at + 16, rateHz * 4);
  at[20] = 4, at[21] = 0;   // bytes a frame
  at[22] = 16, at[23] = 0;  // bits a sample
}

}  // namespace

WavWriter::~WavWriter() { static_cast<void>(Close()); }  // a caller that wants the error closes first

void WavWriter::Fail(const std::string& what, int error) {
  if (!error_) error_ = Error::Output(path_ + ": " + what + ": " + std::strerror(error), path_);
}

bool WavWriter::Open(uint32_t rateHz) {
  rateHz_ = rateHz;
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    Fail("cannot write WAV", errno);
    return false;
  }
  buffer_.reserve(kBufferBytes);
  return WriteHeader();
}

bool WavWriter::WriteAt(uint64_t offset, const void* bytes, size_t count, size_t* written) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  if (written != nullptr) *written = 0;
  while (count > 0) {
    ssize_t done = pwrite(fd_, at, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      Fail("cannot write WAV", done < 0 ? errno : ENOSPC);
      return false;
    }
    at += done;
    if (written != nullptr) *written += static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
    count -= static_cast<size_t>(done);
  }
  return true;
}

bool WavWriter::FlushBuffer() {
  if (buffer_.empty() || error_) return !error_;
  size_t written = 0;
  bool ok = WriteAt(headerBytes_ + dataWritten_, buffer_.data(), buffer_.size(), &written);
  // What reached the file counts, in whole sample frames when a write failed.
  if (!ok) written -= written % 4;
  dataWritten_ += written;
  dataBytes_ += written;
  buffer_.clear();
  if (ok && dataBytes_ - headerUpdatedAt_ >= kHeaderUpdateBytes && dataBytes_ <= kPlainDataLimit) ok = WriteHeader();
  return ok;
}

// The plain header until room is made for the ds64 chunk (sizes beyond its
// fields are 0xFFFFFFFF meanwhile), then the RF64 one.
bool WavWriter::WriteHeader() {
  headerUpdatedAt_ = dataBytes_;
  std::vector<uint8_t> header(headerBytes_, 0);
  uint8_t* h = header.data();
  const uint64_t riffBytes = headerBytes_ - 8 + dataBytes_;
  const bool plain = headerBytes_ == 44;  // no room made for the ds64 chunk (yet)
  if (plain) {
    PutTag(h, "RIFF");
    Put32(h + 4, static_cast<uint32_t>(std::min<uint64_t>(riffBytes, 0xFFFFFFFF)));
    PutTag(h + 8, "WAVE");
    PutFormat(h + 12, rateHz_);
  } else {
    PutTag(h, "RF64");
    Put32(h + 4, 0xFFFFFFFF);
    PutTag(h + 8, "WAVE");
    PutTag(h + 12, "ds64");
    Put32(h + 16, 28);
    Put64(h + 20, riffBytes);
    Put64(h + 28, dataBytes_);
    Put64(h + 36, dataBytes_ / 4);  // sample frames
    Put32(h + 44, 0);               // no table
    uint64_t at = 12 + kDs64Bytes;
    if (headerBytes_ > 12 + kDs64Bytes + 24 + 8) {
      // What the inserted block holds beyond the ds64 chunk.
      const uint64_t junk = headerBytes_ - (12 + kDs64Bytes) - 24 - 8 - 8;
      PutTag(h + at, "JUNK");
      Put32(h + at + 4, static_cast<uint32_t>(junk));
      at += 8 + junk;
    }
    PutFormat(h + at, rateHz_);
  }
  PutTag(h + headerBytes_ - 8, "data");
  Put32(h + headerBytes_ - 4, plain && dataBytes_ <= kPlainDataLimit ? static_cast<uint32_t>(dataBytes_) : 0xFFFFFFFF);
  return WriteAt(0, h, header.size());
}

// Moves the data back to make room for the ds64 chunk: by inserting a block
// at the start of the file where the file system can, else by copying it
// backwards, the last part first.
bool WavWriter::MakeRoomForDs64() {
  struct stat st {};
  const uint64_t block = fstat(fd_, &st) == 0 && st.st_blksize > 0 ? static_cast<uint64_t>(st.st_blksize) : 4096;
#ifdef FALLOC_FL_INSERT_RANGE
  if (block >= kDs64Bytes + 8 && block % 2 == 0 &&
      fallocate(fd_, FALLOC_FL_INSERT_RANGE, 0, static_cast<off_t>(block)) == 0) {
    // The old RIFF header (12 bytes) becomes part of the JUNK chunk.
    headerBytes_ += block;
    return true;
  }
#endif
  std::vector<uint8_t> piece(1 << 20);
  uint64_t end = headerBytes_ + dataWritten_;
  while (end > headerBytes_) {
    const uint64_t from = std::max(headerBytes_, end - std::min<uint64_t>(end, piece.size()));
    const size_t count = static_cast<size_t>(end - from);
    size_t got = 0;
    while (got < count) {
      ssize_t n = pread(fd_, piece.data() + got, count - got, static_cast<off_t>(from + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fail("cannot read back WAV", n < 0 ? errno : EIO);
        return false;
      }
      got += static_cast<size_t>(n);
    }
    if (!WriteAt(from + kDs64Bytes, piece.data(), count)) return false;
    end = from;
  }
  headerBytes_ += kDs64Bytes;
  return true;
}

void WavWriter::Append(const int16_t* samples, size_t count) {
  // The buffer fills to exactly kBufferBytes before each write.
  while (count > 0 && !error_) {
    const size_t at = buffer_.size();
    const size_t take = std::min(count, (kBufferBytes - at) / 2);
    buffer_.resize(at + take * 2);
    uint8_t* out = buffer_.data() + at;
    for (size_t i = 0; i < take; ++i) {
      const auto v = static_cast<uint16_t>(samples[i]);
      out[2 * i] = static_cast<uint8_t>(v & 0xFF);
      out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    samples += take;
    count -= take;
    if (buffer_.size() >= kBufferBytes) FlushBuffer();
  }
}

void WavWriter::Write(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  if (error_ || closed_) return;
  if (count == 0) {
    if (fd_ < 0) toldRateHz_ = (rateMilliHz + 500) / 1000;
    return;
  }
  if (fd_ < 0 && !Open((rateMilliHz + 500) / 1000)) return;
  std::vector<int16_t> samples;
  samples.reserve(count / 2 + 1);
  fifo_.Take(bytes, count, attenuation, samples);
  Append(samples.data(), samples.size());
}

void WavWriter::WriteSamples(const int16_t* samples, size_t count, uint32_t rateHz) {
  if (error_ || closed_) return;
  if (fd_ < 0 && !Open(rateHz)) return;
  Append(samples, count);
}

Status WavWriter::Close() {
  if (!closed_) {
    closed_ = true;
    if (fd_ < 0 && !error_) Open(toldRateHz_);
    if (fd_ >= 0) {
      FlushBuffer();
      // After a failed write the header still describes what reached the
      // file (it only overwrites bytes that are there).
      if (error_ && ftruncate(fd_, static_cast<off_t>(headerBytes_ + dataWritten_)) != 0) {
        // no part of a sample frame is left behind the data where it can be cut off
      }
      bool room = dataBytes_ <= kPlainDataLimit || (!error_ && MakeRoomForDs64());
      if (room) WriteHeader();
      if (close(fd_) != 0) Fail("cannot write WAV", errno);
      fd_ = -1;
    }
  }
  if (error_) return *error_;
  return {};
}

}  // namespace kinema::film
