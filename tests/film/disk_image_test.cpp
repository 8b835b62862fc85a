// Films inside disk and CD images, read through a path that goes on inside
// the image: every container (HDI, FDI, NHD, D88, raw floppies and disks, raw
// CD sectors, BIN/CUE), partition table (PC-98, PC/AT; 256- to 2,048-byte
// sectors, 1,024-byte logical sectors on a 512-byte disk) and file system
// (FAT12/16/32 with long names, ISO 9660 plain, Joliet, Rock Ridge), checked
// byte for byte against the files Debian's mkfs.fat, mtools and genisoimage
// put in; Shift-JIS 8.3 names; and broken images, each refused with one
// message that names the image and what is wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "film/disk_image.h"
#include "film/image_files.h"
#include "film/regular_file.h"
#include "support/disk_images.h"
#include "support/run.h"

namespace kinema::film {
namespace {

using testing::Bytes;
using testing::FileInImage;

// Built on the first call and then shared by reference. At over 100,000 bytes it is the one film
// long enough for the seek check in ReadThrough.
const Bytes& Opening() {
  static const Bytes bytes = testing::RandomBytes(150000, 1);
  return bytes;
}
// 5,000 bytes do not fill a whole number of sectors of any size used here, so a reader that
// returned whole sectors would give too many bytes.
const Bytes& Second() {
  static const Bytes bytes = testing::RandomBytes(5000, 2);
  return bytes;
}
// More than 65,535 bytes, so a size held in 16 bits would cut it short.
const Bytes& Third() {
  static const Bytes bytes = testing::RandomBytes(70000, 3);
  return bytes;
}

// One film in the root, one in a folder and one two folders down, whose name has spaces and is too
// long for 8.3. ExpectFilms relies on these names and contents.
std::vector<FileInImage> Films() {
  return {{"MOVIE/OPENING.VPK", Opening()}, {"A.VDT", Second()}, {"MOVIE/SUB/Long Film Name.svx", Third()}};
}

// A file that cannot be opened gives no bytes, which then fails the comparison with the film's
// contents at the caller.
Bytes ReadThrough(const std::string& path) {
  std::FILE* file = OpenRegularFile(path.c_str());
  if (file == nullptr) return {};
  Bytes bytes;
  // 3,000 is no multiple of a sector size, so reads end inside sectors: with 512-byte sectors the
  // first stops 440 bytes into the sixth.
  uint8_t buffer[3000];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // A seek back into the middle reads what lies there.
  if (bytes.size() > 100000 && std::fseek(file, 99999, SEEK_SET) == 0) {
    uint8_t byte = 0;
    EXPECT_EQ(std::fread(&byte, 1, 1, file), 1u);
    EXPECT_EQ(byte, bytes[99999]) << path;
  }
  std::fclose(file);
  return bytes;
}

// The three films are there, byte for byte, by their paths in any case.
void ExpectFilms(const std::string& image, bool longNames = true) {
  SCOPED_TRACE(image);
  EXPECT_EQ(ReadThrough(image + "/MOVIE/OPENING.VPK"), Opening());
  EXPECT_EQ(ReadThrough(image + "/movie/opening.vpk"), Opening());
  EXPECT_EQ(ReadThrough(image + "/a.vdt"), Second());
  if (longNames) {
    EXPECT_EQ(ReadThrough(image + "/MOVIE/SUB/long film name.SVX"), Third());
  }
  // The listing is expected in path order, with A.VDT first, although Films() names the OPENING
  // film first. A failed ASSERT leaves just this function, so the caller still goes on to its next
  // image.
  auto films = FilmsInImage(image);
  ASSERT_TRUE(films) << films.error().message();
  std::vector<std::string> inner;
  for (const ImageFilm& film : *films) inner.push_back(film.inner);
  if (longNames) {
    EXPECT_EQ(inner, (std::vector<std::string>{"A.VDT", "MOVIE/OPENING.VPK", "MOVIE/SUB/Long Film Name.svx"}));
  } else {
    // The third name depends on the disc here, so the count and the first name are checked; the
    // count must hold before inner[0] is read.
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[0], "A.VDT");
  }
}

// GoogleTest makes a new fixture for each test, so each has its own folder, used both for the
// images and by the tools that build them.
class DiskImages : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    testing::WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }
  // 1,232 KiB is 77 cylinders x 2 heads x 8 sectors x 1,024 bytes, the geometry that the FDI and
  // D88 wrappers are given with it.
  Bytes Floppy2hd() { return testing::MakeFat(dir_.path(), "-a -F 12 -S 1024 -s 1 -R 1 -f 2 -r 192 -M 0xFE", 1232, Films()); }
  // FAT16 needs at least 4,085 clusters, and a cluster is one sector here. 8,192 KiB in 2,048-byte
  // sectors would be 4,096 sectors before the FATs and root directory are taken off, so that size
  // gets twice the space: 8,192 sectors.
  Bytes Fat16(const std::string& sector = "512") {
    return testing::MakeFat(dir_.path(), "-a -F 16 -s 1 -S " + sector, sector == "2048" ? 16384 : 8192, Films());
  }
  testing::TempDir dir_;
};

