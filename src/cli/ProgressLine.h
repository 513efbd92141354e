// The line a long search shows on a terminal while it runs: evaluations done
// and asked for, percent, rate, time left and the best fitness so far,
// redrawn in place and erased at the end, so that only the result remains.
// It appears only once the run has lasted a little and is expected to last
// more than a couple of seconds in all; short runs never show it.
#pragma once

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/ParallelScan.h"

class ProgressLine {
 public:
  static constexpr double kFirstShowSeconds = 0.5;
  static constexpr double kWorthShowingSeconds = 2.0;
  // Columns left free at the end of the line: the "^C" echoed by Ctrl-C
  // and the cursor after it.
  static constexpr std::size_t kEchoRoom = 3;

  using Clock = std::chrono::steady_clock;

  // Draws on file descriptor `fd`, which must be a terminal for anything to
  // be shown, for a run that started at `start`.
  explicit ProgressLine(int fd, Clock::time_point start = Clock::now())
      : fd_(fd), enabled_(isatty(fd) == 1), start_(start) {}
  ~ProgressLine() { erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return enabled_; }

  // Draws the line for this point of the run, when there is one to show.
  void update(const ScanProgress& progress) {
    if (!enabled_) return;
    const std::chrono::duration<double> elapsed = Clock::now() - start_;
    std::optional<std::string> line = text(progress, elapsed.count(), shown_);
    if (!line) return;
    // The cursor must stay on the line's row, for the line to be redrawn
    // and erased in place: a line that wrapped would leave its first row
    // behind, and so would the "^C" the terminal echoes at the cursor if the
    // line reached the last columns. Hence kEchoRoom columns spare, on a
    // terminal of the usual 80 columns when it does not say its width.
    winsize size{};
    const std::size_t columns =
        ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                              : 80;
    const std::size_t room = columns > kEchoRoom ? columns - kEchoRoom : 0;
    if (line->size() > room) line->resize(room);
    // Back to the start of the line, the text, then clear what a longer
    // previous text left.
    write("\r" + *line + "\x1b[K");
    shown_ = true;
  }

  void erase() {
    if (shown_) write("\r\x1b[K");
    shown_ = false;
  }

  // The text for a run at this point, or nothing while the run is young or
  // expected to be short. A line already shown is kept up to date whatever
  // the projection says now, rather than left as it was until erased. Plain
  // ASCII, so a byte is a column.
  static std::optional<std::string> text(const ScanProgress& progress,
                                         double elapsedSeconds,
                                         bool shown = false) {
    const double done = static_cast<double>(progress.drawsDone);
    const double total = static_cast<double>(progress.drawCount);
    if (!shown &&
        (elapsedSeconds < kFirstShowSeconds ||
         (done > 0 && elapsedSeconds * total / done <= kWorthShowingSeconds))) {
      return std::nullopt;
    }
    char line[160];
    int length =
        std::snprintf(line, sizeof line, "%" PRIu64 "/%" PRIu64 " (%.1f %%)",
                      progress.drawsDone, progress.drawCount,
                      100.0 * done / (total > 0 ? total : 1));
    if (done > 0) {
      const double rate = done / elapsedSeconds;
      std::snprintf(line + length, sizeof line - length,
                    ", %.3g/s, reste %s, meilleur %g", rate,
                    duration((total - done) / rate).c_str(),
                    progress.best.fitness);
    }
    return std::string(line);
  }

  // "42 s", "3 min 05 s", "2 h 07 min".
  static std::string duration(double seconds) {
    const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
    char text[48];
    if (whole < 60) {
      std::snprintf(text, sizeof text, "%" PRIu64 " s", whole);
    } else if (whole < 3600) {
      std::snprintf(text, sizeof text, "%" PRIu64 " min %02" PRIu64 " s",
                    whole / 60, whole % 60);
    } else {
      std::snprintf(text, sizeof text, "%" PRIu64 " h %02" PRIu64 " min",
                    whole / 3600, whole / 60 % 60);
    }
    return text;
  }

 private:
  void write(const std::string& bytes) const {
    // A terminal that cannot be written to only loses the display.
    [[maybe_unused]] const ssize_t written =
        ::write(fd_, bytes.data(), bytes.size());
  }

  int fd_;
  bool enabled_;
  Clock::time_point start_;
  bool shown_ = false;
};
