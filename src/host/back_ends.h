// The hosts of build/kinema: sibling back ends, one row each in one table,
// chosen by the video output the host settings name (KINEMA_VIDEO), as SDL
// chooses a video driver from its bootstrap list. Every back end is the same
// kind of host to the program that runs the player: a machine::Host with the
// host parts, the films' titles and the endings it watches.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "host/host_parts.h"
#include "host/host_settings.h"
#include "machine/machine.h"

namespace kinema::host {

class PlayerHost : public machine::Host {
 public:
  // The strings the host gave the player (its arguments, paths): where the
  // player prints them, their bytes pass unchanged (see ConsoleOutput).
  virtual void SetHostStrings(std::vector<std::string> strings) = 0;
  // Film `index` (0 for the first) of several begins, under `title`: its
  // captures and its sound start as when it plays alone (its own WAV).
  virtual void StartFilm(size_t index, const std::string& title) = 0;
  // 1 or -1 after the person led the film out to the next or the previous
  // one, else 0.
  virtual int filmStep() const = 0;
  // Looks for an ending that came and leads the program out for it.
  virtual void CheckEndings(machine::Machine& machine) = 0;
  // Lets the queued sound play out (not after an ending) and writes what is
  // still pending. An error it returns has been said.
  virtual Status Finish() = 0;
  virtual const HostParts& parts() const = 0;
  virtual HostParts& parts() = 0;
};

struct BackEnd {
  VideoOutput video;  // the output it serves (KINEMA_VIDEO)
  // Makes the host, ready to run the player; the window's first title is
  // `title`. An error says why it cannot be had (a usage error).
  Result<std::unique_ptr<PlayerHost>> (*open)(const HostSettings& settings, const std::string& title);
};

// The row that serves `video`.
const BackEnd& BackEndFor(VideoOutput video);

}  // namespace kinema::host