TEST_F(DiskImages, FilmsAreReadFromEveryKindOfImageByteForByte) {
  const Bytes floppy = Floppy2hd();
  ASSERT_EQ(floppy.size(), 1261568u);
  ExpectFilms(Write("GAME.HDM", floppy));
  ExpectFilms(Write("GAME.FDI", testing::FdiImage(floppy, 1024, 2, 8, 77)));
  ExpectFilms(Write("GAME.D88", testing::D88Image(floppy, 1024, 2, 8, 77)));
  ExpectFilms(Write("A144.IMG", testing::MakeFat(dir_.path(), "-F 12", 1440, Films())));

  // Hard disks: the PC-98 table on disks of 256-, 512-, 1,024- and
  // 2,048-byte sectors, and NEC's 1,024-byte logical sectors on 512.
  const Bytes fat16 = Fat16();
  // 8 heads x 17 sectors x 130 cylinders x 512 bytes is 9,052,160 bytes, which leaves room for the
  // 8,388,608-byte volume behind the partition table. A larger volume needs a larger geometry.
  const Bytes disk = testing::Pc98Disk(fat16, 512, 8, 17, 130, 1);
  ExpectFilms(Write("GAME.HDI", testing::HdiImage(disk, 512, 8, 17, 130)));
  ExpectFilms(Write("GAME.NHD", testing::NhdImage(disk, 512, 8, 17, 130)));
  ExpectFilms(Write("RAW.HDD", disk));
  // The volume still counts in 512-byte sectors while the disk has 256-byte ones, so one volume
  // sector covers two disk sectors.
  ExpectFilms(Write("SASI.HDI", testing::HdiImage(testing::Pc98Disk(fat16, 256, 8, 33, 130, 2), 256, 8, 33, 130)));
  const Bytes logical = Fat16("1024");
  ExpectFilms(Write("NEC.HDI", testing::HdiImage(testing::Pc98Disk(logical, 512, 8, 17, 130, 1), 512, 8, 17, 130)));
  // The same logical volume on a disk whose sectors match its own; sectors twice as large need
  // half the cylinders, 65 for 130.
  ExpectFilms(Write("K.HDI", testing::HdiImage(testing::Pc98Disk(logical, 1024, 8, 17, 65, 1), 1024, 8, 17, 65)));
  const Bytes big = Fat16("2048");
  ExpectFilms(Write("MO.HDI", testing::HdiImage(testing::Pc98Disk(big, 2048, 4, 17, 130, 1), 2048, 4, 17, 130)));

  // FAT32 on a PC/AT disk.
  const Bytes fat32 = testing::MakeFat(dir_.path(), "-F 32 -s 1", 34 * 1024, Films());
  // FAT32 needs at least 65,525 clusters. 34 MiB in one-sector clusters is 69,632 sectors, which
  // still leaves enough after the two FATs.
  ExpectFilms(Write("AT.IMG", testing::MbrDisk(fat32, 2048)));
}

