// kinema-tool thumbnail: a small PNG of a film's poster (or of one frame) in
// the shape the player's aspect correction shows it, for file managers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command.h"

namespace kinema::tools {

struct ThumbnailOptions {
  std::string film;
  std::string out;                // a PNG file, or "-" for standard output
  int size = 256;                 // at most this many pixels a side
  std::optional<uint32_t> frame;  // default: the poster
  bool overwrite = false;
};

// OUT is written whole as a temporary file (files/temporary_files.h) and put
// in place, or not at all.
Status RunThumbnail(const ThumbnailOptions& options);

// The thumbnail's size for a picture shown `width` x `height`: the largest
// size of the same shape at most `limit` a side, never larger than the
// picture itself, at least 1 x 1.
void ThumbnailSize(int width, int height, int limit, int& outWidth, int& outHeight);

Command ThumbnailCommand();

}  // namespace kinema::tools
