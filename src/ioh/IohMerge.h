// Merges IOHprofiler data sets that knapsack-rs-trace wrote into one folder,
// DEST: the union of their runs, a run (function id, instance id, seed) that
// is already there with the same data taken once. Everything is checked
// before anything is written (DataSetError, DEST as it was); each function is
// written in one canonical order (functions by id, runs by instance id then
// seed), the bytes an append of the same runs in that order writes, and a
// merge killed at any moment leaves each function as it was or as after.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/PrintableText.h"
#include "base/SystemReason.h"
#include "base/ToolError.h"
#include "base/Writable.h"
#include "ioh/DataSetFiles.h"
#include "ioh/IohDataSet.h"

class IohMerge {
 public:
  // REQUIRES: !sources.empty().
  IohMerge(std::string destination, std::vector<std::string> sources)
      : destination_(std::move(destination)), sources_(std::move(sources)) {}

  // Merges, or throws the first refusal with DEST untouched. Merging again
  // what is already there changes nothing.
  void merge() const {
    std::vector<Folder> read;
    std::set<std::uint32_t> touched;  // DEST's functions the merge reads
    for (const std::string& source : sources_) {
      read.push_back(readFolder(source, nullptr));
      for (const auto& [id, function] : read.back()) touched.insert(id);
    }
    // Checked without the lock first, so that a refusal writes nothing,
    // not even the lock.
    // (A DEST that cannot even be looked at is refused as not writable.)
    std::error_code unseen;
    const Folder planned = combine(std::filesystem::exists(destination_, unseen)
                                       ? readFolder(destination_, &touched)
                                       : Folder(),
                                   read);
    checkWritable(planned);
    DataSetFiles::makeDirectory(destination_);
    const DataSetFiles::Lock lock(at(IohDataSet::kLockName));
    IohDataSet::sweepTemporariesIn(destination_);
    for (const auto& [id, function] : planned) {
      IohDataSet::sweepTemporariesIn(at(function.dataFolder()));
      IohDataSet::settle(destination_, function.infoName(),
                         function.dataName());
    }
    // Read again under the lock: an append may have come in between.
    const Folder settled = readFolder(destination_, &touched);
    const Folder merged = combine(settled, read);
    for (const auto& [id, function] : merged) {
      const auto old = settled.find(id);
      write(function, old == settled.end() ? nullptr : &old->second);
    }
  }

 private:
  struct Run {
    std::uint32_t instanceId = 0;
    std::uint32_t seed = 0;
    std::string entry;  // ", <instance>:<evaluations>|<best>;<seed>"
    std::string block;  // its lines in the data file
  };

  struct Function {
    std::uint32_t id = 0;
    std::string name;
    std::string algorithm;  // the search that made its runs, one per folder
    std::uint32_t dimension = 0;
    std::string evaluations;  // the runs' budget, as the entries give it
    std::map<std::uint32_t, std::string> digests;
    // By (instance id, seed): the canonical order.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Run> runs;
    std::string infoFile;  // where it was read, for messages
    // DEST's own files as they are, to write only what changes.
    std::string infoText;
    std::string listed;  // the listed runs' blocks, in the file's order
    std::uint64_t listedBytes = 0;
    std::uint64_t dataFileBytes = 0;

    std::string infoName() const {
      return "IOHprofiler_f" + std::to_string(id) + "_" + name + ".info";
    }
    std::string dataFolder() const { return "data_f" + std::to_string(id); }
    std::string dataName() const {
      return dataFolder() + "/IOHprofiler_f" + std::to_string(id) + "_DIM" +
             std::to_string(dimension) + ".dat";
    }
  };

  using Folder = std::map<std::uint32_t, Function>;

  std::string at(const std::string& name) const {
    return (std::filesystem::path(destination_) / name).string();
  }

  static DataSetFailure failure(DataSetFailure::Kind kind,
                                const std::string& file) {
    DataSetFailure f(kind, file);
    f.merging = true;
    return f;
  }

