// knapsack-rs-merge DEST SOURCE...: merges IOHprofiler data sets written by
// knapsack-rs-trace --ioh (one folder per array task, say) into DEST, in one
// canonical order, each run once. No SOURCE or an unknown option is status
// 2, a refusal or a failure status 1, each one line on stderr.
#include <string>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "cli/ToolMain.h"
#include "ioh/IohMerge.h"

namespace {

constexpr const char* kProgramName = "knapsack-rs-merge";
constexpr const char* kUsage =
    "usage : knapsack-rs-merge DESTINATION SOURCE...";

int run(int argc, char* argv[]) {
  if (printedHelp(argc, argv, kUsage)) return 0;
  std::vector<std::string> paths;
  bool options = true;  // "--" ends them, for a folder named like one
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      throw usageError("option inconnue : " + ::quoted(argument), kUsage);
    } else if (argument.empty()) {
      throw usageError("un nom de dossier vide", kUsage);
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() < 2) {
    throw usageError(
        argumentCountReason("au moins 2", static_cast<int>(paths.size())),
        kUsage);
  }
  IohMerge(paths.front(), {paths.begin() + 1, paths.end()}).merge();
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  return runTool(kProgramName, [&] { return run(argc, argv); });
}
