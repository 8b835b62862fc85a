// Opening a film: the film library reads and checks its header; the player
// keeps it in its record and says why it refuses one.
#include "dos/movie/movie_header.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "film/header_reader.h"
#include "film/player_check.h"
#include "film/player_messages.h"
#include "film/regular_file.h"

namespace kinema {

MovieHeader movieHeader;

namespace {

void Print(const std::string& text) { ConsoleWrite(text.data(), text.size()); }

// The open sequence on the file that the name opens (HostFileOf): the kind
// from the name's extension, then the header, and the file's length.
film::Reason ReadMovie(const char* movieName, film::Header& header) {
  std::FILE* file = film::OpenRegularFile(HostFileOf(movieName));  // a FIFO, a device or a directory is not found
  if (file == nullptr) return film::Reason::kNotFound;
  const film::Reason reason = film::ReadFilm(file, movieName, header);
  uint64_t size = 0;
  if (film::SizeOfOpenFile(file, size)) header.fileBytes = size;  // also of a film inside a disk image
  std::fclose(file);
  return reason;
}

}  // namespace

void ReleaseFrameSizeTable() {
  std::free(movieHeader.frameSizeTable);
  movieHeader.frameSizeTable = nullptr;
  movieHeader.frameSizeCount = 0;
}

uint16_t OpenMovie(const char* movieName) {
  ReleaseFrameSizeTable();
  movieHeader = MovieHeader{};

  film::Header read;
  const film::Reason reason = ReadMovie(movieName, read);
  // A sound header whose frames bring more sound than the player's buffers
  // hold is read all the same: /I reports it, and playback refuses it before
  // the hardware is touched (CheckPlayableFilm).
  const bool soundBeyondBuffers = reason == film::Reason::kSoundTooLarge || reason == film::Reason::kAdpcmTooLarge;
  if (reason != film::Reason::kNone && !soundBeyondBuffers) {
    Print(film::PlayerMessage(reason, film::KindOfPath(movieName), movieName));
    return 255;
  }
  MovieHeader& h = movieHeader;
  // The reader keeps the comment within the record and the size table
  // within a positive 16-bit byte count.
  std::memcpy(h.comment, read.comment.data(), read.comment.size());
  h.comment[read.comment.size()] = '\0';
  h.videoBytes = read.videoBytes;
  h.compressionWord1 = read.compressionWord1;
  h.compressionWord2 = read.compressionWord2;
  h.audioBytes = read.audioBytes;
  h.frameInterval = read.frameInterval;
  h.audioFormat = read.audioFormat;
  h.frameCount = read.frameCount;
  h.width = read.width;
  h.height = read.height;
  h.posterOffset = static_cast<uint32_t>(read.posterOffset);
  h.firstFrameOffset = static_cast<uint32_t>(read.firstFrameOffset);
  if (read.kind == kVpk) {
    const size_t tableBytes = 2 * read.frameSizes.size();
    auto* table = static_cast<uint8_t*>(std::malloc(tableBytes == 0 ? 1 : tableBytes));
    if (table == nullptr) {
      Print(film::kNoMemoryMessage);
      movieHeader = MovieHeader{};
      return 255;
    }
    for (size_t i = 0; i < read.frameSizes.size(); ++i) {
      table[2 * i] = static_cast<uint8_t>(read.frameSizes[i] >> 8);
      table[2 * i + 1] = static_cast<uint8_t>(read.frameSizes[i]);
    }
    h.frameSizeTable = table;
    h.frameSizeCount = static_cast<uint16_t>(read.frameSizes.size());
  }
  h.framesInFile = film::FramesPresent(read);
  h.fileEndsEarly = film::FramesMissing(read);
  h.fileKind = read.kind;
  return 0;
}

}  // namespace kinema