TEST_F(DiskImages, CdImagesCookedRawAndCueWithTheirNames) {
  // Without Joliet or Rock Ridge the disc cannot hold the long name, so the third film is not
  // looked up by it.
  ExpectFilms(Write("PLAIN.ISO", testing::MakeIso(dir_.path(), "", Films())), false);
  ExpectFilms(Write("JOLIET.ISO", testing::MakeIso(dir_.path(), "-J", Films())));
  const Bytes rock = testing::MakeIso(dir_.path(), "-J -R", Films());
  ExpectFilms(Write("ROCK.ISO", rock));
  ExpectFilms(Write("RAW.BIN", testing::RawCdSectors(rock, 1)));
  // The cue sheet names its track file without a folder, so TRACK.BIN has to lie beside DEMO.CUE
  // and be there before the sheet is read.
  Write("TRACK.BIN", testing::RawCdSectors(rock, 2));
  const std::string cue = "FILE \"TRACK.BIN\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
  ExpectFilms(Write("DEMO.CUE", Bytes(cue.begin(), cue.end())));
  // The plain disc's third film has the name the disc gives it.
  auto films = FilmsInImage(dir_ / "PLAIN.ISO");
  ASSERT_TRUE(films);
  EXPECT_EQ(films->at(2).inner, "MOVIE/SUB/LONG_FIL.SVX");
  EXPECT_EQ(films->at(2).dosName, "LONG_FIL.SVX");
}

TEST_F(DiskImages, ShiftJisShortNamesDecodeAndMatchInEitherEncoding) {
  Bytes floppy = testing::MakeFat(dir_.path(), "-F 12", 1440, {{"X.VPK", Opening()}, {"Y.VDT", Second()}});
  // A directory entry holds the name as 8 bytes padded with spaces and 3 of extension, without the
  // dot. Finding that text gives the start of the entry, where the new name is written.
  const size_t x = testing::Find(floppy, "X       VPK"), y = testing::Find(floppy, "Y       VDT");
  ASSERT_NE(x, std::string::npos);
  ASSERT_NE(y, std::string::npos);
  // Three two-byte characters and two spaces fill the 8-byte name field exactly, so the extension
  // behind it stays.
  const std::string nec = "\x87\x40\x87\x8A\x83\x80  ";  // ①㈱ム
  std::copy(nec.begin(), nec.end(), floppy.begin() + static_cast<long>(x));
  // 0xE5 as the first byte marks a deleted entry, hence the substitute. Six bytes are enough, as
  // the last two of the field are spaces already.
  const std::string e5 = "\x05\x40    ";  // 蕁: a first byte 0xE5 is kept as 0x05
  std::copy(e5.begin(), e5.end(), floppy.begin() + static_cast<long>(y));
  const std::string image = Write("SJIS.IMG", floppy);
  auto films = FilmsInImage(image);
  ASSERT_TRUE(films) << films.error().message();
  ASSERT_EQ(films->size(), 2u);
  EXPECT_EQ(films->at(0).inner, "①㈱ム.VPK");
  EXPECT_EQ(films->at(0).dosName, "\x87\x40\x87\x8A\x83\x80.VPK");
  EXPECT_EQ(films->at(1).inner, "蕁.VDT");
  // The path may be UTF-8 or the raw Shift-JIS bytes, and the extension matches in either case.
  // For the second film the path has the real first byte 0xE5, not the stored 0x05.
  EXPECT_EQ(ReadThrough(image + "/①㈱ム.vpk"), Opening());
  EXPECT_EQ(ReadThrough(image + "/\x87\x40\x87\x8A\x83\x80.vpk"), Opening());
  EXPECT_EQ(ReadThrough(image + "/\xE5\x40.VDT"), Second());
}

// One broken image: what it is, for the failure trace, the file name and bytes to write, and a
// piece of text that its message must contain.
struct Hostile {
  const char* what;
  std::string name;
  Bytes bytes;
  const char* says;
  bool whenOpened = false;  // the listing stands; the film itself cannot be opened
};

