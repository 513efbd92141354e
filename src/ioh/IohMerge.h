// Merges IOHprofiler data sets that knapsack-rs-trace wrote into one folder,
// DEST: the union of their runs, a run (function id, instance id, seed) that
// is already there with the same data taken once. Everything is checked
// before anything is written (ToolError, DEST as it was); each function is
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

#include "cli/PrintableText.h"
#include "cli/SystemReason.h"
#include "cli/ToolError.h"
#include "cli/Writable.h"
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
    IohDataSet::makeDirectory(destination_);
    const IohDataSet::Lock lock(at(IohDataSet::kLockName));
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

  static ToolError refused(const std::string& file, const std::string& why) {
    return ToolError(printable(file, false) + ": " + why +
                     " ; rien n'est fusionné");
  }

  // Every function of a folder the trace tool wrote, as its meta-data lists
  // it, or for DEST those of `only`. A source must hold at least one; DEST
  // may hold none.
  static Folder readFolder(const std::string& folder,
                           const std::set<std::uint32_t>* only) {
    const bool destination = only != nullptr;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
      throw refused(folder, systemReason(errno));
    }
    if (!S_ISDIR(status.st_mode))
      throw refused(folder, "ce n'est pas un dossier");
    Folder functions;
    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, error), end;
         !error && it != end; it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    if (error) throw refused(folder, systemReason(error.value()));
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
        throw refused(file, "la fonction " + std::to_string(parsed->first) +
                                " y a deux fichiers de méta-données (" +
                                it->second.infoName() + ")");
      }
    }
    if (functions.empty() && !destination) {
      throw refused(folder,
                    "aucun jeu de données IOHprofiler (pas de fichier "
                    "IOHprofiler_f<id>_<nom>.info)");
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
    const std::optional<std::string> info = IohDataSet::readFile(file);
    if (!info) throw refused(file, systemReason(ENOENT));
    function.infoText = *info;
    const auto line = IohDataSet::lines(*info);
    if (!line || line->size() != 3 || (*line)[1] != "%") {
      throw refused(file,
                    "pas les trois lignes de méta-données attendues "
                    "(en-tête, %, fichier de données et exécutions)");
    }
    const std::map<std::string, std::string> keys =
        IohDataSet::headerKeys((*line)[0]);
    const auto value = [&keys](const char* key) -> std::string {
      const auto it = keys.find(key);
      return it == keys.end() ? "(absent)" : it->second;
    };
    const std::pair<const char*, std::string> kExpected[] = {
        {"suite", std::string("'") + IohDataSet::kSuite + "'"},
        {"algId", std::string("'") + IohDataSet::kAlgorithm + "'"},
        {"maximization", "T"},
        {"funcId", std::to_string(id)},
        {"funcName", "'" + name + "'"}};
    if (keys.find(IohDataSet::kSeedKey) == keys.end()) {
      throw refused(file, IohDataSet::noSeedsReason());
    }
    for (const auto& [key, expected] : kExpected) {
      if (value(key) != expected) {
        throw refused(file, std::string(key) + " = " +
                                printable(value(key), true) + ", pas " +
                                expected +
                                " : pas un jeu de données de "
                                "knapsack-rs-trace de ce format");
      }
    }
    if (value(IohDataSet::kSeedKey) != IohDataSet::kSeedAttribute) {
      throw refused(file, std::string("un autre attribut par exécution : ") +
                              IohDataSet::kSeedKey + " = " +
                              printable(value(IohDataSet::kSeedKey), true));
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
      throw refused(file, "en-tête illisible : DIM, " +
                              std::string(IohDataSet::kDigestsKey) + " ou " +
                              IohDataSet::kBytesKey);
    }
    function.dimension = *dimension;
    for (const auto& [instance, digest] : *digests) {
      function.digests[instance] = digest;
    }
    function.listedBytes = std::stoull(bytesText);
    // The data file, under its name or a killed merge's staged one.
    std::string_view entries = (*line)[2];
    std::string dataName = function.dataName();
    const std::string staged = dataName + IohDataSet::kStagedSuffix;
    if (entries.substr(0, staged.size()) == staged) {
      dataName = staged;
    } else if (entries.substr(0, dataName.size()) != dataName) {
      throw refused(file, "la troisième ligne ne commence pas par " + dataName);
    }
    entries.remove_prefix(dataName.size());
    const auto parsed = IohDataSet::parseEntries(entries);
    if (!parsed) {
      throw refused(
          file, "entrée d'exécution illisible : " +
                    printable(entries.substr(0, entries.find(", ", 2)), true));
    }
    const std::string dataFile =
        (std::filesystem::path(folder) / dataName).string();
    const std::vector<std::string> blocks =
        readBlocks(dataFile, function.listedBytes, parsed->size(), function);
    for (std::size_t i = 0; i < parsed->size(); ++i) {
      const IohDataSet::Entry& entry = (*parsed)[i];
      if (!entry.seed) {
        throw refused(file, "entrée d'exécution sans graine : " +
                                printable(entry.text, true));
      }
      if (function.evaluations.empty())
        function.evaluations = entry.evaluations;
      if (entry.evaluations != function.evaluations) {
        throw refused(file, "deux budgets : " + function.evaluations + " et " +
                                printable(entry.evaluations, true));
      }
      if (function.digests.count(entry.instanceId) == 0) {
        throw refused(file, "pas d'empreinte pour l'instance " +
                                std::to_string(entry.instanceId));
      }
      Run run{entry.instanceId, *entry.seed, std::string(entry.text),
              blocks[i]};
      if (!function.runs.emplace(std::make_pair(run.instanceId, run.seed), run)
               .second) {
        throw refused(file, runName(run) + " y figure deux fois");
      }
    }
    return function;
  }

  // The listed runs' blocks: the first `bytes` bytes of the data file, in
  // `runs` blocks. What follows them (a killed append's) is left out.
  static std::vector<std::string> readBlocks(const std::string& file,
                                             std::uint64_t bytes,
                                             std::size_t runs,
                                             Function& function) {
    const std::optional<std::uint64_t> size = IohDataSet::fileSize(file);
    if (!size) {
      if (runs == 0 && bytes == 0) return {};
      throw refused(file, "fichier absent, pour " + std::to_string(runs) +
                              " exécutions listées dans " +
                              function.infoName());
    }
    function.dataFileBytes = *size;
    if (*size < bytes) {
      throw refused(file, "incomplet : " + std::to_string(*size) + " octets, " +
                              function.infoName() + " en liste " +
                              std::to_string(bytes));
    }
    function.listed = IohDataSet::readRange(file, 0, bytes);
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
      throw refused(file, "les " + std::to_string(bytes) +
                              " octets des exécutions listées dans " +
                              function.infoName() + " ne sont pas leurs " +
                              std::to_string(runs) + " blocs");
    }
    return blocks;
  }

  static std::string runName(const Run& run) {
    return "l'exécution de l'instance " + std::to_string(run.instanceId) +
           " avec la graine " + std::to_string(run.seed);
  }

  // DEST with every source's runs added; throws what does not fit.
  static Folder combine(Folder merged, const std::vector<Folder>& sources) {
    for (const Folder& source : sources) {
      for (const auto& named : source) {
        const Function& theirs = named.second;
        const auto [it, added] = merged.emplace(named.first, theirs);
        if (added) continue;
        Function& ours = it->second;
        const auto differ = [&](const std::string& what,
                                const std::string& mine,
                                const std::string& other) {
          if (mine == other) return;
          std::string why = what;
          why += " : ";
          why += other;
          why += " ici, ";
          why += mine;
          why += " dans ";
          why += printable(ours.infoFile, false);
          throw refused(theirs.infoFile, why);
        };
        differ("un autre nom de fonction", ours.name, theirs.name);
        differ("un autre nombre d'objets", std::to_string(ours.dimension),
               std::to_string(theirs.dimension));
        if (!ours.runs.empty() && !theirs.runs.empty()) {
          differ("un autre budget", ours.evaluations, theirs.evaluations);
        }
        if (ours.runs.empty()) ours.evaluations = theirs.evaluations;
        for (const auto& [instance, digest] : theirs.digests) {
          const auto [d, fresh] = ours.digests.emplace(instance, digest);
          if (!fresh) {
            differ("une autre instance sous le numéro d'instance " +
                       std::to_string(instance) + " (empreinte)",
                   d->second, digest);
          }
        }
        for (const auto& [key, run] : theirs.runs) {
          const auto [r, fresh] = ours.runs.emplace(key, run);
          if (!fresh &&
              (r->second.entry != run.entry || r->second.block != run.block)) {
            throw refused(theirs.infoFile, runName(run) + " est aussi dans " +
                                               printable(ours.infoFile, false) +
                                               ", avec d'autres données");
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
        throw refused(file, "impossible d'écrire : " + systemReason(reason));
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
                               IohDataSet::digestsText(digests), data.size()) +
        "\n%\n" + entries + '\n';
    const std::string& oldData = old != nullptr ? old->listed : std::string();
    if (old != nullptr && old->infoText == info &&
        old->dataFileBytes == data.size()) {
      return;
    }
    IohDataSet::makeDirectory(at(function.dataFolder()));
    const std::string dataFile = at(function.dataName());
    if (data.compare(0, oldData.size(), oldData) == 0) {
      // The listed blocks stay; anything after them (a killed append's) is
      // written over, and the meta-data names the new blocks last.
      writeFile(dataFile, std::string_view(data).substr(oldData.size()),
                oldData.size(), old == nullptr);
      IohDataSet::replaceFile(at(function.infoName()), info);
      IohDataSet::syncFolder(destination_);
      return;
    }
    const std::string staged = function.dataName() + IohDataSet::kStagedSuffix;
    writeFile(at(staged), data, 0, true);
    const std::size_t third = info.find("\n%\n") + 3;
    IohDataSet::replaceFile(
        at(function.infoName()),
        info.substr(0, third) + staged +
            info.substr(third + function.dataName().size()));
    IohDataSet::syncFolder(destination_);
    IohDataSet::settle(destination_, function.infoName(), function.dataName());
  }

  // `bytes` at `offset` of `file`, the file ending after them, on the disk.
  static void writeFile(const std::string& file, std::string_view bytes,
                        std::uint64_t offset, bool created) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
      throw IohDataSet::systemError(file, "impossible d'ouvrir", errno);
    int reason = IohDataSet::writeAt(fd, bytes, offset);
    if (reason == 0 &&
        ::ftruncate(fd, static_cast<off_t>(offset + bytes.size())) != 0) {
      reason = errno;
    }
    if (reason == 0 && ::fsync(fd) != 0) reason = errno;
    ::close(fd);
    if (reason != 0) {
      throw IohDataSet::systemError(file, "impossible d'écrire", reason);
    }
    if (created) {
      IohDataSet::syncFolder(
          std::filesystem::path(file).parent_path().string());
    }
  }

  std::string destination_;
  std::vector<std::string> sources_;
};