  static DataSetError refused(DataSetFailure::Kind kind,
                              const std::string& file) {
    return DataSetError(failure(kind, file));
  }

  static DataSetError unreadable(const std::string& file, int errorNumber) {
    DataSetFailure f = failure(DataSetFailure::Kind::kCannotRead, file);
    f.errorNumber = errorNumber;
    return DataSetError(std::move(f));
  }

  // Instance id `count`, seed `expected`: how the facts name a run.
  static DataSetFailure runFailure(DataSetFailure::Kind kind,
                                   const std::string& file, const Run& run) {
    DataSetFailure f = failure(kind, file);
    f.count = run.instanceId;
    f.expected = run.seed;
    return f;
  }

  // Every function of a folder the trace tool wrote, as its meta-data lists
  // it, or for DEST those of `only`. A source must hold at least one; DEST
  // may hold none.
  static Folder readFolder(const std::string& folder,
                           const std::set<std::uint32_t>* only) {
    const bool destination = only != nullptr;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
      throw unreadable(folder, errno);
    }
    if (!S_ISDIR(status.st_mode))
      throw refused(DataSetFailure::Kind::kNotAFolder, folder);
    Folder functions;
    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, error), end;
         !error && it != end; it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    if (error) throw unreadable(folder, error.value());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::optional<std::pair<std::uint32_t, std::string>> parsed =
          infoFileName(name);
      if (!parsed || (only != nullptr && only->count(parsed->first) == 0)) {
        continue;
      }
      const std::string file = (std::filesystem::path(folder) / name).string();
      Function function =
          readFunction(folder, file, parsed->first, parsed->second);
      const auto [it, added] = functions.emplace(parsed->first, function);
      if (!added) {
        DataSetFailure f = failure(DataSetFailure::Kind::kTwoInfoFiles, file);
        f.count = parsed->first;
        f.other = it->second.infoName();
        throw DataSetError(std::move(f));
      }
    }
    if (functions.empty() && !destination) {
      throw refused(DataSetFailure::Kind::kNoDataSet, folder);
    }
    return functions;
  }

  // The function id and name of "IOHprofiler_f<id>_<name>.info".
  static std::optional<std::pair<std::uint32_t, std::string>> infoFileName(
      const std::string& name) {
    constexpr std::string_view kPrefix = "IOHprofiler_f";
    constexpr std::string_view kSuffix = ".info";
    if (name.size() <= kPrefix.size() + kSuffix.size() ||
        name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) !=
            0) {
      return std::nullopt;
    }
    const std::string_view middle = std::string_view(name).substr(
        kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const std::size_t underscore = middle.find('_');
    if (underscore == middle.npos) return std::nullopt;
    const std::optional<std::uint32_t> id =
        IohDataSet::parseId(middle.substr(0, underscore));
    const std::string functionName(middle.substr(underscore + 1));
    if (!id || *id == 0 || !isSafeFunctionName(functionName)) {
      return std::nullopt;
    }
    return std::make_pair(*id, functionName);
  }

  static Function readFunction(const std::string& folder,
                               const std::string& file, std::uint32_t id,
                               const std::string& name) {
    Function function;
    function.id = id;
    function.name = name;
    function.infoFile = file;
    const std::optional<std::string> info = DataSetFiles::readFile(file);
    if (!info) throw unreadable(file, ENOENT);
    function.infoText = *info;
    const auto line = IohDataSet::lines(*info);
    if (!line || line->size() != 3 || (*line)[1] != "%") {
      throw refused(DataSetFailure::Kind::kNotMetaData, file);
    }
    readHeader((*line)[0], file, function);
    // The data file, under its name or a killed merge's staged one.
    std::string_view entries = (*line)[2];
    std::string dataName = function.dataName();
    const std::string staged = dataName + IohDataSet::kStagedSuffix;
    if (entries.substr(0, staged.size()) == staged) {
      dataName = staged;
    } else if (entries.substr(0, dataName.size()) != dataName) {
      DataSetFailure f = failure(DataSetFailure::Kind::kThirdLine, file);
      f.ours = dataName;
      throw DataSetError(std::move(f));
    }
    entries.remove_prefix(dataName.size());
    const auto parsed = IohDataSet::parseEntries(entries);
    if (!parsed) {
      DataSetFailure f = failure(DataSetFailure::Kind::kUnreadableEntry, file);
      f.theirs = entries.substr(0, entries.find(", ", 2));
      throw DataSetError(std::move(f));
    }
    const std::string dataFile =
        (std::filesystem::path(folder) / dataName).string();
    const std::vector<std::string> blocks =
        readBlocks(dataFile, function.listedBytes, parsed->size(), function);
    addRuns(*parsed, blocks, file, function);
    return function;
  }

  // The header's keys, those of this format checked: the function's
  // algorithm, n, digests and listed bytes.
  static void readHeader(const std::string& header, const std::string& file,
                         Function& function) {
    const std::map<std::string, std::string> keys =
        IohDataSet::headerKeys(header);
    const auto value = [&keys](const char* key) -> std::string {
      const auto it = keys.find(key);
      return it == keys.end() ? "(absent)" : it->second;
    };
    const std::pair<const char*, std::string> kExpected[] = {
        {"suite", std::string("'") + IohDataSet::kSuite + "'"},
        {"maximization", "T"},
        {"funcId", std::to_string(function.id)},
        {"funcName", "'" + function.name + "'"}};
    if (keys.find(IohDataSet::kSeedKey) == keys.end()) {
      throw refused(DataSetFailure::Kind::kNoSeeds, file);
    }
    for (const auto& [key, expected] : kExpected) {
      if (value(key) != expected) {
        DataSetFailure f = failure(DataSetFailure::Kind::kNotOfFormat, file);
        f.key = key;
        f.theirs = value(key);
        f.ours = expected;
        throw DataSetError(std::move(f));
      }
    }
    // Any algorithm's runs merge, random search's or one's own, each folder
    // holding one.
    const std::string algorithm = value("algId");
    if (algorithm.size() < 3 || algorithm.front() != '\'' ||
        algorithm.back() != '\'' ||
        !isSafeFunctionName(
            std::string_view(algorithm).substr(1, algorithm.size() - 2))) {
      DataSetFailure f = failure(DataSetFailure::Kind::kUnreadableKey, file);
      f.key = "algId";
      f.theirs = algorithm;
      throw DataSetError(std::move(f));
    }
    function.algorithm = algorithm.substr(1, algorithm.size() - 2);
    if (value(IohDataSet::kSeedKey) != IohDataSet::kSeedAttribute) {
      DataSetFailure f = failure(DataSetFailure::Kind::kOtherAttribute, file);
      f.key = IohDataSet::kSeedKey;
      f.theirs = value(IohDataSet::kSeedKey);
      throw DataSetError(std::move(f));
    }
    const std::optional<std::uint32_t> dimension =
        IohDataSet::parseId(value("DIM"));
    const std::string bytesText = value(IohDataSet::kBytesKey);
    const std::string digestsText = value(IohDataSet::kDigestsKey);
    const auto digests =
        digestsText.size() < 2 || digestsText.front() != '\'' ||
                digestsText.back() != '\''
            ? std::nullopt
            : IohDataSet::parseDigests(std::string_view(digestsText)
                                           .substr(1, digestsText.size() - 2));
    if (!dimension || !digests || bytesText.empty() || bytesText.size() > 19 ||
        !std::all_of(bytesText.begin(), bytesText.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      throw refused(DataSetFailure::Kind::kUnreadableHeader, file);
    }
    function.dimension = *dimension;
    for (const auto& [instance, digest] : *digests) {
      function.digests[instance] = digest;
    }
    function.listedBytes = std::stoull(bytesText);
  }

  // The runs of the entries and their blocks, each with its seed, all of one
  // budget, of an instance with a digest, and listed once.
  static void addRuns(const std::vector<IohDataSet::Entry>& entries,
                      const std::vector<std::string>& blocks,
                      const std::string& file, Function& function) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const IohDataSet::Entry& entry = entries[i];
      if (!entry.seed) {
        DataSetFailure f =
            failure(DataSetFailure::Kind::kEntryWithoutSeed, file);
        f.theirs = entry.text;
        throw DataSetError(std::move(f));
      }
      if (function.evaluations.empty())
        function.evaluations = entry.evaluations;
      if (entry.evaluations != function.evaluations) {
        DataSetFailure f = failure(DataSetFailure::Kind::kTwoBudgets, file);
        f.ours = function.evaluations;
        f.theirs = entry.evaluations;
        throw DataSetError(std::move(f));
      }
      if (function.digests.count(entry.instanceId) == 0) {
        DataSetFailure f = failure(DataSetFailure::Kind::kNoDigest, file);
        f.count = entry.instanceId;
        throw DataSetError(std::move(f));
      }
      Run run{entry.instanceId, *entry.seed, std::string(entry.text),
              blocks[i]};
      if (!function.runs.emplace(std::make_pair(run.instanceId, run.seed), run)
               .second) {
        throw DataSetError(
            runFailure(DataSetFailure::Kind::kListedTwice, file, run));
      }
    }
  }

  // The listed runs' blocks: the first `bytes` bytes of the data file, in
  // `runs` blocks. What follows them (a killed append's) is left out.
  static std::vector<std::string> readBlocks(const std::string& file,
                                             std::uint64_t bytes,
                                             std::size_t runs,
                                             Function& function) {
    const std::optional<std::uint64_t> size = DataSetFiles::fileSize(file);
    if (!size) {
      if (runs == 0 && bytes == 0) return {};
      DataSetFailure f = failure(DataSetFailure::Kind::kMissingData, file);
      f.count = runs;
      f.other = function.infoName();
      throw DataSetError(std::move(f));
    }
    function.dataFileBytes = *size;
    if (*size < bytes) {
      DataSetFailure f = failure(DataSetFailure::Kind::kShortData, file);
      f.count = *size;
      f.expected = bytes;
      f.other = function.infoName();
      throw DataSetError(std::move(f));
    }
    function.listed = DataSetFiles::readRange(file, 0, bytes);
    const std::string& data = function.listed;
    const std::string columns = std::string(IohDataSet::kColumns) + '\n';
    std::vector<std::string> blocks;
    std::size_t start = 0;
    bool whole = data.empty() || data.compare(0, columns.size(), columns) == 0;
    while (whole && start < data.size()) {
      std::size_t next = data.find("\n" + columns, start);
      next = next == data.npos ? data.size() : next + 1;
      blocks.push_back(data.substr(start, next - start));
      start = next;
    }
    if (!whole || blocks.size() != runs ||
        (!data.empty() && data.back() != '\n')) {
      DataSetFailure f = failure(DataSetFailure::Kind::kNotTheirBlocks, file);
      f.count = bytes;
      f.expected = runs;
      f.other = function.infoName();
      throw DataSetError(std::move(f));
    }
    return blocks;
  }

  // DEST with every source's runs added; throws what does not fit.
  static Folder combine(Folder merged, const std::vector<Folder>& sources) {
    for (const Folder& source : sources) {
      for (const auto& named : source) {
        const Function& theirs = named.second;
        const auto [it, added] = merged.emplace(named.first, theirs);
        if (added) continue;
        Function& ours = it->second;
        // `key`: funcName, algId, DIM, budget, or digest (of instance id
        // `count`).
        const auto differ = [&](const char* key, const std::string& mine,
                                const std::string& other,
                                std::uint32_t instance = 0) {
          if (mine == other) return;
          DataSetFailure f =
              failure(DataSetFailure::Kind::kDoesNotFit, theirs.infoFile);
          f.key = key;
          f.theirs = other;
          f.ours = mine;
          f.other = ours.infoFile;
          f.count = instance;
          throw DataSetError(std::move(f));
        };
        differ("funcName", ours.name, theirs.name);
        differ("algId", ours.algorithm, theirs.algorithm);
        differ("DIM", std::to_string(ours.dimension),
               std::to_string(theirs.dimension));
        if (!ours.runs.empty() && !theirs.runs.empty()) {
          differ("budget", ours.evaluations, theirs.evaluations);
        }
        if (ours.runs.empty()) ours.evaluations = theirs.evaluations;
        for (const auto& [instance, digest] : theirs.digests) {
          const auto [d, fresh] = ours.digests.emplace(instance, digest);
          if (!fresh) {
            differ("digest", d->second, digest, instance);
          }
        }
        for (const auto& [key, run] : theirs.runs) {
          const auto [r, fresh] = ours.runs.emplace(key, run);
          if (!fresh &&
              (r->second.entry != run.entry || r->second.block != run.block)) {
            DataSetFailure f = runFailure(DataSetFailure::Kind::kRunElsewhere,
                                          theirs.infoFile, run);
            f.other = ours.infoFile;
            throw DataSetError(std::move(f));
          }
        }
      }
    }
    return merged;
  }

  // DEST, its lock and the folders and files of `functions` can be written
  // (or created).
  void checkWritable(const Folder& functions) const {
    const auto refuse = [](const std::string& file, int reason) {
      if (reason != 0) {
        DataSetFailure f = failure(DataSetFailure::Kind::kNotWritable, file);
        f.errorNumber = reason;
        throw DataSetError(std::move(f));
      }
    };
    refuse(destination_, folderWriteError(destination_, true));
    std::error_code error;
    const auto existing = [&error](const std::string& file) {
      return std::filesystem::exists(file, error);
    };
    const std::string lock = at(IohDataSet::kLockName);
    if (existing(lock)) refuse(lock, fileWriteError(lock));
    for (const auto& [id, function] : functions) {
      const std::string folder = at(function.dataFolder());
      if (existing(folder)) refuse(folder, folderWriteError(folder, false));
      const std::string data = at(function.dataName());
      if (existing(data)) refuse(data, fileWriteError(data));
    }
  }

  // One function of DEST made `function`, from `old` (null when DEST has no
  // such function): the new blocks written after the listed ones when they
  // follow them, as an append does; otherwise the whole data file staged.
  void write(const Function& function, const Function* old) const {
    std::string entries = function.dataName();
    std::string data;
    std::vector<std::pair<std::uint32_t, std::string>> digests(
        function.digests.begin(), function.digests.end());
    for (const auto& [key, run] : function.runs) {
      entries += run.entry;
      data += run.block;
    }
    const std::string info =
        IohDataSet::headerLine(function.id, function.name, function.dimension,
                               IohDataSet::digestsText(digests), data.size(),
                               function.algorithm) +
        "\n%\n" + entries + '\n';
    const std::string& oldData = old != nullptr ? old->listed : std::string();
    if (old != nullptr && old->infoText == info &&
        old->dataFileBytes == data.size()) {
      return;
    }
    DataSetFiles::makeDirectory(at(function.dataFolder()));
    const std::string dataFile = at(function.dataName());
    if (data.compare(0, oldData.size(), oldData) == 0) {
      // The listed blocks stay; anything after them (a killed append's) is
      // written over, and the meta-data names the new blocks last.
      DataSetFiles::writeFrom(dataFile,
                              std::string_view(data).substr(oldData.size()),
                              oldData.size(), old == nullptr);
      DataSetFiles::replaceFile(at(function.infoName()), info);
      DataSetFiles::syncFolder(destination_);
      return;
    }
    const std::string staged = function.dataName() + IohDataSet::kStagedSuffix;
    DataSetFiles::writeFrom(at(staged), data, 0, true);
    const std::size_t third = info.find("\n%\n") + 3;
    DataSetFiles::replaceFile(
        at(function.infoName()),
        info.substr(0, third) + staged +
            info.substr(third + function.dataName().size()));
    DataSetFiles::syncFolder(destination_);
    IohDataSet::settle(destination_, function.infoName(), function.dataName());
  }

  std::string destination_;
  std::vector<std::string> sources_;
};
