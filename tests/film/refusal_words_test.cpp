// The words for each refusal and each limit: every reason has its own, and
// they carry the film's numbers where the header gives them.
#include <gtest/gtest.h>

#include <set>

#include "film/frame_index.h"
#include "film/refusal_words.h"

namespace kinema::film {
namespace {

TEST(RefusalWords, EveryReasonHasWordsOfItsOwn) {
  Header h;
  h.fileBytes = 5;
  std::set<std::string> said;
  for (int r = static_cast<int>(Reason::kNotFound); r <= static_cast<int>(Reason::kOtherCompression); ++r) {
    const std::string words = ReasonWords(static_cast<Reason>(r), kVdt, h);
    EXPECT_FALSE(words.empty()) << "reason " << r;
    said.insert(words);
  }
  // The two ends of a header cut short are one fault to a person, and so are
  // a picture too small and too large (the words give the size and the range).
  const size_t shared = 2;
  EXPECT_EQ(said.size() + shared, static_cast<size_t>(Reason::kOtherCompression));
  EXPECT_EQ(ReasonWords(Reason::kNone, kVdt, h), "");
}

TEST(RefusalWords, TheWordsCarryTheFilmsNumbers) {
  Header h;
  h.fileBytes = 5;
  EXPECT_EQ(ReasonWords(Reason::kWrongMagic, kSvx, h), "not an SVX film: it does not start with the SjV header");
  EXPECT_EQ(ReasonWords(Reason::kEndsEarly, kVpk, h), "the file ends inside its VPK header (it has 5 bytes)");
  h.fileBytes = FrameIndex::kUnknownLength;
  EXPECT_EQ(ReasonWords(Reason::kEndsEarly, kVpk, h), "the file ends inside its VPK header");
  h.videoBytes = 1000;
  EXPECT_EQ(ReasonWords(Reason::kPictureTooSmall, kV16, h),
            "its header gives pictures of 1,000 bytes (the player reads 30,720 to 65,535)");
  h.width = 0xFFFF;
  h.height = 1;
  EXPECT_EQ(ReasonWords(Reason::kBadPictureSize, kSvd, h), "its header gives a picture of -1 x 1");
  h.audioBytes = 20000;
  EXPECT_EQ(ReasonWords(Reason::kSoundTooLarge, kSvd, h), LimitWords(Limit::kSoundTooLarge, h));
  EXPECT_EQ(LimitWords(Limit::kSoundTooLarge, h), "a frame's sound (20,000 bytes) does not fit the player's 15,000-byte buffer");
}

}  // namespace
}  // namespace kinema::film
