// Disk and CD images from arbitrary bytes: the container its first byte's
// extension names, its partitions and file system, every file listed and
// read to its end, in memory.
#include <algorithm>
#include <cstring>

#include "film/disk_image.h"
#include "fuzz_support.h"

namespace {

using kinema::testing::Bytes;

// The input's first byte modulo 7 picks one, so 9 gives X.NHD. Seeds passes positions in this list
// (0, 1, 4 and 5), so a change of order would put its images under the wrong names.
constexpr const char* kNames[] = {"X.IMG", "X.HDI", "X.NHD", "X.FDI", "X.D88", "X.ISO", "X.HDM"};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

// Borrows the bytes without copying them, so the source must not be read after the buffer it
// points into is gone.
class MemorySource : public kinema::film::RandomSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* bytes, size_t count) override {
    if (!kinema::film::Inside(offset, count, size_)) return false;
    if (count > 0) std::memcpy(bytes, data_ + offset, count);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// One 32-byte FAT directory entry. The name is 11 bytes padded with spaces, without a dot or a
// terminator.
void Entry(Bytes& b, size_t at, const char* name11, uint8_t attr, uint16_t cluster, uint32_t size) {
  std::memcpy(b.data() + at, name11, 11);
  b[at + 11] = attr;
  Put16(b, at + 26, cluster);
  Put32(b, at + 28, size);
}

// A FAT12 volume of 64 sectors: A.VDT of two clusters, MOVIE/OPENING.VPK
// under a long name.
Bytes TinyFat() {
  // The boot sector, two one-sector tables and a one-sector root (16 entries of 32 bytes) come
  // before the one-sector clusters. Cluster 2 is therefore sector 4, and cluster n starts at byte
  // (n + 2) * 512.
  Bytes b(64 * 512, 0);
  b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
  Put16(b, 11, 512);
  b[13] = 1;
  Put16(b, 14, 1);
  b[16] = 2;
  Put16(b, 17, 16);
  Put16(b, 19, 64);
  b[21] = 0xF8;
  Put16(b, 22, 1);
  for (size_t fat : {512u, 1024u}) {
    const uint8_t entries[] = {0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x05, 0xF0, 0xFF, 0xFF, 0x0F};
    std::memcpy(b.data() + fat, entries, sizeof entries);
  }
  Entry(b, 1536, "MOVIE      ", 0x10, 2, 0);
  Entry(b, 1568, "A       VDT", 0x20, 4, 600);
  const size_t movie = 2048;  // cluster 2
  Entry(b, movie, ".          ", 0x10, 2, 0);
  Entry(b, movie + 32, "..         ", 0x10, 0, 0);
  // A long name's entry has to come straight before the short one it belongs to. 0x41 is piece 1
  // with the 0x40 bit that marks the last piece.
  b[movie + 64] = 0x41;
  const char* longName = "Opening.vpk";
  static const int kUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int k = 0; k < 13; ++k) {
    const int c = k < 11 ? longName[k] : k == 11 ? 0 : 0xFFFF;
    Put16(b, movie + 64 + kUnits[k], static_cast<uint32_t>(c));
  }
  b[movie + 64 + 11] = 0x0F;
  const char* shortName = "OPENIN~1VPK";
  uint8_t sum = 0;
  // Rotates the sum right by one bit, then adds the next character. A reader compares the result
  // with the short name to tell whether the long name still belongs to it.
  for (int k = 0; k < 11; ++k) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[k]);
  b[movie + 64 + 13] = sum;
  Entry(b, movie + 96, shortName, 0x20, 6, 100);
  // A.VDT's 600 bytes start at 3072 and run 88 bytes past cluster 4 into cluster 5.
  for (size_t i = 0; i < 600; ++i) b[(4 + 2) * 512 + i] = static_cast<uint8_t>(i * 7);
  return b;
}

Bytes Hdi(const Bytes& volume) {
  // The volume begins 4096 bytes into the disk, which is 512 * 4 * 2, the product of the three
  // header fields at 16, 20 and 24. With TinyFat's 32,768 bytes the disk is 36,864 bytes, nine
  // such units.
  Bytes disk(4096 + volume.size(), 0);
  disk[512] = 0xA0, disk[513] = 0xA1;
  Put16(disk, 512 + 10, 1);
  Put16(disk, 512 + 14, 9);
  std::copy(volume.begin(), volume.end(), disk.begin() + 4096);
  Bytes image(4096, 0);
  Put32(image, 8, 4096);
  Put32(image, 12, static_cast<uint32_t>(disk.size()));
  Put32(image, 16, 512);
  Put32(image, 20, 4);
  Put32(image, 24, 2);
  Put32(image, 28, static_cast<uint32_t>(disk.size() / 4096));
  image.insert(image.end(), disk.begin(), disk.end());
  return image;
}

