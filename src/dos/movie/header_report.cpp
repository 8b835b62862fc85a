// The film's kind, sound, rate, length and comment, as /I and the playback
// loop print them.
#include "dos/movie/header_report.h"

#include "dos/movie/movie_header.h"
#include "platform/platform.h"

namespace kinema {

void PrintHeaderReport() {
  const MovieHeader& header = movieHeader;
  // A rate exists only for intervals of 1 to 60 sixtieths of a second. Any
  // other interval (0 in an empty header, when /I names no film) leaves the
  // "%dfps, " part and the playing time out of the report rather than divide
  // by zero: "Rate    : 15600Hz" and "All     : 1800flame".
  bool timed = header.frameInterval >= 1 && header.frameInterval <= 60;
  uint32_t rate = timed ? 60 / header.frameInterval : 0;

  ConsolePrintf("Type    :   ");
  if (header.fileKind >= kVdt && header.fileKind <= kSvx) ConsolePrintf("%s, ", film::KindName(header.fileKind));
  const char* soundRate = nullptr;
  if (header.audioFormat == kAdpcm) {
    ConsolePrintf("ADPCM\n");
    soundRate = "15600Hz";
  } else if (header.audioFormat == kPcm44100) {
    ConsolePrintf("Liner PCM\n");
    soundRate = "44100Hz";
  }
  if (soundRate != nullptr) {
    if (timed) ConsolePrintf("Rate    : %ufps, %s\n", rate, soundRate);
    else ConsolePrintf("Rate    : %s\n", soundRate);
  }

  ConsolePrintf("All     : %uflame", header.frameCount);
  if (timed) {
    // Counted in 32 bits, so films of 32768 seconds and more keep their time;
    // the hours then simply grow past two digits.
    uint32_t seconds = header.frameCount / rate;
    ConsolePrintf("(%02u:%02u:%02u)", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  ConsolePrintf("\n");
  ConsolePrintf("Comment : %s\n", header.comment);
}

}  // namespace kinema
