// A data set in the classic IOHprofiler format, as IOHanalyzer reads it: per
// function, in directory DIR,
//   IOHprofiler_f<id>_<name>.info    three lines: the header, "%", then the
//                                    data file's path and one entry per run,
//                                    ", <instance>:<evaluations>|<best>";
//   data_f<id>/IOHprofiler_f<id>_DIM<n>.dat
//                                    one block per run, in the same order: a
//                                    line of column names, then one line per
//                                    improvement.
// append() adds one run to both files. It refuses (ToolError, nothing
// changed) a run that the files cannot hold: another n, another algorithm,
// another name for the same function id, or files not of this format. Runs
// appending to the same directory at once take turns through a lock, and
// each file is replaced whole by rename(), so that a reader or an
// interrupted run never sees half of one.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/PrintableText.h"
#include "cli/SystemReason.h"
#include "cli/ToolError.h"
#include "trace/ExactNumber.h"
#include "trace/TraceRow.h"

// Letters, digits, '-' and '_' are safe in a function name: it becomes part
// of file names and of the meta-data.
inline bool isSafeNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
}

inline bool isSafeFunctionName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), isSafeNameByte);
}

// The function name a file name gives: its base name without the last
// extension, every unsafe byte made '_' ("instance" when nothing is left).
inline std::string iohFunctionName(const std::string& file) {
  std::string name = std::filesystem::path(file).stem().string();
  for (char& c : name) {
    if (!isSafeNameByte(c)) c = '_';
  }
  return name.empty() ? "instance" : name;
}

class IohDataSet {
 public:
  static constexpr const char* kSuite = "knapsack-rs";
  static constexpr const char* kAlgorithm = "random-search";
  static constexpr const char* kColumns =
      "\"function evaluation\" \"current f(x)\" \"best-so-far f(x)\" "
      "\"current af(x)+b\" \"best af(x)+b\"";
  // Held, never removed (removing it would let two runs lock two files).
  static constexpr const char* kLockName = ".knapsack-rs-trace.lock";

  // REQUIRES: isSafeFunctionName(functionName).
  IohDataSet(std::string directory, std::uint32_t functionId,
             std::string functionName, std::uint32_t dimension)
      : directory_(std::move(directory)),
        functionId_(functionId),
        functionName_(std::move(functionName)),
        dimension_(dimension) {}

  std::string infoName() const {
    return "IOHprofiler_f" + std::to_string(functionId_) + "_" + functionName_ +
           ".info";
  }

  // The data file's path relative to the directory.
  std::string dataName() const {
    return "data_f" + std::to_string(functionId_) + "/IOHprofiler_f" +
           std::to_string(functionId_) + "_DIM" + std::to_string(dimension_) +
           ".dat";
  }

  std::string header() const {
    return std::string("suite = '") + kSuite +
           "', funcId = " + std::to_string(functionId_) +
           ", DIM = " + std::to_string(dimension_) + ", algId = '" +
           kAlgorithm + "', maximization = T";
  }

  // Throws the ToolError that append() would throw for files as they are
  // now, so that a run that could not be kept is refused before it starts.
  void check() const {
    std::error_code error;
    if (std::filesystem::exists(directory_, error) &&
        !std::filesystem::is_directory(directory_, error)) {
      throw ToolError(printable(directory_, false) +
                      ": ce n'est pas un dossier");
    }
    const std::optional<std::string> info = readFile(path(infoName()));
    const std::size_t runs = info ? runsListed(*info) : 0;
    checkOtherNames();
    const std::optional<std::string> data = readFile(path(dataName()));
    if (data) keptBlocks(*data, runs);
  }

