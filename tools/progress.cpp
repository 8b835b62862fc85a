/*
 * Keeps one terminal line up to date in place: Update limits how often it is redrawn, Draw
 * composes it, and Done erases it, at the latest from the destructor. Update and Done do nothing
 * when enabled_ is false, and drawn_ tells whether there is a line to erase.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace kinema::tools {

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(isatty(STDERR_FILENO) == 1 && total > 1),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

Progress::~Progress() { Done(); }

void Progress::Update(uint64_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done < total_) return;
  last_ = now;
  Draw(done);
}

void Progress::Draw(uint64_t done) {
  constexpr int kWidth = 30;
  const double fraction = total_ == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
  const int filled = static_cast<int>(fraction * kWidth);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  char eta[32] = "";
  if (done > 0 && done < total_) {
    // The average time per frame so far, times the frames left: 20 of 80 frames in 5 s leave 15 s.
    std::snprintf(eta, sizeof eta, ", %.0f s left", elapsed / static_cast<double>(done) * static_cast<double>(total_ - done));
  }
  std::fprintf(stderr, "\r%s [%s] %3d%% %llu/%llu frames%s\033[K", label_.c_str(), bar.c_str(),
               static_cast<int>(fraction * 100), static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(total_), eta);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Done() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
  // Disabled for good, so that a late Update cannot bring the erased line back.
  enabled_ = false;
}

}  // namespace kinema::tools
