// Moving in a file by 64-bit offsets on every platform: std::fseek takes a
// long, which is 32 bits on wasm32 and on Windows, where an offset of 2 GiB
// or more would wrap (a count of 0xFFFFFFFF would move back by one).
#pragma once

#include <cstdint>
#include <cstdio>

namespace kinema::film {

// To byte `offset` of `file`; false where the platform cannot reach it or
// the stream refuses it.
bool SeekTo(std::FILE* file, uint64_t offset);
// `count` bytes on from where `file` is.
bool SeekBy(std::FILE* file, uint64_t count);

}  // namespace kinema::film
