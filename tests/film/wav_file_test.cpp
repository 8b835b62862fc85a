// The WAV writer: a plain WAV within RIFF's 4 GiB and an RF64 file beyond
// it, with the samples unchanged behind the header; a failed write kept with
// its file's name while the header still matches what reached the file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "film/wav_file.h"
#include "support/films.h"
#include "support/run.h"
#include "support/wav_files.h"

namespace kinema {
namespace {

using testing::Bytes;
using testing::Le32;
using testing::Le64;
using testing::Tag;
using testing::TempDir;

// Data past RIFF's limit makes the file RF64 (ds64 with the 64-bit sizes, the
// 32-bit fields 0xFFFFFFFF) with the samples unchanged behind the header; data
// within it a plain WAV. The size is counted, not written.
TEST(WavWriter, DataBeyondRiffsLimitMakesAnRf64File) {
  TempDir dir;
  const std::vector<int16_t> samples = {1, -2, 3, -4, 5, -6, 7, -8};
  struct Case {
    uint64_t counted;
    bool rf64;
  };
  for (Case c : {Case{0, false}, Case{film::WavWriter::kPlainDataLimit - 16, false},
                 Case{film::WavWriter::kPlainDataLimit - 15, true}, Case{6'000'000'000ull, true}}) {
    SCOPED_TRACE(c.counted);
    std::string path = dir / "big.wav";
    film::WavWriter wav(path, c.counted);
    wav.WriteSamples(samples.data(), samples.size(), 16538);
    const Status closed = wav.Close();
    ASSERT_TRUE(closed) << closed.error().message();
    Bytes b = testing::ReadFile(path);
    const uint64_t data = c.counted + samples.size() * 2;
    size_t format, dataChunk;
    if (!c.rf64) {
      ASSERT_EQ(b.size(), 44 + 16u);
      EXPECT_EQ(Tag(b, 0), "RIFF");
      EXPECT_EQ(Le32(b, 4), 36 + data);
      format = 12;
      dataChunk = 36;
      EXPECT_EQ(Le32(b, 40), data);
    } else {
      EXPECT_EQ(Tag(b, 0), "RF64");
      EXPECT_EQ(Le32(b, 4), 0xFFFFFFFFu);
      EXPECT_EQ(Tag(b, 8), "WAVE");
      ASSERT_EQ(Tag(b, 12), "ds64");
      EXPECT_EQ(Le32(b, 16), 28u);
      const size_t header = b.size() - 16;
      EXPECT_EQ(Le64(b, 20), header - 8 + data);  // the RIFF size
      EXPECT_EQ(Le64(b, 28), data);
      EXPECT_EQ(Le64(b, 36), data / 4);  // sample frames
      EXPECT_EQ(Le32(b, 44), 0u);
      format = 48;
      if (Tag(b, 48) == "JUNK") format = 56 + Le32(b, 52);  // the room of an inserted block
      dataChunk = format + 24;
      ASSERT_EQ(dataChunk + 8, header);
      EXPECT_EQ(Le32(b, dataChunk + 4), 0xFFFFFFFFu);
    }
    EXPECT_EQ(Tag(b, 8), "WAVE");
    EXPECT_EQ(Tag(b, format), "fmt ");
    EXPECT_EQ(Le32(b, format + 4), 16u);
    EXPECT_EQ(Le32(b, format + 8), 0x00020001u);  // PCM, stereo
    EXPECT_EQ(Le32(b, format + 12), 16538u);
    EXPECT_EQ(Tag(b, dataChunk), "data");
    for (size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(static_cast<int16_t>(b[dataChunk + 8 + 2 * i] | b[dataChunk + 9 + 2 * i] << 8), samples[i]);
    }
  }
}

// A write that fails keeps its first error, naming the file, and the header
// still matches the data that reached it.
TEST(WavWriter, AFailedWriteIsKeptAndTheHeaderMatchesWhatReachedTheFile) {
  TempDir dir;
  std::string path = dir / "cut.wav";
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100'000, 100'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    film::WavWriter wav(path);
    std::vector<int16_t> samples(44'100, 1000);
    for (int i = 0; i < 10; ++i) wav.WriteSamples(samples.data(), samples.size(), 44'100);
    const Status closed = wav.Close();
    const bool kept = !closed && closed.error().kind() == ErrorKind::Output && closed.error().path() == path &&
                      closed.error().message() == path + ": cannot write WAV: File too large";
    _exit(kept ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  testing::ExpectWholeWav(path);
  EXPECT_GT(testing::FileBytes(path), 44u);
}

}  // namespace
}  // namespace kinema