// Little-endian, as FAT stores its fields: bytes 01 02 give 0x0201.
uint32_t U16At(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

TEST_F(DiskImages, BrokenImagesEndWithOneMessageNamingTheImage) {
  const Bytes fat16 = Fat16();
  auto hdi = [](const Bytes& volume) { return testing::HdiImage(testing::Pc98Disk(volume, 512, 8, 17, 130, 1), 512, 8, 17, 130); };
  // Offset 14 of the boot sector counts the reserved sectors before the first FAT; with one such
  // sector the FAT starts at byte 512. In a directory entry, offset 26 holds the first cluster.
  const size_t fatAt = U16At(fat16, 14) * 512;
  const size_t root = testing::Find(fat16, "MOVIE      ");
  const uint32_t movieCluster = U16At(fat16, root + 26);
  const size_t opening = testing::Find(fat16, "OPENING VPK");
  const uint32_t first = U16At(fat16, opening + 26);

  // A FAT16 entry takes two bytes. The entry three clusters after the film's first now points back
  // to the first, and the film needs 293 clusters, so following the chain comes round again long
  // before its end.
  Bytes loop = fat16;
  testing::PutU16(loop, fatAt + 2 * (first + 3), first);
  // MOVIE/SUB now starts at MOVIE's own cluster, so going down into it would find SUB again
  // without end.
  Bytes self = fat16;
  const size_t sub = testing::Find(self, "SUB        ");
  testing::PutU16(self, sub + 26, movieCluster);
  Bytes shared = fat16;  // the root's A.VDT made a folder that is MOVIE
  const size_t second = testing::Find(shared, "A       VDT");
  // Offset 11 holds the attributes, and 0x10 marks a folder. Unlike the case before, neither
  // folder lies inside the other: two separate paths lead to one cluster.
  shared[second + 11] = 0x10;
  testing::PutU16(shared, second + 26, movieCluster);
  Bytes huge = fat16;
  // Offset 28 holds the file size in 32 bits.
  testing::PutU32(huge, opening + 28, 0xFFFFFFFF);
  Bytes badCluster = fat16;
  // 0xFFF0 is 65,520, far above the clusters of an 8 MiB volume, yet below 0xFFF8, where the
  // end-of-chain marks begin.
  testing::PutU16(badCluster, opening + 26, 0xFFF0);
  Bytes pastEnd = testing::Pc98Disk(fat16, 512, 8, 17, 130, 1);
  // The partition table is in the disk's second sector. The entry's start and end cylinders become
  // 60,000 and 60,100 on a disk of 130.
  testing::PutU16(pastEnd, 512 + 10, 60000);
  testing::PutU16(pastEnd, 512 + 14, 60100);
  const Bytes whole = hdi(fat16);

  const Bytes floppy = Floppy2hd();
  Bytes d88 = testing::D88Image(floppy, 1024, 2, 8, 77);
  Bytes zeroSector = d88, trackPast = d88, sectorPast = d88;
  // The first sector's header follows the 0x2B0-byte D88 header, with its data length at offset
  // 14. The track offsets are 4 bytes each from 0x20, and the disk size is at 0x1C.
  testing::PutU16(zeroSector, 0x2B0 + 14, 0);
  testing::PutU32(trackPast, 0x20 + 4 * 5, 0x7FFFFFF0);
  testing::PutU16(sectorPast, 0x2B0 + 14, 0xFFFF);
  testing::PutU32(trackPast, 0x1C, static_cast<uint32_t>(trackPast.size()));
  Bytes diskBeyond = d88;
  testing::PutU32(diskBeyond, 0x1C, static_cast<uint32_t>(d88.size() + 1));

  const Bytes iso = testing::MakeIso(dir_.path(), "", Films());
  Bytes extent = iso;
  // An ISO 9660 directory record has its name at offset 33 and its extent's sector number at
  // offset 2, so stepping back 33 from the name finds the record.
  const size_t record = testing::Find(extent, "OPENING.VPK;1") - 33;
  testing::PutU32(extent, record + 2, 0x00FFFFFF);
  Bytes folderExtent = iso;
  // The match starts at the name's length byte, offset 32 of a record. The path table does not put
  // the length directly before the name, so it cannot match.
  const size_t movie = testing::Find(folderExtent, "\x05MOVIE") - 32;  // the record, not the path table
  testing::PutU32(folderExtent, movie + 2, 0x00FFFFF0);

  Bytes nhd = testing::NhdImage(testing::Pc98Disk(fat16, 512, 8, 17, 130, 1), 512, 8, 17, 130);
  testing::PutU16(nhd, 0x11C, 0);

  // The cases marked true damage what belongs to the OPENING film alone, so the folder can still
  // be listed and the fault shows when that film is opened.
  const std::vector<Hostile> cases = {
      {"a FAT chain that loops", "LOOP.HDI", hdi(loop), "loops", true},
      {"a folder that holds itself", "SELF.HDI", hdi(self), "holds itself"},
      {"two folders that are one", "SHARED.HDI", hdi(shared), "are one folder"},
      {"a file whose size says 4 GB", "HUGE.HDI", hdi(huge), "larger than its disk", true},
      {"a first cluster outside", "CLUSTER.HDI", hdi(badCluster), "outside the disk", true},
      {"a partition past the disk's end", "PAST.HDI", testing::HdiImage(pastEnd, 512, 8, 17, 130), "past the end of the disk"},
      {"an HDI cut short", "CUT.HDI", testing::Cut(whole, whole.size() / 2), "cut short"},
      {"a D88 sector of 0 bytes", "ZERO.D88", zeroSector, "0 bytes"},
      {"a D88 track past the file", "TRACK.D88", trackPast, "outside the disk"},
      {"a D88 sector past the file", "SECTOR.D88", sectorPast, "past the end"},
      {"a D88 disk size past the file", "SIZE.D88", diskBeyond, "cut short"},
      {"an ISO extent past its end", "EXTENT.ISO", extent, "past the end", true},
      {"an ISO folder past its end", "FOLDER.ISO", folderExtent, "past the end"},
      {"an ISO cut short", "CUT.ISO", testing::Cut(iso, iso.size() - 4096), "cut short"},
      {"an NHD of 0-byte sectors", "ZERO.NHD", nhd, "sectors of 0 bytes"},
      {"nothing a disk holds", "EMPTY.IMG", Bytes(1474560, 0), "no FAT or ISO 9660"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = Write(c.name, c.bytes);
    // Taken before the listing, so the one-second limit below covers both the listing and the
    // opening. A loop has to be noticed, not walked until something else stops it.
    const auto start = std::chrono::steady_clock::now();
    auto films = FilmsInImage(image);
    std::string message;
    if (c.whenOpened) {
      ASSERT_TRUE(films) << films.error().message();
      Status opened = CheckImagePath(image + "/MOVIE/OPENING.VPK");
      ASSERT_FALSE(opened);
      message = opened.error().message();
      EXPECT_EQ(OpenRegularFile((image + "/MOVIE/OPENING.VPK").c_str()), nullptr);
    } else {
      ASSERT_FALSE(films);
      message = films.error().message();
    }
    // rfind from position 0 can match at the very start alone, so the message must begin with the
    // image's path.
    EXPECT_EQ(message.rfind(image + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << message;
  }
}

TEST_F(DiskImages, APathThatIsNotInTheImageIsSaidSo) {
  const std::string image = Write("GAME.HDM", Floppy2hd());
  Status missing = CheckImagePath(image + "/MOVIE/NONE.VPK");
  ASSERT_FALSE(missing);
  // The inner path is given as it was asked for, after the image's own path.
  EXPECT_EQ(missing.error().message(), image + ": MOVIE/NONE.VPK is not in it");
  // A folder is no film, and a film no folder.
  EXPECT_FALSE(CheckImagePath(image + "/MOVIE"));
  // A.VDT exists but is a film, so a path that goes on below it must fail too.
  EXPECT_FALSE(CheckImagePath(image + "/A.VDT/X"));
  EXPECT_EQ(OpenRegularFile((image + "/MOVIE/NONE.VPK").c_str()), nullptr);
}

}  // namespace
}  // namespace kinema::film
