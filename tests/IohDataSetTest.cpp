#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "TempFile.h"
#include "base/ToolError.h"
#include "core/Knapsack.h"
#include "ioh/IohDataSet.h"
#include "run/Run.h"
#include "trace/RunTrace.h"

namespace {

// Whichever front end calls it, a data set takes whole runs only: a trace
// stopped part-way did not spend the budget its entry would claim.
TEST(IohDataSetTest, OnlyWholeRunsAreAppended) {
  TempFile file("4 6 11 5 2 15 6 1 7 10\n");
  Knapsack knapsack(file.path());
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

}  // namespace
