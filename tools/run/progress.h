// A progress line on standard error, drawn only when standard error is a
// terminal and at most ten times a second. Each update rewrites the line in
// place and fits the terminal's width as it is at that moment (read again at
// every update, so that a resized window is followed): the bar grows shorter,
// then the fields of least use are left out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kinema::tools {

class Progress {
 public:
  Progress(std::string label, uint64_t total);
  ~Progress();
  void Update(uint64_t done);
  void Done();
  uint64_t total() const { return total_; }

  // The line for `done` of `total` frames in at most `columns - 1`
  // characters (the last column is left free, so that no terminal wraps).
  static std::string Line(const std::string& label, uint64_t done, uint64_t total, double secondsLeft, int columns);

 private:
  void Draw(uint64_t done);
  std::string label_;
  uint64_t total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace kinema::tools
