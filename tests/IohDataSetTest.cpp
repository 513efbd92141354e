#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/ToolError.h"
#include "core/Knapsack.h"
#include "ioh/IohDataSet.h"
#include "run/Run.h"
#include "trace/RunTrace.h"

namespace {

// Whichever front end calls it, a data set takes whole runs only: a trace
// stopped part-way did not spend the budget its entry would claim.
TEST(IohDataSetTest, OnlyWholeRunsAreAppended) {
  Knapsack knapsack({6, 11, 5, 2}, {15, 6, 1, 7}, 10);
  const std::string directory =
      testing::TempDir() + "ioh-" + std::to_string(getpid()) + "-whole-runs";
  std::filesystem::remove_all(directory);
  const IohDataSet dataSet(directory, 1, "four", knapsack, 1000, 1, 1);
  dataSet.check();
  std::atomic<bool> stop{true};
  FastSearchOptions options;
  options.stop = &stop;
  RunTrace stopped;
  try {
    runTrace(knapsack, 1000, 1, options);
    FAIL() << "the trace did not stop";
  } catch (TraceInterrupted& interrupted) {
    stopped = std::move(interrupted.done);
  }
  EXPECT_THROW(dataSet.append(stopped), ToolError);
  EXPECT_FALSE(std::filesystem::exists(directory));
  // Another budget is another data set's.
  EXPECT_THROW(dataSet.append(runTrace(knapsack, 999, 1)), ToolError);
  dataSet.append(runTrace(knapsack, 1000, 1));
  // The run is there now: the same run again is refused.
  EXPECT_THROW(dataSet.check(), ToolError);
  EXPECT_THROW(IohDataSet(directory, 1, "four", knapsack, 999, 1, 2).check(),
               ToolError);
  std::filesystem::remove_all(directory);
}

// A folder that cannot hold the data set is the file system's failure, a run
// of another budget the data set's own refusal.
TEST(IohDataSetTest, ErrorsNameWhatFailed) {
  Knapsack knapsack({6, 11, 5, 2}, {15, 6, 1, 7}, 10);
  const std::string file =
      testing::TempDir() + "ioh-" + std::to_string(getpid()) + "-a-file";
  std::ofstream(file) << "not a folder\n";
  const std::string directory =
      testing::TempDir() + "ioh-" + std::to_string(getpid()) + "-kinds";
  std::filesystem::remove_all(directory);
  const IohDataSet dataSet(directory, 1, "four", knapsack, 1000, 1, 1);
  dataSet.append(runTrace(knapsack, 1000, 1));
  const auto kindOf = [](auto call) {
    try {
      call();
    } catch (const ToolError& e) {
      return e.kind;
    }
    return ToolError::Kind::kUsage;
  };
  EXPECT_EQ(kindOf([&] {
              IohDataSet(file, 1, "four", knapsack, 1000, 1, 1)
                  .append(runTrace(knapsack, 1000, 1));
            }),
            ToolError::Kind::kOutputUnwritable);
  EXPECT_EQ(kindOf([&] { dataSet.append(runTrace(knapsack, 999, 1)); }),
            ToolError::Kind::kDataSetRefused);
  std::filesystem::remove_all(directory);
  std::filesystem::remove(file);
}

}  // namespace
