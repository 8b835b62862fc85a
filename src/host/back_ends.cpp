/*
 * Turns a video output into the function that makes its host, through a table indexed by the
 * enum's value; the makers share one signature, so the caller needs no case of its own.
 */
#include "host/back_ends.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "host/headless_host.h"
#include "host/window_host.h"

namespace kinema::host {

namespace {

Result<std::unique_ptr<PlayerHost>> OpenWindow(const HostSettings& settings, const std::string& title) {
  auto window = std::make_unique<WindowHost>(settings, title);
  // On an error this returns, and the unique_ptr destroys the window.
  KINEMA_TRY(window->Open());
  return std::unique_ptr<PlayerHost>(std::move(window));
}

Result<std::unique_ptr<PlayerHost>> OpenHeadless(const HostSettings& settings, const std::string&) {
  return std::unique_ptr<PlayerHost>(std::make_unique<HeadlessHost>(settings));
}

// One row for each video output, in the order of VideoOutput.
constexpr BackEnd kBackEnds[] = {
    {VideoOutput::Window, OpenWindow},
    {VideoOutput::None, OpenHeadless},
};
// BackEndFor indexes without a search or a check, so a row out of order, or a count that does not
// end at None, stops the build.
static_assert([] {
  for (size_t i = 0; i < std::size(kBackEnds); ++i) {
    if (kBackEnds[i].video != static_cast<VideoOutput>(i)) return false;
  }
  return std::size(kBackEnds) == static_cast<size_t>(VideoOutput::None) + 1;
}());

}  // namespace

const BackEnd& BackEndFor(VideoOutput video) { return kBackEnds[static_cast<size_t>(video)]; }

}  // namespace kinema::host
