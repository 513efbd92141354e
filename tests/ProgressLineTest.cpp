#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "cli/ProgressLine.h"

namespace {

ScanProgress progress(std::uint64_t done, std::uint64_t total,
                      double best = 17) {
  return {done, total, {best, 0}};
}

TEST(ProgressLineTest, ShowsOnlyRunsExpectedToBeLong) {
  struct Case {
    ScanProgress progress;
    double elapsed;
    bool shown;
    std::optional<std::string> text;
  };
  const Case kCases[] = {
      // Too young to judge.
      {progress(1, 1000), 0.4, false, std::nullopt},
      // Expected to last 2 s in all: not worth showing.
      {progress(500, 1000), 1.0, false, std::nullopt},
      // ... unless already shown: then it stays up to date.
      {progress(500, 1000), 1.0, true,
       "500/1000 (50.0 %), 500/s, reste 1 s, meilleur 17"},
      {progress(100, 1000), 1.0, false,
       "100/1000 (10.0 %), 100/s, reste 9 s, meilleur 17"},
      // No block finished yet: the rate is not known.
      {progress(0, 4294967295U), 0.6, false, "0/4294967295 (0.0 %)"},
      {progress(3000000, 4294967295U, -1.5e6), 2.0, false,
       "3000000/4294967295 (0.1 %), 1.5e+06/s, reste 47 min 42 s, "
       "meilleur -1.5e+06"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ProgressLine::text(c.progress, c.elapsed, c.shown), c.text)
        << c.progress.drawsDone << " after " << c.elapsed << " s, shown "
        << c.shown;
  }
}

TEST(ProgressLineTest, DurationsInTheLargestUsefulUnits) {
  const std::pair<double, const char*> kCases[] = {{0, "0 s"},
                                                   {0.2, "1 s"},
                                                   {59, "59 s"},
                                                   {59.5, "1 min 00 s"},
                                                   {3599, "59 min 59 s"},
                                                   {3600, "1 h 00 min"},
                                                   {200000, "55 h 33 min"}};
  for (const auto& [seconds, text] : kCases) {
    EXPECT_EQ(ProgressLine::duration(seconds), text) << seconds;
  }
}

std::string readAll(int fd) {
  std::string bytes;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

TEST(ProgressLineTest, DrawsInPlaceOnATerminalAndErasesItself) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 19;
  size.ws_row = 24;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  {
    ProgressLine line(slave,
                      ProgressLine::Clock::now() - std::chrono::seconds(1));
    ASSERT_TRUE(line.enabled());
    line.update(progress(100, 1000));
    // Now expected to last under 2 s in all, but already on the screen.
    line.update(progress(600, 1000));
    line.erase();
    line.erase();  // nothing left to erase
  }
  close(slave);
  fcntl(master, F_SETFL, O_NONBLOCK);
  // Cut to the terminal's width less three columns, so that neither the
  // line nor the "^C" echoed after it ever wraps.
  EXPECT_EQ(readAll(master),
            "\r100/1000 (10.0 %\x1b[K\r600/1000 (60.0 %\x1b[K\r\x1b[K");
  close(master);

  // A terminal that does not say its width (0 columns) is taken as 80
  // wide: a long line is cut to 77 columns all the same.
  size.ws_col = 0;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  {
    ProgressLine line(slave,
                      ProgressLine::Clock::now() - std::chrono::seconds(1));
    line.update(progress(1000000000000000000U, 18446744073709551615U));
  }
  close(slave);
  fcntl(master, F_SETFL, O_NONBLOCK);
  const std::string shown = readAll(master);
  ASSERT_GT(shown.size(), 8U);
  EXPECT_EQ(shown.substr(1, shown.size() - 8).size(), 77U) << shown;
  close(master);

  // Not a terminal: nothing is written, whatever is asked.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    ProgressLine line(pipeEnds[1],
                      ProgressLine::Clock::now() - std::chrono::seconds(10));
    EXPECT_FALSE(line.enabled());
    line.update(progress(100, 1000));
  }
  close(pipeEnds[1]);
  EXPECT_EQ(readAll(pipeEnds[0]), "");
  close(pipeEnds[0]);
}

}  // namespace
