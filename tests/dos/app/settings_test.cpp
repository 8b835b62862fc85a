// KINEMA.INI: which lines change which key or option, in Shift-JIS bytes.
#include <gtest/gtest.h>

#include <random>

#include "dos/options/options.h"
#include "dos/app/settings.h"
#include "support/films.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema {
namespace {

using testing::Sjis;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The per-film values that the entry sequence sets before the file is read.
    playerOptions = PlayerOptions{};
    SetPerFilmOptions(playerOptions);
    keys = KeyMap{};
  }

  // Reads a settings file holding `bytes`.
  uint16_t Read(const std::string& bytes) {
    testing::WriteText(dir / "KINEMA.INI", bytes);
    return ReadSettings((dir / "KINEMA.INI").c_str(), keys);
  }

  testing::TempDir dir;
  KeyMap keys;
};

TEST_F(SettingsTest, EachKeyNameWritesItsOwnSlot) {
  const std::pair<const char*, int> names[] = {
      {"巻戻し", 1},        {"早送り", 0},         {"一時停止", 2}, {"Aポイント設定", 3}, {"Bポイント設定", 4},
      {"ABリピート開始", 5}, {"拡大", 6},            {"縮小", 7},     {"音量上昇", 8},      {"音量下降", 9},
  };
  for (const auto& [name, slot] : names) {
    SCOPED_TRACE(name);
    keys = KeyMap{};
    ASSERT_EQ(Read(Sjis(std::string(name) + "=100\n")), 0);
    for (int s = 0; s < KeyMap::kSlotCount; ++s) EXPECT_EQ(keys.Slot(s), s == slot ? 100 : KeyMap{}.Slot(s)) << s;
  }
}

TEST_F(SettingsTest, RewindAndFastForwardAreListedOppositeToTheirSlots) {
  Read(Sjis("早送り=60\n巻戻し=59\n"));
  EXPECT_EQ(keys.fastForward, 60);
  EXPECT_EQ(keys.rewind, 59);
}

TEST_F(SettingsTest, EscAndReturnCannotBeBoundButAnyOtherNumberCan) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"一時停止=28\n", 0x34}, {"一時停止=0\n", 0x34},     {"一時停止=65564\n", 0x34},  // 65564 is 28 in 16 bits
      {"一時停止=300\n", 300}, {"一時停止=0x43\n", 0x34},  // decimal only: 0x43 reads as 0
      {"一時停止=-1\n", 0xFFFF},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    keys = KeyMap{};
    Read(Sjis(line));
    EXPECT_EQ(keys.pause, want);
  }
}

TEST_F(SettingsTest, BlanksAnywhereInNameAndValueArePassedOver) {
  Read(Sjis("  拡大 = 58\n\t縮 小\t=\t6 1\n"));
  EXPECT_EQ(keys.zoomIn, 58);
  EXPECT_EQ(keys.zoomOut, 61);
}

TEST_F(SettingsTest, AsciiLettersMatchInEitherCaseEvenAsSecondBytes) {
  Read("bitblt=1\n");
  EXPECT_EQ(playerOptions.bltOff, 0);
  playerOptions.bltOff = 255;
  Read("BITBLT=1\n");
  EXPECT_EQ(playerOptions.bltOff, 0);
  // 拡大 is 8A 67 91 E5; its second byte is the letter g, so 8A 47 matches too.
  Read("\x8A\x47\x91\xE5=58\n");
  EXPECT_EQ(keys.zoomIn, 58);
}

TEST_F(SettingsTest, CommentsAndLinesWithoutValueChangeNothing) {
  const char* lines[] = {
      "; 音量上昇=54\n",      // a comment line
      "音量上昇=54 ; louder\n",  // a comment after the value spoils the line
      "音量上昇;=54\n",        // ';' before '='
      "音量上昇 54\n",         // no '='
      "音量上昇上昇=54\n",     // another name
      "音量=54\n",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Read(Sjis(line));
    EXPECT_EQ(keys.volumeUp, 0x36);
  }
}

TEST_F(SettingsTest, SwitchesOnlyTurnFeaturesOn) {
  struct Case {
    const char* name;
    uint16_t PlayerOptions::*flag;
  };
  const Case cases[] = {{"アスペクト比補正", &PlayerOptions::aspectOff},
                        {"BitBlt", &PlayerOptions::bltOff},
                        {"間引き", &PlayerOptions::lineSkipOff},
                        {"リピート再生", &PlayerOptions::repeatOff},
                        {"キーウェイト", &PlayerOptions::skipPoster}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    playerOptions.*c.flag = 255;
    Read(Sjis(std::string(c.name) + "=0\n"));
    EXPECT_EQ(playerOptions.*c.flag, 255);
    Read(Sjis(std::string(c.name) + "=7\n"));
    EXPECT_EQ(playerOptions.*c.flag, 0);
    Read(Sjis(std::string(c.name) + "=0\n"));
    EXPECT_EQ(playerOptions.*c.flag, 0);
  }
}

