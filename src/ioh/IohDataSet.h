// A data set in the classic IOHprofiler format, as IOHanalyzer reads it: per
// function, in directory DIR,
//   IOHprofiler_f<id>_<name>.info    three lines: the header, "%", then the
//                                    data file's path and one entry per run,
//                                    ", <inst>:<evaluations>|<best>;<seed>";
//   data_f<id>/IOHprofiler_f<id>_DIM<n>.dat
//                                    one block per run, in the same order: a
//                                    line of column names, one line per
//                                    improvement and one at the budget.
// check(), before the search, refuses (DataSetError, nothing changed) a run the
// files could not take: files that cannot be written, files not of this
// format or not consistent, another n, algorithm, budget, name for the same
// function id, instance under the same instance id, or a run (instance id,
// seed) already there. append() checks again and adds the run; if it fails,
// both files are left as they were. Runs appending to the same directory at
// once take turns through a lock; each completes first what a killed merge
// left of its function.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/PrintableText.h"
#include "base/SystemReason.h"
#include "base/ToolError.h"
#include "base/Writable.h"
#include "core/Knapsack.h"
#include "ioh/DataSetFailure.h"
#include "ioh/DataSetFiles.h"
#include "trace/ExactNumber.h"
#include "trace/RunTrace.h"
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

// Sixteen hex digits that tell instances apart: FNV-1a over n, the
// capacity, the profits and the weights. Not a proof of identity, but two
// different instances given the same instance id are caught.
inline std::string instanceDigest(const Knapsack& knapsack) {
  std::uint64_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int byte = 0; byte < 8; ++byte) {
      hash = (hash ^ (bits & 0xff)) * 1099511628211ULL;
      bits >>= 8;
    }
  };
  mix(knapsack.itemCount);
  mix(knapsack.capacity);
  for (const auto profit : knapsack.profits) mix(profit);
  for (const auto weight : knapsack.weights) mix(weight);
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

class IohDataSet {
  // The merge writes what an append writes, with the same helpers.
  friend class IohMerge;

 public:
  static constexpr const char* kSuite = "knapsack-rs";
  static constexpr const char* kAlgorithm = "random-search";
  static constexpr const char* kColumns =
      "\"function evaluation\" \"current f(x)\" \"best-so-far f(x)\" "
      "\"current af(x)+b\" \"best af(x)+b\"";
  // Held, never removed (removing it would let two runs lock two files).
  static constexpr const char* kLockName = ".knapsack-rs-trace.lock";
  // The header key of the data file's length once the listed runs' blocks
  // are written: an append then checks the data file against the meta-data
  // without reading it all, so that it costs what its own block costs.
  static constexpr const char* kBytesKey = "dataBytes";
  // The header key of each instance id's digest, "id:digest" separated by
  // blanks: IOHanalyzer keeps keys it does not know as they are.
  static constexpr const char* kDigestsKey = "instanceDigests";
  // The header key that makes IOHanalyzer read the text after ';' in every
  // entry as the run's attribute `seed`.
  static constexpr const char* kSeedKey = "dynamicAttribute";
  static constexpr const char* kSeedAttribute = "seed";
  // A merge that reorders a function's runs writes the new data file under
  // this suffix and points the meta-data at it before it takes the data
  // file's name: at every moment the meta-data names a whole data file.
  static constexpr const char* kStagedSuffix = ".merge";

  // The seed a run records: glibc's srandom() takes 0 as 1, so both seeds
  // make the same run and must be seen as one.
  static constexpr std::uint32_t recordedSeed(std::uint32_t seed) {
    return seed == 0 ? 1 : seed;
  }

