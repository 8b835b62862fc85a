#include "run/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace kinema::tools {

namespace {

constexpr int kLongestBar = 30, kShortestBar = 10;

// The width of the terminal on standard error now; COLUMNS, or 80, when it
// does not say.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0) {
    return std::atoi(columns);
  }
  return 80;
}

// The whole job's line, while one stands; its drawing and what is said
// while it stands go one at a time.
Progress* wholeJob = nullptr;
std::mutex& WholeJobMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: threads may say something as the program ends
  return *mutex;
}

}  // namespace

std::string Progress::Line(const std::string& label, uint64_t done, uint64_t total, double secondsLeft, int columns,
                           const std::string& unit) {
  const double fraction = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  char text[96];
  std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(fraction * 100));
  const std::string percent = text;
  std::snprintf(text, sizeof text, " %llu/%llu %s", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total), unit.c_str());
  const std::string count = text;
  std::string left;
  if (secondsLeft >= 0) {
    std::snprintf(text, sizeof text, ", %.0f s left", secondsLeft);
    left = text;
  }
  const int room = std::max(columns - 1, 0);
  // The fields in the order they are given up: the time left, the count,
  // the label; the bar shrinks before any of them goes.
  const std::vector<std::string> heads = {label + " ", label + " ", label + " ", ""};
  const std::vector<std::string> tails = {" " + percent + count + left, " " + percent + count, " " + percent,
                                          " " + percent};
  for (size_t i = 0; i < heads.size(); ++i) {
    const int fixed = static_cast<int>(heads[i].size() + tails[i].size()) + 2;  // and the brackets
    const int bar = std::min(kLongestBar, room - fixed);
    if (bar < kShortestBar) continue;
    const int filled = static_cast<int>(fraction * bar);
    return heads[i] + "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(bar - filled), '.') + "]" + tails[i];
  }
  const std::string bare = percent.substr(percent.find_first_not_of(' '));
  return bare.substr(0, static_cast<size_t>(room));
}

Progress::Progress(std::string label, uint64_t total, std::string unit, Scope scope)
    : label_(std::move(label)),
      total_(total),
      unit_(std::move(unit)),
      wholeJob_(scope == Scope::kWholeJob),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {
  std::lock_guard lock(WholeJobMutex());
  // A job of one film keeps the film's own line.
  enabled_ = isatty(STDERR_FILENO) == 1 && total > 1 && wholeJob == nullptr;
  if (wholeJob_ && enabled_) wholeJob = this;
}

Progress::~Progress() {
  Done();
  std::lock_guard lock(WholeJobMutex());
  if (wholeJob == this) wholeJob = nullptr;
}

void Progress::Update(uint64_t done) {
  if (!enabled_) return;
  std::unique_lock lock(WholeJobMutex(), std::defer_lock);
  if (wholeJob_) lock.lock();
  done_ = done;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done < total_) return;
  last_ = now;
  Draw(done);
}

void Progress::Say(const std::string& text) {
  std::lock_guard lock(WholeJobMutex());
  Progress* line = wholeJob;
  const bool redraw = line != nullptr && line->drawn_;
  if (redraw) line->Clear();
  std::fputs(text.c_str(), stderr);
  if (redraw) line->Draw(line->done_);
}

void Progress::Draw(uint64_t done) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double left = done > 0 && done < total_
                          ? elapsed / static_cast<double>(done) * static_cast<double>(total_ - done)
                          : -1;
  // Back to the line's start, the line, and the rest of the old one cleared.
  // (Appended piece by piece: GCC 12 at -O3 takes "literal" + string for an
  // overlapping copy.)
  std::string line = "\r";
  line += Line(label_, done, total_, left, TerminalColumns(), unit_);
  line += "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Clear() {
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

void Progress::Done() {
  std::unique_lock lock(WholeJobMutex(), std::defer_lock);
  if (wholeJob_) lock.lock();
  if (!enabled_ || !drawn_) return;
  Clear();
  enabled_ = false;
}

}  // namespace kinema::tools
