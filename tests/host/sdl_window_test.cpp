// Where the window puts the picture: whole multiples of 640 x 480, centred,
// else shrunk to 4:3.
#include <gtest/gtest.h>

#include <tuple>

#include "host/sdl_window.h"

namespace kinema::host {
namespace {

TEST(WindowLayout, WholeMultiplesOf640By480CentredElseShrunkTo4By3) {
  struct Case {
    int w, h;
    SDL_Rect place;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},      {1280, 960, {0, 0, 1280, 960}},     {1920, 1080, {320, 60, 1280, 960}},
      {1279, 1000, {319, 260, 640, 480}},   {2000, 1500, {40, 30, 1920, 1440}}, {320, 240, {0, 0, 320, 240}},
      {600, 600, {0, 75, 600, 450}},     {500, 200, {117, 0, 266, 200}},
  };
  for (const Case& c : cases) {
    SDL_Rect r = PictureRect(c.w, c.h);
    EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::tie(c.place.x, c.place.y, c.place.w, c.place.h)) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace kinema::host
