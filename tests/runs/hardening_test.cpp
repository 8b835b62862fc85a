// Malformed films: cut short at every byte of the header and at many points
// of the frames, and every header field set to boundary values. Each run ends
// with a clear message and exit code 255, or plays to its end (here: until
// ESC); none crashes, hangs, touches memory outside a buffer or leaks (the
// sanitizers watch every run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/films.h"
#include "support/in_process.h"
#include "support/run.h"

namespace kinema {
namespace {

using testing::Bytes;

struct Field {
  const char* name;
  size_t offset;
  int width;  // bytes: 2 or 4
};

struct Kind {
  const char* name;
  const char* extension;
  Bytes film;
  size_t headerEnd;                      // first frame offset
  std::vector<std::pair<size_t, size_t>> blocks;  // [begin, end) runs of picture or sound bytes
  std::vector<Field> fields;
};

constexpr size_t kComment = 4;       // "TEST"
constexpr size_t kAudio = 64;        // ADPCM bytes a frame
constexpr size_t kPicture = 30720;

// The fields of a SiV or SjV header that follow the poster, which ends at `posterEnd`.
void AddTailFields(Kind& kind, size_t posterEnd) {
  kind.fields.push_back({"compressionWord1", posterEnd, 4});
  kind.fields.push_back({"compressionWord2", posterEnd + 4, 4});
  kind.fields.push_back({"audioBytes", posterEnd + 8, 4});
  size_t audioEnd = posterEnd + 12 + kAudio;
  kind.blocks.push_back({posterEnd + 12, audioEnd});
  kind.fields.push_back({"frameInterval", audioEnd, 4});
  kind.fields.push_back({"audioFormat", audioEnd + 4, 4});
  kind.fields.push_back({"frameCount", audioEnd + 8, 4});
  kind.headerEnd = audioEnd + 12;
}

testing::FilmSpec Spec(int width, int height) {
  testing::FilmSpec spec;
  spec.comment = "TEST";
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.audioBytes = kAudio;
  for (int i = 0; i < 3; ++i) spec.frames.push_back(testing::NumberedPicture(width, height, i));
  return spec;
}

Kind Siv(const char* name, const char* extension) {
  Kind kind{name, extension, testing::BuildSiv(Spec(128, 120)), 0, {}, {}};
  size_t poster = 3 + kComment + 1 + 4;
  kind.fields.push_back({"videoBytes", 3 + kComment + 1, 4});
  kind.blocks.push_back({poster, poster + kPicture});
  AddTailFields(kind, poster + kPicture);
  return kind;
}

Kind Sjv(const char* name, const char* extension) {
  Kind kind{name, extension, testing::BuildSjv(Spec(64, 48)), 0, {}, {}};
  size_t poster = 3 + kComment + 1 + 4;
  kind.fields.push_back({"height", 3 + kComment + 1, 2});
  kind.fields.push_back({"width", 3 + kComment + 3, 2});
  kind.blocks.push_back({poster, poster + 64 * 48 * 2});
  AddTailFields(kind, poster + 64 * 48 * 2);
  return kind;
}

Kind Vpk() {
  testing::FilmSpec spec = Spec(128, 120);
  for (Bytes& frame : spec.frames) frame = testing::LiteralVpkStream(frame);
  Kind kind{"VPK", ".VPK", testing::BuildVpk(spec), 0, {}, {}};
  kind.fields.push_back({"X", 6, 4});
  kind.fields.push_back({"N", 12, 2});
  Kind inner = Siv("", "");
  for (Field field : inner.fields) {
    field.offset += 49;
    kind.fields.push_back(field);
  }
  for (auto [begin, end] : inner.blocks) kind.blocks.push_back({begin + 49, end + 49});
  size_t table = 49 + inner.headerEnd;
  for (int i = 0; i < 3; ++i) kind.fields.push_back({"size table entry", table + 2 * static_cast<size_t>(i), 2});
  kind.headerEnd = table + 6;
  return kind;
}

std::vector<Kind> Kinds() {
  return {Siv("VDT", ".VDT"), Siv("V16", ".V16"), Vpk(), Sjv("SVD", ".SVD"), Sjv("SVX", ".SVX")};
}

bool InsideBlock(const Kind& kind, size_t at) {
  for (auto [begin, end] : kind.blocks) {
    if (at >= begin + 8 && at + 8 < end) return true;
  }
  return false;
}

// One run with ESC after two seconds of emulated time.
testing::InProcessRun Play(const std::string& film, bool skipPoster) {
  testing::InProcessOptions options;
  options.keys = {{2'000'000'000, 0x00}};
  std::vector<std::string> args;
  if (skipPoster) args.push_back("/K");
  args.push_back(film);
  return testing::RunInProcess(args, options);
}

// What every run must end in.
void ExpectCleanEnd(const testing::InProcessRun& run, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(run.halted) << run.haltReason;
  EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 255) << run.exitCode;
  if (run.exitCode == 255) {
    // The banner is three lines; a refusal adds its own message after it.
    size_t lines = 0;
    for (char c : run.console) lines += c == '\n';
    EXPECT_GE(lines, 4u) << "refused without a message";
  }
}

class Hardening : public ::testing::TestWithParam<int> {
 protected:
  Kind kind = Kinds()[static_cast<size_t>(GetParam())];
  testing::TempDir dir;
  std::string path = dir / (std::string("FILM") + kind.extension);
};

TEST_P(Hardening, AFilmCutShortInItsHeaderIsRefused) {
  for (size_t cut = 0; cut < kind.headerEnd; cut += InsideBlock(kind, cut) ? 97 : 1) {
    testing::WriteFile(path, Bytes(kind.film.begin(), kind.film.begin() + static_cast<long>(cut)));
    testing::InProcessRun run = Play(path, true);
    ASSERT_EQ(run.exitCode, 255) << kind.name << " cut at " << cut;
    ExpectCleanEnd(run, std::string(kind.name) + " cut at " + std::to_string(cut));
  }
}

TEST_P(Hardening, AFilmCutShortInItsFramesPlaysWhatItHas) {
  size_t frames = kind.film.size() - kind.headerEnd;
  for (size_t k = 0; k <= 12; ++k) {
    size_t cut = kind.headerEnd + frames * k / 12;
    testing::WriteFile(path, Bytes(kind.film.begin(), kind.film.begin() + static_cast<long>(cut)));
    testing::InProcessRun run = Play(path, k % 2 == 0);
    EXPECT_EQ(run.exitCode, 0) << kind.name << " cut at " << cut;
    ExpectCleanEnd(run, std::string(kind.name) + " cut at " + std::to_string(cut));
  }
}

TEST_P(Hardening, EveryHeaderFieldTakesBoundaryValues) {
  const uint32_t values[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
  for (const Field& field : kind.fields) {
    for (uint32_t value : values) {
      Bytes film = kind.film;
      for (int i = 0; i < field.width; ++i) {
        film[field.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (field.width - 1 - i)));
      }
      testing::WriteFile(path, film);
      char what[96];
      std::snprintf(what, sizeof what, "%s %s = 0x%X", kind.name, field.name, value);
      ExpectCleanEnd(Play(path, value % 2 == 0), what);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Hardening, ::testing::Range(0, 5), [](const ::testing::TestParamInfo<int>& info) {
  return std::string(Kinds()[static_cast<size_t>(info.param)].name);
});

}  // namespace
}  // namespace kinema