  // The run of `knapsack` with this budget (as knapsack-rs reads it: 0 is
  // one evaluation) and seed, to be recorded as instance `instanceId` of the
  // function.
  // `algorithm` names the search that made the run (one per directory).
  // REQUIRES: isSafeFunctionName(functionName), isSafeFunctionName(algorithm).
  IohDataSet(std::string directory, std::uint32_t functionId,
             std::string functionName, const Knapsack& knapsack,
             std::uint32_t budget, std::uint32_t instanceId, std::uint32_t seed,
             std::string algorithm = kAlgorithm)
      : algorithm_(std::move(algorithm)),
        directory_(std::move(directory)),
        functionId_(functionId),
        functionName_(std::move(functionName)),
        dimension_(knapsack.itemCount),
        evaluations_(std::max<std::uint32_t>(budget, 1)),
        instanceId_(instanceId),
        givenSeed_(seed),
        digest_(instanceDigest(knapsack)) {}

  std::string infoName() const {
    return "IOHprofiler_f" + std::to_string(functionId_) + "_" + functionName_ +
           ".info";
  }

  // The data file's path relative to the directory.
  std::string dataName() const {
    return dataFolderName() + "/IOHprofiler_f" + std::to_string(functionId_) +
           "_DIM" + std::to_string(dimension_) + ".dat";
  }

  // Throws the ToolError that append() would throw for files as they are
  // now, so that a run that could not be kept is refused before it starts.
  // Reads the files; writes nothing.
  void check() const { examine(); }

  // Appends this run: `trace` must be a whole run of the budget (a stopped
  // one is refused, its budget not spent). Each file reaches the disk before
  // the next step, and a failure leaves both as they were.
  void append(const RunTrace& trace) const {
    if (trace.evalCount != evaluations_ || trace.rows.empty()) {
      DataSetFailure f(DataSetFailure::Kind::kIncomplete, path(infoName()));
      f.count = trace.evalCount;
      f.expected = evaluations_;
      throw DataSetError(std::move(f));
    }
    DataSetFiles::makeDirectory(directory_);
    DataSetFiles::makeDirectory(path(dataFolderName()));
    const DataSetFiles::Lock lock(path(kLockName));
    sweepTemporaries();
    settle(directory_, infoName(), dataName());
    const State state = examine();
    DataSetFiles::TailWrite data(path(dataName()), state.keptBytes,
                                 state.dropped, state.dataExists);
    const std::string newBlock = block(trace.rows);
    data.write(newBlock);
    const std::string info =
        header(state.digests, state.keptBytes + newBlock.size()) + "\n%\n" +
        state.entries + ", " + std::to_string(instanceId_) + ':' +
        std::to_string(evaluations_) + '|' +
        exactNumber(trace.rows.back().fitness) + ';' +
        std::to_string(recordedSeed(givenSeed_)) + '\n';
    DataSetFiles::replaceFile(path(infoName()), info);
    data.keep();
    DataSetFiles::syncFolder(directory_);
  }

 private:
  // What examine() found: the digests and entries the new meta-data starts
  // from, and the data file's bytes to keep and to put back on failure.
  struct State {
    std::string digests;
    std::string entries;  // the third line, without its line end
    bool dataExists = false;
    std::uint64_t keptBytes = 0;  // the blocks of listed runs
    std::string dropped;          // what follows them, to be replaced
  };

  std::string dataFolderName() const {
    return "data_f" + std::to_string(functionId_);
  }

  std::string path(const std::string& name) const {
    return (std::filesystem::path(directory_) / name).string();
  }

  std::string header(const std::string& digests,
                     std::uint64_t dataBytes) const {
    return headerLine(functionId_, functionName_, dimension_, digests,
                      dataBytes, algorithm_);
  }

  // The first line of a function's meta-data, the same for an append and a
  // merge so that both write the same bytes.
  static std::string headerLine(std::uint32_t functionId,
                                const std::string& functionName,
                                std::uint32_t dimension,
                                const std::string& digests,
                                std::uint64_t dataBytes,
                                const std::string& algorithm = kAlgorithm) {
    return std::string("suite = '") + kSuite +
           "', funcId = " + std::to_string(functionId) + ", funcName = '" +
           functionName + "', DIM = " + std::to_string(dimension) +
           ", algId = '" + algorithm + "', maximization = T, " + kSeedKey +
           " = " + kSeedAttribute + ", " + kDigestsKey + " = '" + digests +
           "', " + kBytesKey + " = " + std::to_string(dataBytes);
  }

