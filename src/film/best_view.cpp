/*
 * Chooses how large a film can be shown and words that choice for the player and the tools.
 * BestView settles the widening first and then seeks a zoom for the resulting width, so widening
 * wins over a larger zoom.
 */
#include "film/best_view.h"

#include "film/limits.h"

namespace kinema::film {

uint32_t WidenedWidth(uint32_t width) { return width + width / 4; }

bool CanWiden(uint32_t width) { return WidenedWidth(width) <= static_cast<uint32_t>(kLargestScreenWidth); }

View BestView(uint32_t width, uint32_t height) {
  View view;
  view.widened = CanWiden(width);
  const uint64_t shown = view.widened ? WidenedWidth(width) : width;
  // A picture 320 wide is 400 widened, and 800 at zoom 2 passes 640, so it stays at zoom 1.
  for (uint16_t zoom = 3; zoom >= 2; --zoom) {
    if (shown * zoom <= static_cast<uint64_t>(kLargestScreenWidth) &&
        uint64_t{height} * zoom <= static_cast<uint64_t>(kLargestScreenHeight)) {
      view.zoom = zoom;
      break;
    }
  }
  return view;
}

std::vector<std::string> OptionsOf(const View& view) {
  static const char* const kZoomOptions[] = {"/X1", "/X4", "/X9"};
  return {"/M1", view.widened ? "/A" : "/A-", kZoomOptions[view.zoom >= 1 && view.zoom <= 3 ? view.zoom - 1 : 0]};
}

std::string WideningNote(uint32_t width) {
  if (CanWiden(width)) return "";
  return "a picture " + std::to_string(width) + " pixels wide is " + std::to_string(WidenedWidth(width)) +
         " wide widened by 1.25, beyond the " + std::to_string(kLargestScreenWidth) +
         "-pixel screen: the player refuses it with /A";
}

}  // namespace kinema::film
