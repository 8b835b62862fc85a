// The header report, byte for byte, for the worked film and its edge cases.
#include <gtest/gtest.h>

#include <cstring>

#include "dos/movie/header_report.h"
#include "dos/movie/movie_header.h"
#include "support/captured_machine.h"

namespace kinema {
namespace {

// Prints the report for hand-made headers and compares the console text byte for byte. Each case
// holds the header numbers, the comment and the full text expected from them; ReportOf puts the
// numbers into the global movieHeader, runs PrintHeaderReport on a captured machine and returns
// what it printed. The rate is 60 / frameInterval in whole numbers and the time is frameCount
// divided by that rate: interval 7 gives 8 fps, so 800 frames last 100 seconds, 00:01:40.
// movieHeader is shared by the whole test program, so the tests empty it when they finish.
struct ReportCase {
  const char* what;
  uint16_t fileKind;
  uint32_t audioFormat;
  uint32_t frameInterval;
  uint32_t frameCount;
  const char* comment;
  const char* report;
};

// A new captured machine for each call keeps the text of earlier reports out of the result. The
// header is emptied first, so fields that a case does not name are at their defaults.
std::string ReportOf(const ReportCase& c) {
  testing::CapturedMachine machine;
  movieHeader = MovieHeader{};
  movieHeader.fileKind = c.fileKind;
  movieHeader.audioFormat = c.audioFormat;
  movieHeader.frameInterval = c.frameInterval;
  movieHeader.frameCount = c.frameCount;
  // Copies up to the terminating zero without a length check, so a case's comment has to fit
  // movieHeader.comment.
  std::strcpy(movieHeader.comment, c.comment);
  PrintHeaderReport();
  // The text is returned as a copy because the machine goes away with this call.
  return machine.console();
}

TEST(HeaderReport, PrintsKindSoundRateLengthAndComment) {
  const ReportCase cases[] = {
      {"the worked VDT film", kVdt, 4, 4, 1800, "ABC",
       "Type    :   VDT, ADPCM\nRate    : 15fps, 15600Hz\nAll     : 1800flame(00:02:00)\nComment : ABC\n"},
      {"the same at 512: no rate line, All on the first line", kVdt, 512, 4, 1800, "ABC",
       "Type    :   VDT, All     : 1800flame(00:02:00)\nComment : ABC\n"},
      {"linear PCM at 44100 Hz", kSvx, 513, 2, 300, "x",
       "Type    :   SVX, Liner PCM\nRate    : 30fps, 44100Hz\nAll     : 300flame(00:00:10)\nComment : x\n"},
      {"interval 1 is 60fps", kV16, 4, 1, 60, "",
       "Type    :   V16, ADPCM\nRate    : 60fps, 15600Hz\nAll     : 60flame(00:00:01)\nComment : \n"},
      {"interval 60 is 1fps", kVpk, 4, 60, 61, "",
       "Type    :   VPK, ADPCM\nRate    : 1fps, 15600Hz\nAll     : 61flame(00:01:01)\nComment : \n"},
      {"interval 7: the time follows the whole-number rate", kSvd, 4, 7, 800, "",
       "Type    :   SVD, ADPCM\nRate    : 8fps, 15600Hz\nAll     : 800flame(00:01:40)\nComment : \n"},
      {"the count is printed whole", kVdt, 4, 4, 40000, "",
       "Type    :   VDT, ADPCM\nRate    : 15fps, 15600Hz\nAll     : 40000flame(00:44:26)\nComment : \n"},
      {"an hour", kVdt, 4, 4, 54000, "",
       "Type    :   VDT, ADPCM\nRate    : 15fps, 15600Hz\nAll     : 54000flame(01:00:00)\nComment : \n"},
      {"an unknown kind prints no kind", 9, 0, 4, 15, "",
       "Type    :   All     : 15flame(00:00:01)\nComment : \n"},
      // Past 32767 seconds the time is still right: counted in 32 bits.
      {"ten hours", kVdt, 4, 60, 36000, "",
       "Type    :   VDT, ADPCM\nRate    : 1fps, 15600Hz\nAll     : 36000flame(10:00:00)\nComment : \n"},
      {"a hundred hours", kVdt, 513, 1, 21600000, "",
       "Type    :   VDT, Liner PCM\nRate    : 60fps, 44100Hz\nAll     : 21600000flame(100:00:00)\nComment : \n"},
      {"frame counts past the sign bit", kVdt, 0, 60, 4294967295u, "",
       "Type    :   VDT, All     : 4294967295flame(1193046:28:15)\nComment : \n"},
      // No usable rate: the report leaves the rate and the time out.
      {"interval 0", kVdt, 4, 0, 1800, "ABC",
       "Type    :   VDT, ADPCM\nRate    : 15600Hz\nAll     : 1800flame\nComment : ABC\n"},
      {"interval 61", kSvd, 513, 61, 1800, "",
       "Type    :   SVD, Liner PCM\nRate    : 44100Hz\nAll     : 1800flame\nComment : \n"},
      {"interval 0 at 512", kVdt, 512, 0, 1800, "",
       "Type    :   VDT, All     : 1800flame\nComment : \n"},
      {"interval 0xFFFFFFFF", kVdt, 4, 0xFFFFFFFFu, 1800, "",
       "Type    :   VDT, ADPCM\nRate    : 15600Hz\nAll     : 1800flame\nComment : \n"},
      {"the empty header of /I without a film", kNoFile, 0, 0, 0, "",
       "Type    :   All     : 0flame\nComment : \n"},
  };
  for (const ReportCase& c : cases) {
    // Names the case in a failure message, since the loop runs them all under one test.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReportOf(c), c.report);
  }
  movieHeader = MovieHeader{};
}

TEST(HeaderReport, ACommentIsPrintedAsItsBytes) {
  // "コメント%d" in Shift-JIS: a '%' in the comment is text, not a format.
  const ReportCase c = {"", kVdt, 512, 4, 0, "\x83\x52\x83\x81\x83\x93\x83\x67%d", ""};
  // A hex escape takes in every hex digit after it; here a backslash or the '%' ends each one, so
  // the bytes are as meant. With format 512 there is no rate line, and no frames give 00:00:00.
  EXPECT_EQ(ReportOf(c), "Type    :   VDT, All     : 0flame(00:00:00)\nComment : \x83\x52\x83\x81\x83\x93\x83\x67%d\n");
  movieHeader = MovieHeader{};
}

}  // namespace
}  // namespace kinema
