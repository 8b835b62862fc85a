/*
 * Builds a film header front to back in a byte vector, with every number big-endian. A VPK header
 * is the SiV header wrapped in a prefix and a size table, so the inner one is finished first and
 * its length then goes into the prefix. HeaderLength adds up the same fields and must change
 * together with HeaderBytes.
 */
#include "film/header_writer.h"

#include <cstring>

#include "film/limits.h"

namespace kinema::film {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void PutMagic(std::vector<uint8_t>& out, const char* magic) { out.insert(out.end(), magic, magic + std::strlen(magic)); }

constexpr size_t kVpkUnusedBytes = 31;

}  // namespace

uint32_t PictureBytesOf(const HeaderFields& fields) {
  if (LayoutOf(fields.kind) == Layout::kSjv) return uint32_t{fields.width} * fields.height * 2;
  return static_cast<uint32_t>(kVpkPictureBytes);
}

size_t HeaderLength(const HeaderFields& fields, size_t frameSizes) {
  // magic, comment and its line feed, the picture size (4 bytes either way),
  // the poster, three numbers, the sound block and three more numbers.
  const size_t inner = 3 + fields.comment.size() + 1 + 4 + PictureBytesOf(fields) + 12 + fields.audioBytes + 12;
  // With no comment and no sound, a VPK's inner part is 3 + 1 + 4 + 30720 + 12 + 12 = 30752 bytes;
  // 100 frames make it 49 + 30752 + 200 = 31001.
  return LayoutOf(fields.kind) == Layout::kVpk ? kVpkPrefixBytes + inner + 2 * frameSizes : inner;
}

std::vector<uint8_t> HeaderBytes(const HeaderFields& fields, const std::vector<uint16_t>& poster,
                                 const std::vector<uint16_t>& frameSizes) {
  const bool sjv = LayoutOf(fields.kind) == Layout::kSjv;
  std::vector<uint8_t> header;
  PutMagic(header, sjv ? kSjvMagic : kSivMagic);
  header.insert(header.end(), fields.comment.begin(), fields.comment.end());
  header.push_back('\n');
  if (sjv) {
    // Height goes before width, as ReadSjv takes them; a height of 0 would be read back as 192 x
    // 128.
    Put16(header, fields.height);
    Put16(header, fields.width);
  } else {
    Put32(header, static_cast<uint32_t>(kVpkPictureBytes));
  }
  // The reader skips the poster by its computed size, so a different pixel count would shift every
  // field after it.
  for (uint16_t pixel : poster) Put16(header, pixel);
  Put32(header, 0);  // no compression: the VPK coding is told by the container
  Put32(header, 0);
  Put32(header, fields.audioBytes);
  header.insert(header.end(), fields.audioBytes, 0);  // the header's own sound block, never played
  Put32(header, fields.frameInterval);
  Put32(header, fields.audioFormat);
  Put32(header, fields.frameCount);
  if (LayoutOf(fields.kind) != Layout::kVpk) return header;

  std::vector<uint8_t> outer;
  PutMagic(outer, kVpkMagic);
  // ReadVpk finds frame 0 by adding this length, the table's bytes and the prefix.
  Put32(outer, static_cast<uint32_t>(header.size()));
  Put16(outer, 0);
  // The reader sizes the table from this 16-bit count, so frameSizes must hold frameCount entries.
  Put16(outer, static_cast<uint16_t>(fields.frameCount));
  Put32(outer, 0);
  outer.insert(outer.end(), kVpkUnusedBytes, 0);
  outer.insert(outer.end(), header.begin(), header.end());
  for (uint16_t size : frameSizes) Put16(outer, size);
  return outer;
}

}  // namespace kinema::film
