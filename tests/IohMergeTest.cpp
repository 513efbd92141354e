#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Knapsack.h"
#include "ioh/IohDataSet.h"
#include "ioh/IohMerge.h"
#include "run/Run.h"
#include "trace/RunTrace.h"

namespace {

struct RunId {
  std::uint32_t functionId;
  std::uint32_t instanceId;
  std::uint32_t seed;
};

// Every file under `folder` but the lock, by relative path.
std::map<std::string, std::string> filesOf(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() ||
        entry.path().filename() == IohDataSet::kLockName) {
      continue;
    }
    std::ostringstream bytes;
    bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    files[std::filesystem::relative(entry.path(), folder).string()] =
        bytes.str();
  }
  return files;
}

// However the runs are cut into folders (one per task, or a few tasks each)
// and in whatever order the folders come, the merge writes the bytes that
// one process appending the runs in the canonical order writes: function
// ids, instance ids and seeds in numeric order (12 after 2, 20 after 3),
// seed 0 taken as seed 1.
TEST(IohMergeTest, SameBytesWhateverTheCutAndOrder) {
  Knapsack knapsack({6, 11, 5, 2}, {15, 6, 1, 7}, 10);
  const std::string base =
      testing::TempDir() + "ioh-merge-" + std::to_string(getpid()) + "-order/";
  std::filesystem::remove_all(base);
  std::vector<RunId> runs;
  for (const std::uint32_t function : {2u, 12u}) {
    for (const std::uint32_t instance : {0u, 3u, 20u}) {
      for (const std::uint32_t seed : {1u, 5u, 30u}) {
        runs.push_back({function, instance, seed});
      }
    }
  }
  const auto append = [&knapsack](const std::string& folder, const RunId& run) {
    IohDataSet(folder, run.functionId, "f" + std::to_string(run.functionId),
               knapsack, 10, run.instanceId, run.seed)
        .append(runTrace(knapsack, 10, run.seed));
  };
  for (const RunId& run : runs) append(base + "one", run);
  const std::map<std::string, std::string> expected = filesOf(base + "one");
  ASSERT_EQ(expected.size(), 4u);
  std::mt19937 random(7);
  for (const std::size_t tasks : {1u, 2u, 5u, 18u}) {
    SCOPED_TRACE("tasks: " + std::to_string(tasks));
    std::vector<RunId> shuffled = runs;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const std::string cut = base + "cut-" + std::to_string(tasks) + "/";
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < shuffled.size(); ++i) {
      RunId run = shuffled[i];
      if (run.seed == 1 && tasks % 2 == 0) run.seed = 0;
      const std::string folder = cut + "task-" + std::to_string(i % tasks);
      append(folder, run);
      if (i < tasks) sources.push_back(folder);
    }
    std::shuffle(sources.begin(), sources.end(), random);
    IohMerge(cut + "merged", sources).merge();
    EXPECT_EQ(filesOf(cut + "merged"), expected);
    // Half the sources into a folder that holds the others' runs already.
    const std::vector<std::string> half(sources.begin(),
                                        sources.begin() + (tasks + 1) / 2);
    const std::vector<std::string> rest(sources.begin() + (tasks + 1) / 2,
                                        sources.end());
    if (!rest.empty()) IohMerge(cut + "grown", rest).merge();
    IohMerge(cut + "grown", half).merge();
    EXPECT_EQ(filesOf(cut + "grown"), expected);
  }
  std::filesystem::remove_all(base);
}

}  // namespace
