// A progress line on standard error, drawn only when standard error is a
// terminal and at most ten times a second. Each update rewrites the line in
// place and fits the terminal's width as it is at that moment (read again at
// every update, so that a resized window is followed): the bar grows shorter,
// then the fields of least use are left out.
//
// A job of many films has one line for the whole job, counting films: while
// it stands, the films' own lines draw nothing, and what the run says goes
// above it (Say).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kinema::tools {

class Progress {
 public:
  enum class Scope { kOneFilm, kWholeJob };
  Progress(std::string label, uint64_t total, std::string unit = "frames", Scope scope = Scope::kOneFilm);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Update(uint64_t done);
  void Done();
  uint64_t total() const { return total_; }

  // The line for `done` of `total` frames (or `unit`) in at most
  // `columns - 1` characters (the last column is left free, so that no
  // terminal wraps).
  static std::string Line(const std::string& label, uint64_t done, uint64_t total, double secondsLeft, int columns,
                          const std::string& unit = "frames");

  // `text` on standard error; above the whole job's line, where one is drawn.
  static void Say(const std::string& text);

 private:
  void Draw(uint64_t done);
  void Clear();
  std::string label_;
  uint64_t total_;
  std::string unit_;
  bool wholeJob_;
  bool enabled_;
  uint64_t done_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace kinema::tools