  // Appends a run of this instance id and budget whose improvements are
  // `rows` (in order, never empty).
  void append(std::uint32_t instanceId, std::uint32_t evaluations,
              const std::vector<TraceRow>& rows) const {
    makeDirectory(directory_);
    makeDirectory(path("data_f" + std::to_string(functionId_)));
    const Lock lock(path(kLockName));
    const std::optional<std::string> info = readFile(path(infoName()));
    const std::size_t runs = info ? runsListed(*info) : 0;
    checkOtherNames();
    const std::optional<std::string> data = readFile(path(dataName()));
    std::string newData = data ? keptBlocks(*data, runs) : "";
    newData += kColumns;
    newData += '\n';
    for (const TraceRow& row : rows) {
      // The current and best-so-far values: each row is an improvement.
      const std::string f = ' ' + exactNumber(row.fitness);
      newData += std::to_string(row.evaluation);
      for (int column = 0; column < 4; ++column) newData += f;
      newData += '\n';
    }
    std::string newInfo = info ? *info : header() + "\n%\n" + dataName() + "\n";
    newInfo.pop_back();  // the line end, put back after the new entry
    newInfo += ", " + std::to_string(instanceId) + ':' +
               std::to_string(evaluations) + '|' +
               exactNumber(rows.back().fitness) + '\n';
    // The data first: a run interrupted between the two files leaves a
    // block that the meta-data does not list, and the next append drops it.
    replaceFile(path(dataName()), newData);
    replaceFile(path(infoName()), newInfo);
  }