  // A decimal of at most ten digits that fits 32 bits; nothing otherwise.
  static std::optional<std::uint32_t> parseId(std::string_view text) {
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text)
      value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xffffffffULL) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  }

  // One entry of the third line, ", <instance>:<evaluations>|<best>[;<seed>]".
  struct Entry {
    std::uint32_t instanceId = 0;
    std::string_view evaluations;
    std::string_view best;
    std::optional<std::uint32_t> seed;  // none in an earlier version's files
    std::string_view text;              // the whole entry, ", " included
  };

  // The entries that follow the data file's path on the third line; nothing
  // when one is not of this format.
  static std::optional<std::vector<Entry>> parseEntries(
      std::string_view entries) {
    std::vector<Entry> result;
    while (!entries.empty()) {
      const std::size_t next = entries.find(", ", 2);
      Entry entry;
      entry.text = entries.substr(0, next);
      const std::string_view text = entry.text;
      const std::size_t colon = text.find(':');
      const std::size_t bar = text.find('|');
      if (text.substr(0, 2) != ", " || colon == text.npos || bar == text.npos ||
          bar < colon) {
        return std::nullopt;
      }
      const std::optional<std::uint32_t> id =
          parseId(text.substr(2, colon - 2));
      if (!id) return std::nullopt;
      entry.instanceId = *id;
      entry.evaluations = text.substr(colon + 1, bar - colon - 1);
      const std::size_t semicolon = text.find(';', bar);
      entry.best = text.substr(
          bar + 1, semicolon == text.npos ? text.npos : semicolon - bar - 1);
      if (semicolon != text.npos) {
        entry.seed = parseId(text.substr(semicolon + 1));
        if (!entry.seed || *entry.seed == 0) return std::nullopt;
      }
      result.push_back(entry);
      entries.remove_prefix(entry.text.size());
    }
    return result;
  }

  // "id:digest" items separated by blanks, as the header records them.
  static std::optional<std::vector<std::pair<std::uint32_t, std::string>>>
  parseDigests(std::string_view digests) {
    std::vector<std::pair<std::uint32_t, std::string>> result;
    std::size_t start = 0;
    while (start < digests.size()) {
      std::size_t end = digests.find(' ', start);
      if (end == digests.npos) end = digests.size();
      const std::string_view item = digests.substr(start, end - start);
      const std::size_t colon = item.find(':');
      const std::optional<std::uint32_t> id =
          colon == item.npos ? std::nullopt : parseId(item.substr(0, colon));
      if (!id) return std::nullopt;
      result.emplace_back(*id, std::string(item.substr(colon + 1)));
      start = end + 1;
    }
    return result;
  }

  // The header's list, by instance id so that the same instances give the
  // same bytes whatever order their runs came in.
  static std::string digestsText(
      std::vector<std::pair<std::uint32_t, std::string>> digests) {
    std::stable_sort(
        digests.begin(), digests.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [id, digest] : digests) {
      if (!text.empty()) text += ' ';
      text += std::to_string(id) + ':' + digest;
    }
    return text;
  }

  // The run's lines: its improvements, each the current and best-so-far
  // value, then the best again at the budget, so that IOHanalyzer sees the
  // run to its end.
  std::string block(const std::vector<TraceRow>& rows) const {
    std::string text = kColumns;
    text += '\n';
    const auto line = [&text](std::uint64_t evaluation, double fitness) {
      const std::string f = ' ' + exactNumber(fitness);
      text += std::to_string(evaluation);
      for (int column = 0; column < 4; ++column) text += f;
      text += '\n';
    };
    for (const TraceRow& row : rows) line(row.evaluation, row.fitness);
    if (rows.back().evaluation < evaluations_) {
      line(evaluations_, rows.back().fitness);
    }
    return text;
  }

  // A refusal of `kind` about `file`, with no more facts.
  static DataSetError refused(DataSetFailure::Kind kind,
                              const std::string& file) {
    return DataSetError(DataSetFailure(kind, file));
  }

  // The data file starts with a block and has a line end just before
  // `bytes`: where the header says, the listed runs' blocks end.
  static bool endsBlocksAt(const std::string& file, std::uint64_t bytes) {
    const std::string columns = std::string(kColumns) + '\n';
    return bytes >= columns.size() &&
           DataSetFiles::readRange(file, 0, columns.size()) == columns &&
           DataSetFiles::readRange(file, bytes - 1, 1) == "\n";
  }

  // Temporary files are only made under the lock, so those found under it
  // are a killed run's: they would be uploaded with the data set.
  void sweepTemporaries() const {
    sweepTemporariesIn(directory_);
    sweepTemporariesIn(path(dataFolderName()));
  }

  // Only the data set's own files: nothing else of the folder is touched.
  static void sweepTemporariesIn(const std::string& folder) {
    DataSetFiles::sweepTemporariesIn(folder, "IOHprofiler_");
  }

  // Completes what a killed merge left of the function whose meta-data is
  // `info` and data file `data` (names relative to `directory`): meta-data
  // that names the staged data file gets it under the data file's name
  // (first as both names, then the meta-data names the data file); a staged
  // file the meta-data does not name is a merge killed before it counted,
  // and goes. Each step may be cut: running this again completes it.
  // REQUIRES: the lock of `directory` is held.
  static void settle(const std::string& directory, const std::string& info,
                     const std::string& data) {
    const auto at = [&directory](const std::string& name) {
      return (std::filesystem::path(directory) / name).string();
    };
    const std::string staged = data + kStagedSuffix;
    const std::optional<std::string> text = DataSetFiles::readFile(at(info));
    const std::size_t third =
        text ? text->find("\n%\n") : std::string::npos;  // where line 3 starts
    const bool named = third != std::string::npos &&
                       text->compare(third + 3, staged.size(), staged) == 0 &&
                       (text->size() == third + 3 + staged.size() ||
                        (*text)[third + 3 + staged.size()] == ',' ||
                        (*text)[third + 3 + staged.size()] == '\n');
    if (named && DataSetFiles::fileSize(at(staged))) {
      // Where the file system has no hard links, the staged file takes the
      // name, and until the meta-data names it too, it names a missing file
      // (completed below when cut there).
      DataSetFiles::nameAlso(at(staged), at(data));
      DataSetFiles::syncFolder(
          std::filesystem::path(at(data)).parent_path().string());
    }
    if (named && DataSetFiles::fileSize(at(data))) {
      DataSetFiles::replaceFile(at(info),
                                text->substr(0, third + 3) + data +
                                    text->substr(third + 3 + staged.size()));
      DataSetFiles::syncFolder(directory);
    }
    if (DataSetFiles::fileSize(at(staged))) {
      DataSetFiles::removeFile(at(staged));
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

  // The header's "key = value" pairs.
  static std::map<std::string, std::string> headerKeys(
      const std::string& line) {
    std::map<std::string, std::string> keys;
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t end = line.find(", ", start);
      if (end == line.npos) end = line.size();
      const std::string pair = line.substr(start, end - start);
      const std::size_t equals = pair.find(" = ");
      if (equals != pair.npos) {
        keys.emplace(pair.substr(0, equals), pair.substr(equals + 3));
      }
      start = end + 2;
    }
    return keys;
  }

  // What the meta-data lists: its runs, its dataBytes, and the data file's
  // path relative to the directory.
  struct Listed {
    std::size_t runs = 0;
    std::optional<std::uint64_t> recorded;
    std::string dataPath;
  };

  // Everything check() promises, under the lock when append() calls it.
  State examine() const {
    checkWritable();
    State state;
    const Listed listed = examineInfo(state);
    checkOtherNames();
    const std::string dataFile = path(listed.dataPath);
    const std::optional<std::uint64_t> size = DataSetFiles::fileSize(dataFile);
    state.dataExists = size.has_value();
    if (!size) {
      if (listed.runs > 0) {
        DataSetFailure f(DataSetFailure::Kind::kMissingData, dataFile);
        f.count = listed.runs;
        f.other = infoName();
        throw DataSetError(std::move(f));
      }
      return state;
    }
    if (!keptAsListed(dataFile, *size, listed.recorded, state)) {
      scanBlocks(dataFile, listed, state);
    }
    return state;
  }

  // The meta-data's part of examine(): its header and entries, checked
  // against this run, give the digests and entries the new meta-data starts
  // from.
  Listed examineInfo(State& state) const {
    const std::string infoFile = path(infoName());
    const std::optional<std::string> info = DataSetFiles::readFile(infoFile);
    Listed listed;
    state.digests = std::to_string(instanceId_) + ':' + digest_;
    state.entries = dataName();
    listed.dataPath = dataName();
    if (!info) return listed;
    const std::optional<std::vector<std::string>> line = lines(*info);
    if (!line || line->size() != 3 || (*line)[1] != "%") {
      throw refused(DataSetFailure::Kind::kNotMetaData, infoFile);
    }
    bool seeded = false;
    state.digests = checkHeader((*line)[0], listed.recorded, seeded);
    // A killed merge's meta-data may name the staged data file: check()
    // reads it there, append() first gives it its name.
    const std::string staged = dataName() + kStagedSuffix;
    std::string_view entries = (*line)[2];
    if (entries.substr(0, staged.size()) == staged) {
      entries.remove_prefix(staged.size());
      listed.dataPath = staged;
    } else {
      entries.remove_prefix(std::min(entries.size(), dataName().size()));
    }
    if ((*line)[2].compare(0, dataName().size(), dataName()) != 0) {
      DataSetFailure f(DataSetFailure::Kind::kThirdLine, infoFile);
      f.ours = dataName();
      throw DataSetError(std::move(f));
    }
    listed.runs = checkEntries(entries, seeded);
    state.entries = dataName() + std::string(entries);
    return listed;
  }

  // The listed blocks end where the meta-data says: only what follows
  // them (a killed run's, most often nothing) need be read. False when
  // they do not, or what follows them is not the start of a block: a file
  // changed by hand, which the full scan names.
  static bool keptAsListed(const std::string& dataFile, std::uint64_t size,
                           std::optional<std::uint64_t> recorded,
                           State& state) {
    if (!recorded || size < *recorded || !endsBlocksAt(dataFile, *recorded)) {
      return false;
    }
    std::string tail =
        DataSetFiles::readRange(dataFile, *recorded, size - *recorded);
    const std::string_view columns = kColumns;
    if (columns.substr(0, tail.size()) !=
        std::string_view(tail).substr(0, columns.size())) {
      return false;
    }
    state.keptBytes = *recorded;
    state.dropped = std::move(tail);
    return true;
  }

  // The data file read whole: its blocks counted against the listed runs,
  // and their bytes against the header's.
  void scanBlocks(const std::string& dataFile, const Listed& listed,
                  State& state) const {
    const std::size_t runs = listed.runs;
    const std::optional<std::string> data = DataSetFiles::readFile(dataFile);
    if (!data) {
      throw DataSetFiles::systemError(
          dataFile, DataSetFailure::Action::kOpenFile, ENOENT);
    }
    // Blocks start at the file's start and after each line end followed by
    // the column names.
    const std::string columns = std::string(kColumns) + '\n';
    if (!data->empty() && data->compare(0, columns.size(), columns) != 0) {
      throw refused(DataSetFailure::Kind::kNotDataFile, dataFile);
    }
    // A quote starts only the column names' lines, where a line end starts
    // every line: looking for the quote keeps the scan at memchr's speed.
    std::size_t blocks = data->empty() ? 0 : 1;
    std::size_t kept = data->size();
    std::size_t from = columns.size();
    for (std::size_t at = data->find('"', from); at != data->npos;
         at = data->find('"', from)) {
      if ((*data)[at - 1] == '\n' &&
          data->compare(at, columns.size(), columns) == 0) {
        if (blocks == runs) kept = std::min(kept, at);
        ++blocks;
        from = at + columns.size();
      } else {
        from = at + 1;
      }
    }
    if (blocks == runs && runs > 0 && data->back() != '\n') {
      throw refused(DataSetFailure::Kind::kNotDataFile, dataFile);
    }
    if (runs == 0) kept = 0;
    if (blocks < runs) {
      DataSetFailure f(DataSetFailure::Kind::kBlockCount, dataFile);
      f.count = blocks;
      f.expected = runs;
      f.other = infoName();
      throw DataSetError(std::move(f));
    }
    if (listed.recorded && kept != *listed.recorded) {
      DataSetFailure f(DataSetFailure::Kind::kBlockBytes, dataFile);
      f.count = kept;
      f.expected = *listed.recorded;
      f.other = infoName();
      throw DataSetError(std::move(f));
    }
    // Blocks past the listed runs are a run killed between its two files:
    // the next append writes over them.
    state.keptBytes = kept;
    state.dropped = data->substr(kept);
  }

  // The folders and files an append writes, before anything is read.
  void checkWritable() const {
    std::error_code error;
    if (std::filesystem::exists(directory_, error) &&
        !std::filesystem::is_directory(directory_, error)) {
      throw refused(DataSetFailure::Kind::kNotAFolder, directory_);
    }
    const auto refuse = [](const std::string& file, int reason) {
      if (reason != 0) {
        DataSetFailure f(DataSetFailure::Kind::kNotWritable, file);
        f.errorNumber = reason;
        throw DataSetError(std::move(f));
      }
    };
    refuse(directory_, folderWriteError(directory_, true));
    const std::string dataFolder = path(dataFolderName());
    const std::string dataFile = path(dataName());
    if (std::filesystem::exists(dataFile, error)) {
      refuse(dataFile, fileWriteError(dataFile));
    } else {
      refuse(dataFolder, folderWriteError(dataFolder, true));
    }
    const std::string lock = path(kLockName);
    if (std::filesystem::exists(lock, error)) {
      refuse(lock, fileWriteError(lock));
    }
  }

  // The digests the header records once this run is added, and in
  // `dataBytes` the data file's length it records; throws when it
  // describes another function, n or algorithm, or records another
  // instance under this run's instance id. A header without funcName,
  // digests or length (files of an earlier version) gets them; `seeded`
  // tells whether it records the runs' seeds.
  std::string checkHeader(const std::string& found,
                          std::optional<std::uint64_t>& dataBytes,
                          bool& seeded) const {
    const std::string file = path(infoName());
    const std::map<std::string, std::string> theirs = headerKeys(found);
    const std::map<std::string, std::string> ours = headerKeys(header("", 0));
    const auto bytes = theirs.find(kBytesKey);
    if (bytes != theirs.end()) {
      const std::string& text = bytes->second;
      if (text.empty() || text.size() > 19 ||
          !std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; })) {
        throw unreadableKey(file, kBytesKey, text);
      }
      dataBytes = std::stoull(text);
    }
    const struct {
      const char* key;
      bool optional;
    } kKeys[] = {{"DIM", false},     {"algId", false}, {"funcId", false},
                 {"funcName", true}, {"suite", false}, {"maximization", false}};
    const auto otherValue = [&file](const std::string& key,
                                    const std::string& found,
                                    const std::string& expected) {
      DataSetFailure f(DataSetFailure::Kind::kOtherValue, file);
      f.key = key;
      f.theirs = found;
      f.ours = expected;
      return DataSetError(std::move(f));
    };
    for (const auto& k : kKeys) {
      const auto it = theirs.find(k.key);
      if (it == theirs.end() && k.optional) continue;
      const std::string value = it == theirs.end() ? "(absent)" : it->second;
      if (value != ours.at(k.key))
        throw otherValue(k.key, value, ours.at(k.key));
    }
    const auto attribute = theirs.find(kSeedKey);
    seeded = attribute != theirs.end();
    if (seeded && attribute->second != kSeedAttribute) {
      throw otherValue(kSeedKey, attribute->second, kSeedAttribute);
    }
    std::vector<std::pair<std::uint32_t, std::string>> digests;
    const auto it = theirs.find(kDigestsKey);
    if (it != theirs.end()) {
      const std::string& value = it->second;
      const auto parsed =
          value.size() < 2 || value.front() != '\'' || value.back() != '\''
              ? std::nullopt
              : parseDigests(
                    std::string_view(value).substr(1, value.size() - 2));
      if (!parsed) {
        throw unreadableKey(file, kDigestsKey, value);
      }
      digests = *parsed;
    }
    bool listed = false;
    for (const auto& [id, digest] : digests) {
      if (id != instanceId_) continue;
      if (digest != digest_) {
        DataSetFailure f(DataSetFailure::Kind::kOtherInstance, file);
        f.count = instanceId_;
        f.theirs = digest;
        f.ours = digest_;
        throw DataSetError(std::move(f));
      }
      listed = true;
    }
    if (!listed) digests.emplace_back(instanceId_, digest_);
    return digestsText(std::move(digests));
  }

  // The runs the third line lists; throws when it is not of this format,
  // when a run had another budget (IOHanalyzer would count every run that
  // missed a target at the largest one), when this very run is there, or
  // when the runs record no seed (a duplicate could not be seen).
  // REQUIRES: `entries` follow the data file's name.
  std::size_t checkEntries(std::string_view entries, bool seeded) const {
    const std::string file = path(infoName());
    const std::optional<std::vector<Entry>> parsed = parseEntries(entries);
    if (!parsed) {
      const std::size_t next = entries.find(", ", 2);
      throw unreadableEntry(file, entries.substr(0, next));
    }
    const std::string ours = std::to_string(evaluations_);
    const std::uint32_t seed = recordedSeed(givenSeed_);
    // Every entry or none carries a seed: IOHanalyzer loads no file that
    // mixes them.
    for (const Entry& entry : *parsed) {
      if (entry.seed.has_value() != seeded) {
        throw unreadableEntry(file, entry.text);
      }
    }
    if (!seeded && !parsed->empty()) {
      throw refused(DataSetFailure::Kind::kNoSeeds, file);
    }
    for (const Entry& entry : *parsed) {
      if (entry.evaluations != ours) {
        DataSetFailure f(DataSetFailure::Kind::kOtherBudget, file);
        f.theirs = entry.evaluations;
        f.expected = evaluations_;
        throw DataSetError(std::move(f));
      }
    }
    for (const Entry& entry : *parsed) {
      if (entry.instanceId == instanceId_ && entry.seed == seed) {
        DataSetFailure f(DataSetFailure::Kind::kDuplicate, file);
        f.count = instanceId_;
        f.expected = seed;
        f.zeroSeed = givenSeed_ == 0;
        throw DataSetError(std::move(f));
      }
    }
    return parsed->size();
  }

  // Files written before runs recorded their seeds stay as they are:
  // IOHanalyzer loads them, but a run of theirs cannot be told from a new one.
  static std::string noSeedsReason() {
    return data_set_failure_detail::frenchReason(
               DataSetFailure(DataSetFailure::Kind::kNoSeeds, ""))
        .first;
  }

  static DataSetError unreadableKey(const std::string& file, const char* key,
                                    const std::string& value) {
    DataSetFailure f(DataSetFailure::Kind::kUnreadableKey, file);
    f.key = key;
    f.theirs = value;
    return DataSetError(std::move(f));
  }

  static DataSetError unreadableEntry(const std::string& file,
                                      std::string_view entry) {
    DataSetFailure f(DataSetFailure::Kind::kUnreadableEntry, file);
    f.theirs = entry;
    return DataSetError(std::move(f));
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
        DataSetFailure f(DataSetFailure::Kind::kOtherName, it->path().string());
        f.count = functionId_;
        f.theirs = name.substr(prefix.size(), name.size() - prefix.size() - 5);
        f.ours = functionName_;
        throw DataSetError(std::move(f));
      }
    }
  }

  std::string algorithm_;
  std::string directory_;
  std::uint32_t functionId_;
  std::string functionName_;
  std::uint32_t dimension_;
  std::uint32_t evaluations_;
  std::uint32_t instanceId_;
  std::uint32_t givenSeed_;
  std::string digest_;
};
