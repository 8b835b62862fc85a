// One frame's sound made ready for the FIFO handler: ADPCM decoded into the
// staging buffer by the player's decoder, frame by frame; linear sound handed
// over as read. The decoder itself is the film library's (film/adpcm_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos/movie/movie_header.h"
#include "dos/sound/audio_frames.h"

namespace kinema {
namespace {

constexpr uint8_t kSentinel = 0xEE;  // a decoded low byte always ends in 0, so never this

class FrameAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAdpcmState();
    std::memset(soundBuffers.pcmStagingBuffer, kSentinel, sizeof soundBuffers.pcmStagingBuffer);
    std::memset(soundBuffers.rawAudioBuffer, 0, sizeof soundBuffers.rawAudioBuffer);
    frameSound.fifoSource = soundBuffers.pcmStagingBuffer;
    movieHeader.audioFormat = kAdpcm;
    movieHeader.audioBytes = 0;
  }
};

TEST_F(FrameAudio, FrameLengthsRepeatEvery17thSampleAndStayInTheStagingBuffer) {
  struct Case {
    uint32_t audioBytes;
    size_t length;
  };
  for (Case c : {Case{8, 64}, Case{9, 76}, Case{520, 4404}, Case{1934, 16380}}) {
    SCOPED_TRACE(c.audioBytes);
    SetUp();
    for (size_t i = 0; i < c.audioBytes; ++i) soundBuffers.rawAudioBuffer[i] = static_cast<uint8_t>(i * 37 + 11);
    movieHeader.audioBytes = c.audioBytes;
    EXPECT_EQ(DecodedAdpcmLength(c.audioBytes), c.length);
    PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
    size_t written = 0;
    while (written < sizeof soundBuffers.pcmStagingBuffer && soundBuffers.pcmStagingBuffer[written + 1] != kSentinel) written += 4;
    EXPECT_EQ(written, c.length);
    for (size_t i = c.length; i < sizeof soundBuffers.pcmStagingBuffer; ++i) ASSERT_EQ(soundBuffers.pcmStagingBuffer[i], kSentinel) << i;
    if (c.audioBytes == 9) {  // the 17th sample pair is written twice
      EXPECT_EQ(std::memcmp(soundBuffers.pcmStagingBuffer + 64, soundBuffers.pcmStagingBuffer + 68, 4), 0);
    }
    EXPECT_EQ(frameSound.fifoSource, soundBuffers.pcmStagingBuffer);
  }
  // A frame too large for the buffer stops where the buffer ends.
  SetUp();
  movieHeader.audioBytes = 60000;
  PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
  EXPECT_NE(soundBuffers.pcmStagingBuffer[16380 - 1], kSentinel);
}

TEST_F(FrameAudio, RepeatCounterStartsAgainEveryFrame) {
  uint8_t input[16];
  for (int i = 0; i < 16; ++i) input[i] = static_cast<uint8_t>(0x1F + i * 29);
  uint8_t whole[132];
  ASSERT_EQ(frameSound.adpcmDecoder.DecodeBytes(whole, sizeof whole, input, 16), 132u);  // 32 codes, one repeat

  ResetAdpcmState();
  movieHeader.audioBytes = 8;
  std::vector<uint8_t> frames;
  for (int f = 0; f < 2; ++f) {
    std::memcpy(soundBuffers.rawAudioBuffer, input + 8 * f, 8);
    PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
    frames.insert(frames.end(), soundBuffers.pcmStagingBuffer, soundBuffers.pcmStagingBuffer + 64);
  }
  // The same samples, without the repeat after the 17th.
  std::vector<uint8_t> expected(whole, whole + 68);
  expected.insert(expected.end(), whole + 72, whole + 132);
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(soundBuffers.pcmStagingBuffer[64], kSentinel);

  // After a rewind the first frame decodes as on the first pass.
  ResetAdpcmState();
  std::memcpy(soundBuffers.rawAudioBuffer, input, 8);
  PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
  EXPECT_EQ(std::memcmp(soundBuffers.pcmStagingBuffer, whole, 64), 0);
}

TEST_F(FrameAudio, EmptyFramesAndLinearFormatsLeaveTheDecoderAlone) {
  frameSound.adpcmDecoder.DecodeCode(7);
  const int16_t sample = frameSound.adpcmDecoder.sample, index = frameSound.adpcmDecoder.stepIndex;
  movieHeader.audioBytes = 0;
  PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
  EXPECT_EQ(soundBuffers.pcmStagingBuffer[0], kSentinel);
  EXPECT_EQ(frameSound.adpcmDecoder.sample, sample);
  EXPECT_EQ(frameSound.adpcmDecoder.stepIndex, index);

  for (uint32_t format : {512u, 513u}) {
    frameSound.fifoSource = soundBuffers.pcmStagingBuffer;
    movieHeader.audioFormat = format;
    movieHeader.audioBytes = 8820;
    std::memset(soundBuffers.rawAudioBuffer, 0x5A, 8820);
    PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
    EXPECT_EQ(frameSound.fifoSource, soundBuffers.rawAudioBuffer) << format;
    EXPECT_EQ(soundBuffers.pcmStagingBuffer[0], kSentinel);
    EXPECT_EQ(frameSound.adpcmDecoder.sample, sample);
    EXPECT_EQ(frameSound.adpcmDecoder.stepIndex, index);
  }
  // An unknown format hands nothing new to the handler.
  frameSound.fifoSource = soundBuffers.pcmStagingBuffer;
  movieHeader.audioFormat = 0;
  PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
  EXPECT_EQ(frameSound.fifoSource, soundBuffers.pcmStagingBuffer);
  EXPECT_EQ(soundBuffers.pcmStagingBuffer[0], kSentinel);
}

}  // namespace
}  // namespace kinema