TEST_F(SettingsTest, NumbersAreMappedOrRefusedAsEachSettingSays) {
  struct Case {
    const char* line;
    uint16_t zoom;
    int8_t rewindStep, forwardStep;
    uint16_t pcmEnabled, displayMode;
  };
  // Before each line: zoom 3, the other fields at their program-start values.
  const Case cases[] = {
      {"拡大再生=4\n", 2, 5, 1, 1, 0},
      {"拡大再生=9\n", 3, 5, 1, 1, 0},
      {"拡大再生=2\n", 1, 5, 1, 1, 0},
      {"拡大再生=0\n", 1, 5, 1, 1, 0},
      {"拡大再生=65540\n", 2, 5, 1, 1, 0},
      {"巻き戻しフレーム数=0\n", 3, 5, 1, 1, 0},
      {"巻き戻しフレーム数=256\n", 3, 0, 1, 1, 0},  // low 8 bits
      {"巻き戻しフレーム数=30\n", 3, 30, 1, 1, 0},
      {"早送りフレーム数=255\n", 3, 5, -1, 1, 0},
      {"早送りフレーム数=0\n", 3, 5, 1, 1, 0},
      {"PCM音源=0\n", 3, 5, 1, 0, 0},
      {"PCM音源=2\n", 3, 5, 1, 1, 0},
      {"ディスプレイモード=1\n", 3, 5, 1, 1, 1},
      {"ディスプレイモード=65537\n", 3, 5, 1, 1, 1},
      {"ディスプレイモード=2\n", 3, 5, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    playerOptions.zoom = 3;
    Read(Sjis(c.line));
    EXPECT_EQ(playerOptions.zoom, c.zoom);
    EXPECT_EQ(playerOptions.rewindStep, c.rewindStep);
    EXPECT_EQ(playerOptions.forwardStep, c.forwardStep);
    EXPECT_EQ(playerOptions.pcmEnabled, c.pcmEnabled);
    EXPECT_EQ(playerOptions.displayMode, c.displayMode);
  }
}

TEST_F(SettingsTest, TheLastAcceptedValueStays) {
  Read(Sjis("縮小=40\n縮小=28\n縮小=0\n"));
  EXPECT_EQ(keys.zoomOut, 40);
}

TEST_F(SettingsTest, LineEndsAndTheEndOfTheFile) {
  Read(Sjis("拡大=58\r\n縮小=40"));  // DOS line end; no line feed after the last line
  EXPECT_EQ(keys.zoomIn, 58);
  EXPECT_EQ(keys.zoomOut, 40);

  keys = KeyMap{};
  Read(Sjis("拡大=58\n") + "\x1A" + Sjis("縮小=40\n"));  // Ctrl-Z ends a DOS text file
  EXPECT_EQ(keys.zoomIn, 58);
  EXPECT_EQ(keys.zoomOut, 0x3D);
}

TEST_F(SettingsTest, LinesLongerThan255BytesAreReadInPieces) {
  // The comment's last bytes start a piece of their own, which is a setting.
  Read(";" + std::string(254, 'x') + Sjis("拡大=58\n"));
  EXPECT_EQ(keys.zoomIn, 58);
  keys = KeyMap{};
  Read(";" + std::string(253, 'x') + Sjis("拡大=58\n"));
  EXPECT_EQ(keys.zoomIn, 0x3A);
}

TEST_F(SettingsTest, AMissingFileChangesNothing) {
  PlayerOptions before = playerOptions;
  EXPECT_EQ(ReadSettings((dir / "NONE.INI").c_str(), keys), 255);
  EXPECT_EQ(keys.zoomIn, 0x3A);
  EXPECT_EQ(playerOptions.zoom, before.zoom);
  // A directory (or a FIFO, a device) is not a settings file: ignored, with a warning.
  EXPECT_EQ(ReadSettings(dir.path().c_str(), keys), 255);
}

TEST_F(SettingsTest, ArbitraryBytesAreReadWithoutHarm) {
  // Long lines, stray carriage returns, NULs and names cut in half: every
  // piece stays within the line buffer, and no key becomes ESC or RETURN.
  std::mt19937 random(5);
  const std::string pieces[] = {"=", ";", "\n", "\r", " ", std::string(1, '\0'), "9", Sjis("拡大"), Sjis("一時停止")};
  for (int round = 0; round < 20; ++round) {
    std::string text;
    while (text.size() < 2000) {
      if (random() % 3 == 0) text += static_cast<char>(random());
      else text += pieces[random() % std::size(pieces)];
    }
    keys = KeyMap{};
    EXPECT_EQ(Read(text), 0);
    for (int s = 0; s < KeyMap::kSlotCount; ++s) {
      EXPECT_NE(keys.Slot(s), 0);
      EXPECT_NE(keys.Slot(s), 28);
    }
  }
}

TEST(SettingsLine, NameValueAndCharacterClasses) {
  EXPECT_EQ(ClassifySettingChar('\t'), kSettingSkip);
  EXPECT_EQ(ClassifySettingChar(' '), kSettingSkip);
  EXPECT_EQ(ClassifySettingChar(';'), kSettingEnd);
  EXPECT_EQ(ClassifySettingChar(0x8A), 0x8A);
  EXPECT_EQ(SettingNameMatches(" Bit Blt =1", "BitBlt"), 0);
  EXPECT_EQ(SettingNameMatches("BitBl=1", "BitBlt"), 255);
  EXPECT_EQ(SettingNameMatches("BitBlt", "BitBlt"), 255);
  char value[kSettingsLineBytes];
  EXPECT_STREQ(SettingValueText("a = 1 5 =2\n", value), "15=2");
  EXPECT_STREQ(SettingValueText("a =\n", value), "");
  EXPECT_EQ(SettingValueText("a = 1;", value), nullptr);
  EXPECT_EQ(SettingValueText("a 1", value), nullptr);
}

TEST(ParseNumber, ReadsDecimalWithSignAndKeepsTheLow16Bits) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"15", 15},      {"  42x", 42}, {"\t+7", 7},         {"-1", 0xFFFF}, {"", 0},
      {"x5", 0},       {"65537", 1},  {"99999999999", 0xE7FF}, {"- 5", 0}, {"0x43", 0},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseNumber(text), want) << text;
}

}  // namespace
}  // namespace kinema