Bytes D88(const Bytes& volume) {
  Bytes image(0x2B0, 0);
  for (uint32_t t = 0; t < 8; ++t) {
    // Taken before the track's sectors are appended: 0x2B0 for track 0, then 8 * (16 + 512) = 4224
    // bytes further for each next one.
    Put32(image, 0x20 + 4 * t, static_cast<uint32_t>(image.size()));
    // Sectors are stored from number 8 down to 1, so a reader must place them by the number in
    // their headers, not by their order in the file.
    for (uint32_t k = 8; k-- > 0;) {
      Bytes header(16, 0);
      header[2] = static_cast<uint8_t>(k + 1), header[3] = 2;
      Put16(header, 4, 8);
      Put16(header, 14, 512);
      image.insert(image.end(), header.begin(), header.end());
      const size_t at = (t * 8 + k) * 512;
      image.insert(image.end(), volume.begin() + static_cast<long>(at), volume.begin() + static_cast<long>(at + 512));
    }
  }
  Put32(image, 0x1C, static_cast<uint32_t>(image.size()));
  return image;
}

void Record(Bytes& b, size_t at, uint32_t block, uint32_t size, uint8_t flags, const std::string& name) {
  // A record's length is kept even: a 13-character name gives 46, a 4-character one 37 and a pad
  // byte, 38.
  b[at] = static_cast<uint8_t>(33 + name.size() + (name.size() % 2 == 0 ? 1 : 0));
  Put32(b, at + 2, block);
  Put32(b, at + 10, size);
  b[at + 25] = flags;
  b[at + 32] = static_cast<uint8_t>(name.size());
  std::memcpy(b.data() + at + 33, name.data(), name.size());
}

// ISO 9660 of 20 blocks: the primary descriptor, the terminator, the root
// folder and one file.
Bytes TinyIso() {
  Bytes b(20 * 2048, 0);
  uint8_t* pvd = b.data() + 16 * 2048;
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  Put32(b, 16 * 2048 + 80, 20);
  Put16(b, 16 * 2048 + 128, 2048);
  Record(b, 16 * 2048 + 156, 18, 2048, 2, std::string(1, '\0'));
  b[17 * 2048] = 255;
  std::memcpy(b.data() + 17 * 2048 + 1, "CD001", 5);
  // The folder's own entry and its parent's are named by a single byte, 0 and 1; the root is its
  // own parent. Each takes 34 bytes, hence the steps to 34 and 68.
  Record(b, 18 * 2048, 18, 2048, 2, std::string(1, '\0'));
  Record(b, 18 * 2048 + 34, 18, 2048, 2, std::string(1, '\1'));
  Record(b, 18 * 2048 + 68, 19, 300, 0, "OPENING.VPK;1");
  return b;
}

}  // namespace

std::vector<Bytes> kinema::fuzz::Seeds() {
  const Bytes fat = TinyFat();
  auto with = [](uint8_t name, const Bytes& image) {
    Bytes seed = {name};
    seed.insert(seed.end(), image.begin(), image.end());
    return seed;
  };
  return {with(0, fat), with(1, Hdi(fat)), with(4, D88(fat)), with(5, TinyIso())};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kinema::film;
  // Without a first byte there is no name to pick, and size - 1 would wrap round.
  if (size == 0) return 0;
  auto source = std::make_shared<MemorySource>(data + 1, size - 1);
  auto image = DiskImage::Open(source, kNames[data[0] % kNameCount]);
  if (!image) return 0;
  auto files = (*image)->Files();
  if (!files) return 0;
  std::vector<uint8_t> buffer(65536);
  for (size_t i = 0; i < std::min<size_t>(files->size(), 16); ++i) {
    auto file = (*image)->OpenFile((*files)[i]);
    if (!file) continue;
    (void)(*image)->Find((*files)[i].path);
    const uint64_t total = (*file)->Size();
    // The size comes from the image and may be huge, so reading stops at 16 MiB even when every
    // read succeeds.
    for (uint64_t at = 0; at < total && at < (16u << 20);) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), total - at));
      if (!(*file)->ReadAt(at, buffer.data(), take)) break;
      at += take;
    }
  }
  return 0;
}
