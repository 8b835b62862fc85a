/*
 * Turns an opened film into one InfoReport and prints that as JSON or as text. ReportOf reads the
 * reader and works out the durations, rates and frame size figures; InfoJson and InfoText then
 * take the finished report and never go back to the reader, so both show the same film in the same
 * state. The text is joined from helpers that each return whole lines, newline included.
 */
#include "info/report.h"

#include <algorithm>

#include "info/json.h"
#include "text/numbers.h"

#include "film/best_view.h"
#include "film/limits.h"

namespace kinema::tools {

using film::kVpkPictureBytes;

namespace {

FrameSizeSummary SummariseFrameSizes(const FilmHeader& h) {
  FrameSizeSummary s;
  s.entries = h.frameSizes.size();
  // The table may be longer or shorter than the frame count, and the loop must stay inside both: 5
  // entries for 3 frames count the first 3, while `entries` still says 5.
  s.counted = std::min<size_t>(h.frameSizes.size(), h.frameCount);
  for (size_t i = 0; i < s.counted; ++i) {
    s.total += h.frameSizes[i];
    // The first size seeds the minimum, as a start from zero would win every comparison. Sizes
    // 900, 400, 700 give smallest 400, largest 900, total 2000 and mean 666.7.
    s.smallest = i == 0 ? h.frameSizes[i] : std::min<uint32_t>(s.smallest, h.frameSizes[i]);
    s.largest = std::max<uint32_t>(s.largest, h.frameSizes[i]);
  }
  s.mean = s.counted > 0 ? static_cast<double>(s.total) / static_cast<double>(s.counted) : 0;
  return s;
}

}  // namespace

// The reader must have opened its film already, as RunInfo makes sure.
InfoReport ReportOf(const std::string& film, const FilmReader& reader) {
  const FilmHeader& h = reader.header();
  InfoReport r;
  r.film = film;
  r.header = h;
  r.comment = SjisToUtf8(h.comment);
  r.framesInFile = reader.frames().frames();
  // The interval counts sixtieths of a second: 300 frames at interval 4 last 300 * 4 / 60 = 20
  // seconds. Interval 0 gives no rate, and the duration is then reported as 0.
  r.rateKnown = h.frameInterval >= 1;
  r.seconds = r.rateKnown ? h.frameCount * h.frameInterval / 60.0 : 0;
  r.sound = SoundOf(h);
  if (r.sound.present) r.pairsPerFrame = PairsPerFrame(h);
  // The board's own pace, which need not equal the header's rate: 22,050,000 mHz is 22,050 Hz, and
  // at 1,470 pairs a frame that makes 15 frames a second. The guard keeps the divisor above zero.
  if (r.pairsPerFrame > 0) r.boardFps = r.sound.rateMilliHz / 1000.0 / r.pairsPerFrame;
  r.sizes = SummariseFrameSizes(h);
  r.verdict = reader.Verdict();
  r.kindNote = film::ContentNote(reader.kind());
  r.wideningNote = film::WideningNote(PictureWidth(h));
  return r;
}

std::string InfoJson(const InfoReport& r) {
  const FilmHeader& h = r.header;
  // Values here must be JSON text already, so strings pass through JsonString while numbers go in
  // as they are. Members print in the order they are added.
  JsonMembers m = {
      {"file", JsonString(r.film)},
      {"bytes", std::to_string(h.fileBytes)},
      {"kind", JsonString(KindName(h.kind))},
  };
  if (!r.kindNote.empty()) m.emplace_back("knownBy", JsonString("content"));
  // A rate, sound or board figure that does not exist is written as null, so its key stays
  // present. For the rate, the test also keeps a zero interval out of Rational.
  const JsonMembers fields = {
      {"comment", JsonString(r.comment)},
      {"width", std::to_string(PictureWidth(h))},
      {"height", std::to_string(PictureHeight(h))},
      {"videoBytes", std::to_string(h.videoBytes)},
      {"compressionWords", "[" + std::to_string(h.compressionWord1) + ", " + std::to_string(h.compressionWord2) + "]"},
      {"frameCount", std::to_string(h.frameCount)},
      {"framesInFile", std::to_string(r.framesInFile)},
      {"frameInterval", std::to_string(h.frameInterval)},
      {"rate", r.rateKnown ? JsonString(Rational(60, h.frameInterval)) : "null"},
      {"seconds", Fixed(r.seconds, 3)},
      {"audioFormat", std::to_string(h.audioFormat)},
      {"audioBytes", std::to_string(h.audioBytes)},
      {"sound", r.sound.present ? JsonString(r.sound.name) : "null"},
      {"boardRateHz", r.sound.present ? Fixed(r.sound.rateMilliHz / 1000.0, 1) : "null"},
      {"pairsPerFrame", std::to_string(r.pairsPerFrame)},
      {"boardFps", r.boardFps ? Fixed(*r.boardFps, 6) : "null"},
      {"posterOffset", std::to_string(h.posterOffset)},
      {"firstFrameOffset", std::to_string(h.firstFrameOffset)},
  };
  m.insert(m.end(), fields.begin(), fields.end());
  // Written only when there is a reason against widening; otherwise the key is absent, not true.
  if (!r.wideningNote.empty()) m.emplace_back("widens", "false");
  if (h.kind == kVpk) {
    m.emplace_back("vpk", JsonObject({{"entries", std::to_string(r.sizes.entries)},
                                      {"min", std::to_string(r.sizes.smallest)},
                                      {"max", std::to_string(r.sizes.largest)},
                                      {"mean", Fixed(r.sizes.mean, 1)},
                                      {"total", std::to_string(r.sizes.total)}},
                                     true));
  }
  // TellUnreadableFilm writes "playable" and "playerMessage" too, for films that do not open, so a
  // change to these keys belongs in both places.
  m.emplace_back("playable", r.verdict.Playable() ? "true" : "false");
  m.emplace_back("playerMessage", JsonStringOrNull(r.verdict.refusal));
  if (!r.verdict.hint.empty()) m.emplace_back("playerHint", JsonString(r.verdict.hint));
  m.emplace_back("limits", JsonArray(r.verdict.limits));
  return JsonObject(m, false) + "\n";
}

namespace {

std::string FramesLine(const InfoReport& r) {
  const FilmHeader& h = r.header;
  std::string t = "  frames    " + GroupedNumber(h.frameCount);
  if (r.framesInFile != h.frameCount) t += " (" + GroupedNumber(r.framesInFile) + " whole in the file)";
  // Leaves before the rate is formed, since the interval would be its divisor.
  if (!r.rateKnown) return t + ", interval 0: no frame rate\n";
  return t + " at " + Rational(60, h.frameInterval) + " fps (interval " + std::to_string(h.frameInterval) + "/60 s), " +
         Duration(r.seconds) + "\n";
}

std::string SoundLines(const InfoReport& r) {
  const FilmHeader& h = r.header;
  if (!r.sound.present) {
    // No sound has two cases: no audio bytes at all, or bytes in a format that SoundOf does not
    // know, which are still counted for the reader.
    if (h.audioBytes == 0) return "  sound     none: the player paces the frames by its 1 ms tick\n";
    return "  sound     format " + std::to_string(h.audioFormat) + " (unknown), " +
           Counted(h.audioBytes, "byte", "bytes") + " a frame\n";
  }
  std::string t = "  sound     " + r.sound.name + "; " + Counted(h.audioBytes, "byte", "bytes") +
                  " a frame, played as " + Counted(r.pairsPerFrame, "sample pair", "sample pairs") + " at the board's " +
                  GroupedFixed(r.sound.rateMilliHz / 1000.0, 1) + " Hz\n";
  if (r.boardFps && *r.boardFps > 0) {
    t += "  pacing    one frame a FIFO interrupt: the board plays " + Fixed(*r.boardFps, 3) + " frames a second\n";
  }
  return t;
}

std::string SizeTableLine(const InfoReport& r) {
  const FrameSizeSummary& s = r.sizes;
  std::string t = "  VPK table " + Counted(s.entries, "entry", "entries") + "; frames " + GroupedNumber(s.smallest) +
                  " to " + Counted(s.largest, "byte", "bytes") + ", mean " + GroupedFixed(s.mean, 1) + "; total " +
                  GroupedNumber(s.total) + " bytes";
  // Compares with the counted frames, not the table's entries, because `total` sums only those.
  // With none counted the percentage is left out, which avoids dividing by zero.
  const double rawBytes = static_cast<double>(s.counted) * kVpkPictureBytes;
  if (rawBytes > 0) t += " (" + Fixed(100.0 * static_cast<double>(s.total) / rawBytes, 1) + "% of raw pictures)";
  return t + "\n";
}

std::string VerdictLines(const PlayerVerdict& verdict) {
  if (verdict.Playable()) return "  player    plays it\n";
  // Not playable without a refusal means that the player opens the film but something stops it
  // later; the limits below then tell what.
  std::string t = verdict.refusal.empty() ? "  player    opens it, but cannot play it whole\n"
                                          : "  player    refuses it: " + verdict.refusal + "\n";
  if (!verdict.hint.empty()) t += "            " + verdict.hint + "\n";
  for (size_t i = 0; i < verdict.limits.size(); ++i) {
    // Only the first limit carries the label; the others get twelve spaces, the label's width, to
    // line up beneath it.
    t += (i == 0 ? "  limits    " : "            ") + verdict.limits[i] + "\n";
  }
  return t;
}

}  // namespace

std::string InfoText(const InfoReport& r) {
  const FilmHeader& h = r.header;
  std::string t = r.film + ": " + KindName(h.kind) + " film, " + GroupedNumber(h.fileBytes) + " bytes\n";
  if (!r.kindNote.empty()) t += "  kind      " + r.kindNote + "\n";
  t += "  comment   " + (r.comment.empty() ? std::string("(none)") : r.comment) + "\n";
  // For a VPK film the byte count is that of a picture once decoded, as its stored frames vary in
  // size; SizeTableLine gives the stored sizes.
  t += "  picture   " + std::to_string(PictureWidth(h)) + " x " + std::to_string(PictureHeight(h)) +
       ", 15-bit colour, " + GroupedNumber(PictureBytes(h)) + " bytes" + (h.kind == kVpk ? " decoded" : "") + "\n";
  if (!r.wideningNote.empty()) t += "  aspect    cannot be widened: " + r.wideningNote + "\n";
  t += FramesLine(r);
  t += SoundLines(r);
  if (h.kind == kVpk) t += SizeTableLine(r);
  t += "  layout    poster at " + GroupedNumber(h.posterOffset) + ", frame 0 at " + GroupedNumber(h.firstFrameOffset) + "\n";
  return t + VerdictLines(r.verdict);
}

// A film whose header cannot be read: the reason, and what the player says
}  // namespace kinema::tools
