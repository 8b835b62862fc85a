// The largest view of a film on the player's screens: the 640 x 480 mode,
// the picture widened by 1.25 to its true shape where the widened picture
// fits the screen's width, and the largest zoom at which it fits the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinema::film {

// The width of a picture `width` pixels wide as the aspect correction shows
// it (the last pixel of every four twice): width + width / 4.
uint32_t WidenedWidth(uint32_t width);
// True when the widened picture fits the widest screen (640 pixels): a
// picture up to 512 pixels wide.
bool CanWiden(uint32_t width);

struct View {
  bool widened = false;
  uint16_t zoom = 1;  // 1, 2 or 3
};

// The view that shows a picture of `width` x `height` largest on the 640 x
// 480 screen: widened where it can be, at the largest zoom that fits (1 when
// even zoom 1 does not: the player refuses such a picture).
View BestView(uint32_t width, uint32_t height);

// The player's options for that view: "/M1", "/A" or "/A-", "/X1", "/X4" or "/X9".
std::vector<std::string> OptionsOf(const View& view);

// Why a picture `width` pixels wide cannot be widened, as the tools say it:
// "a picture 520 pixels wide is 650 wide widened by 1.25, beyond the
// 640-pixel screen: the player refuses it with /A"; "" when it can be.
std::string WideningNote(uint32_t width);

}  // namespace kinema::film