 private:
  // An exclusive flock() on a file of the directory, released on
  // destruction.
  class Lock {
   public:
    explicit Lock(const std::string& lockPath) {
      fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ < 0) throw systemError(lockPath, "impossible d'ouvrir", errno);
      while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
          const int reason = errno;
          ::close(fd_);
          throw systemError(lockPath, "impossible de verrouiller", reason);
        }
      }
    }
    ~Lock() { ::close(fd_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    int fd_ = -1;
  };

  std::string path(const std::string& name) const {
    return (std::filesystem::path(directory_) / name).string();
  }

  static ToolError systemError(const std::string& file, const char* what,
                               int errorNumber) {
    return ToolError(printable(file, false) + ": " + what + " : " +
                     systemReason(errorNumber));
  }

  ToolError refused(const std::string& file, const std::string& why) const {
    return ToolError(printable(file, false) + ": " + why +
                     " ; rien n'est ajouté au jeu de données");
  }

  static void makeDirectory(const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
      throw systemError(directory, "impossible de créer le dossier",
                        error.value());
    }
    if (!std::filesystem::is_directory(directory, error)) {
      throw ToolError(printable(directory, false) +
                      ": ce n'est pas un dossier");
    }
  }

  // The file's contents, or nothing when it does not exist.
  static std::optional<std::string> readFile(const std::string& file) {
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      if (errno == ENOENT) return std::nullopt;
      throw systemError(file, "impossible d'ouvrir le fichier", errno);
    }
    std::string contents((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
    if (in.bad()) throw systemError(file, "erreur de lecture", errno);
    return contents;
  }

  // Writes a new file beside the old one, then renames it over it.
  static void replaceFile(const std::string& file,
                          const std::string& contents) {
    const std::string temporary = file + ".tmp" + std::to_string(getpid());
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out << contents << std::flush;
    if (!out) {
      const int reason = errno;
      std::remove(temporary.c_str());
      throw systemError(file, "impossible d'écrire", reason);
    }
    out.close();
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
      const int reason = errno;
      std::remove(temporary.c_str());
      throw systemError(file, "impossible de remplacer", reason);
    }
  }

  // The lines of a text whose every line ends with '\n'; nothing otherwise.
  static std::optional<std::vector<std::string>> lines(
      const std::string& text) {
    if (!text.empty() && text.back() != '\n') return std::nullopt;
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      result.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }

  // The runs the meta-data lists, once it is known to describe this
  // function, n and algorithm.
  std::size_t runsListed(const std::string& info) const {
    const std::string file = path(infoName());
    const std::optional<std::vector<std::string>> line = lines(info);
    if (!line || line->size() != 3 || (*line)[1] != "%") {
      throw refused(file,
                    "pas les trois lignes de méta-données attendues (en-tête, "
                    "%, fichier de données et exécutions)");
    }
    if ((*line)[0] != header()) {
      throw refused(file, headerDifference((*line)[0]));
    }
    std::string_view entries = (*line)[2];
    if (entries.substr(0, dataName().size()) != dataName()) {
      throw refused(file,
                    "la troisième ligne ne commence pas par " + dataName());
    }
    entries.remove_prefix(dataName().size());
    // Each entry is ", <instance>:<evaluations>|<best>".
    std::size_t runs = 0;
    while (!entries.empty()) {
      const std::size_t next = entries.find(", ", 2);
      const std::string_view entry = entries.substr(0, next);
      if (entry.substr(0, 2) != ", " || entry.find(':') == entry.npos ||
          entry.find('|') == entry.npos) {
        throw refused(
            file, "entrée d'exécution illisible : " + printable(entry, true));
      }
      ++runs;
      entries.remove_prefix(entry.size());
    }
    return runs;
  }

  // What differs between the header found and this run's.
  std::string headerDifference(const std::string& found) const {
    const auto valueOf =
        [](const std::string& line,
           const std::string& key) -> std::optional<std::string> {
      std::size_t start = 0;
      while (start <= line.size()) {
        std::size_t end = line.find(", ", start);
        if (end == line.npos) end = line.size();
        const std::string pair = line.substr(start, end - start);
        const std::string prefix = key + " = ";
        if (pair.compare(0, prefix.size(), prefix) == 0) {
          return pair.substr(prefix.size());
        }
        start = end + 2;
      }
      return std::nullopt;
    };
    const struct {
      const char* key;
      const char* what;
    } kKeys[] = {{"DIM", "un autre nombre d'objets"},
                 {"algId", "un autre algorithme"},
                 {"funcId", "une autre fonction"},
                 {"suite", "une autre suite"},
                 {"maximization", "un autre sens d'optimisation"}};
    const std::string ours = header();
    for (const auto& k : kKeys) {
      const std::optional<std::string> theirs = valueOf(found, k.key);
      const std::optional<std::string> mine = valueOf(ours, k.key);
      if (theirs != mine) {
        return std::string(k.what) + " : " + k.key + " = " +
               printable(theirs.value_or("(absent)"), true) +
               " dans le fichier, " + *mine + " pour cette exécution";
      }
    }
    return "en-tête inattendu : " + printable(found, true);
  }

  // Another .info of the same function id under another name would share
  // the data file.
  void checkOtherNames() const {
    const std::string prefix =
        "IOHprofiler_f" + std::to_string(functionId_) + "_";
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory_, error), end;
         !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.size() > prefix.size() + 5 &&
          name.compare(0, prefix.size(), prefix) == 0 &&
          name.compare(name.size() - 5, 5, ".info") == 0 &&
          name != infoName()) {
        throw refused(
            it->path().string(),
            "la fonction " + std::to_string(functionId_) + " s'y nomme « " +
                printable(
                    name.substr(prefix.size(), name.size() - prefix.size() - 5),
                    true) +
                " », pas « " + functionName_ +
                " » (--function-id ou --function-name)");
      }
    }
  }

  // The first `runs` blocks of the data file, as they are.
  std::string keptBlocks(const std::string& data, std::size_t runs) const {
    const std::string file = path(dataName());
    const std::optional<std::vector<std::string>> line = lines(data);
    if (!line || (!line->empty() && (*line)[0] != kColumns)) {
      throw refused(file, "ce n'est pas un fichier de données de ce format");
    }
    std::size_t blocks = 0;
    std::size_t kept = 0;  // bytes of the first `runs` blocks
    for (const std::string& text : *line) {
      if (text == kColumns && ++blocks > runs) break;
      kept += text.size() + 1;
    }
    if (blocks < runs) {
      throw refused(file, std::to_string(blocks) + " blocs pour " +
                              std::to_string(runs) +
                              " exécutions listées dans " + infoName());
    }
    return data.substr(0, kept);
  }

  std::string directory_;
  std::uint32_t functionId_;
  std::string functionName_;
  std::uint32_t dimension_;
};
