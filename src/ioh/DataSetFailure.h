// Why an IOHprofiler data set could not take a run, as facts (the file, what
// was refused, the values found and expected, the system's errno):
// DataSetError carries them, and frenchMessage() makes the programs' one-line
// message of them. Other front ends make their own message from the same
// facts.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "base/PrintableText.h"
#include "base/SystemReason.h"
#include "base/ToolError.h"

struct DataSetFailure {
  enum class Kind {
    kSystem,           // `action` on `file` failed with errorNumber
    kNotWritable,      // `file` cannot be written: errorNumber
    kNotAFolder,       // `file` exists and is no folder
    kIncomplete,       // a stopped run: `count` of `expected` evaluations
    kNotMetaData,      // the .info is not the three lines
    kMissingData,      // no data file for `count` runs listed in `other`
    kNotDataFile,      // the data file is not of the format
    kBlockCount,       // `count` blocks for `expected` runs listed in `other`
    kBlockBytes,       // listed blocks are `count` bytes, `other` says
                       // `expected`
    kUnreadableKey,    // header key `key` unreadable: `theirs`
    kOtherValue,       // header key `key`: `theirs` in the file, `ours` here
    kOtherInstance,    // instance id `count`: digest `theirs`, here `ours`
    kThirdLine,        // the third line does not start with `ours`
    kUnreadableEntry,  // a run entry `theirs` not of the format
    kNoSeeds,          // the runs there record no seed
    kOtherBudget,      // `theirs` evaluations there, `expected` here
    kDuplicate,        // instance id `count`, seed `expected` already there
    kOtherName,        // function `count` named `theirs` there, `ours` here
    // A merge's: the folder or file at fault, the sources' runs that do not
    // fit together.
    kCannotRead,        // `file` cannot be read: errorNumber
    kTwoInfoFiles,      // function `count` has another .info, `other`
    kNoDataSet,         // a source without any .info
    kNotOfFormat,       // header key `key` is `theirs`, not `ours`
    kOtherAttribute,    // dynamicAttribute is `theirs`
    kUnreadableHeader,  // DIM, instanceDigests or dataBytes unreadable
    kEntryWithoutSeed,  // a run entry `theirs` without its seed
    kTwoBudgets,        // budgets `ours` and `theirs` in one function
    kNoDigest,          // no digest for instance id `count`
    kListedTwice,       // run (instance id `count`, seed `expected`)
    kShortData,         // data file of `count` bytes, `other` lists
                        // `expected`
    kNotTheirBlocks,    // the `count` bytes listed in `other` are not
                        // their `expected` blocks
    kDoesNotFit,        // header value `key`: `theirs` here, `ours` in
                        // `other` (key "digest": instance id `count`)
    kRunElsewhere,      // run (`count`, `expected`) also in `other`,
                        // with other data
  };
  // What a kSystem failure was doing.
  enum class Action {
    kOpen,
    kOpenFile,
    kLock,
    kWrite,
    kCreateFolder,
    kSync,
    kRead,
    kReplace,
    kRemove
  };

  // A kNotAFolder failure is the system's ENOTDIR, for the front ends that
  // report the system's errors as such.
  explicit DataSetFailure(Kind failureKind, std::string failedFile)
      : kind(failureKind),
        file(std::move(failedFile)),
        errorNumber(failureKind == Kind::kNotAFolder ? ENOTDIR : 0) {}

  Kind kind;
  std::string file;
  Action action = Action::kOpen;
  int errorNumber;
  std::uint64_t count = 0;
  std::uint64_t expected = 0;
  std::string key;
  std::string theirs;
  std::string ours;
  std::string other;
  bool zeroSeed = false;  // kDuplicate: the seed given was 0, recorded as 1
  bool merging = false;   // refused by a merge rather than by an append
};

namespace data_set_failure_detail {

// A run of a merge's facts: instance id `count`, seed `expected`.
inline std::string runName(const DataSetFailure& f) {
  return "l'exécution de l'instance " + std::to_string(f.count) +
         " avec la graine " + std::to_string(f.expected);
}

inline const char* actionText(DataSetFailure::Action action) {
  switch (action) {
    case DataSetFailure::Action::kOpen:
      return "impossible d'ouvrir";
    case DataSetFailure::Action::kOpenFile:
      return "impossible d'ouvrir le fichier";
    case DataSetFailure::Action::kLock:
      return "impossible de verrouiller";
    case DataSetFailure::Action::kWrite:
      return "impossible d'écrire";
    case DataSetFailure::Action::kCreateFolder:
      return "impossible de créer le dossier";
    case DataSetFailure::Action::kSync:
      return "impossible de synchroniser";
    case DataSetFailure::Action::kRead:
      return "erreur de lecture";
    case DataSetFailure::Action::kReplace:
      return "impossible de remplacer";
    case DataSetFailure::Action::kRemove:
      break;
  }
  return "impossible de supprimer";
}

// What another value of a header key means.
inline std::string otherValueText(const std::string& key) {
  if (key == "DIM") return "un autre nombre d'objets";
  if (key == "algId") return "un autre algorithme";
  if (key == "funcId") return "une autre fonction";
  if (key == "funcName") return "un autre nom de fonction";
  if (key == "suite") return "une autre suite";
  if (key == "maximization") return "un autre sens d'optimisation";
  return "un autre attribut par exécution";
}

// A merge's reason, which always refuses the merge.
inline std::pair<std::string, bool> mergeReason(const DataSetFailure& f) {
  using Kind = DataSetFailure::Kind;
  const auto number = [](std::uint64_t n) { return std::to_string(n); };
  switch (f.kind) {
    case Kind::kCannotRead:
      return {systemReason(f.errorNumber), true};
    case Kind::kTwoInfoFiles:
      return {"la fonction " + number(f.count) +
                  " y a deux fichiers de méta-données (" + f.other + ")",
              true};
    case Kind::kNoDataSet:
      return {
          "aucun jeu de données IOHprofiler (pas de fichier "
          "IOHprofiler_f<id>_<nom>.info)",
          true};
    case Kind::kNotOfFormat:
      return {f.key + " = " + printable(f.theirs, true) + ", pas " + f.ours +
                  " : pas un jeu de données de knapsack-rs-trace de ce format",
              true};
    case Kind::kOtherAttribute:
      return {"un autre attribut par exécution : " + f.key + " = " +
                  printable(f.theirs, true),
              true};
    case Kind::kUnreadableHeader:
      return {"en-tête illisible : DIM, instanceDigests ou dataBytes", true};
    case Kind::kEntryWithoutSeed:
      return {"entrée d'exécution sans graine : " + printable(f.theirs, true),
              true};
    case Kind::kTwoBudgets:
      return {"deux budgets : " + f.ours + " et " + printable(f.theirs, true),
              true};
    case Kind::kNoDigest:
      return {"pas d'empreinte pour l'instance " + number(f.count), true};
    case Kind::kListedTwice:
      return {runName(f) + " y figure deux fois", true};
    case Kind::kShortData:
      return {"incomplet : " + number(f.count) + " octets, " + f.other +
                  " en liste " + number(f.expected),
              true};
    case Kind::kNotTheirBlocks:
      return {"les " + number(f.count) +
                  " octets des exécutions listées dans " + f.other +
                  " ne sont pas leurs " + number(f.expected) + " blocs",
              true};
    case Kind::kDoesNotFit: {
      std::string what = f.key == "funcName" ? "un autre nom de fonction"
                         : f.key == "algId"  ? "un autre algorithme"
                         : f.key == "DIM"    ? "un autre nombre d'objets"
                         : f.key == "budget"
                             ? "un autre budget"
                             : "une autre instance sous le "
                               "numéro d'instance " +
                                   number(f.count) + " (empreinte)";
      return {what + " : " + f.theirs + " ici, " + f.ours + " dans " +
                  printable(f.other, false),
              true};
    }
    default:
      break;
  }
  return {runName(f) + " est aussi dans " + printable(f.other, false) +
              ", avec d'autres données",
          true};
}

// The reason, and whether the run is refused (" ; rien n'est ajouté ..."):
// an append's here, a merge's from mergeReason().
inline std::pair<std::string, bool> frenchReason(const DataSetFailure& f) {
  using Kind = DataSetFailure::Kind;
  const auto number = [](std::uint64_t n) { return std::to_string(n); };
  switch (f.kind) {
    case Kind::kSystem:
      return {std::string(actionText(f.action)) + " : " +
                  systemReason(f.errorNumber),
              false};
    case Kind::kNotWritable:
      return {"impossible d'écrire : " + systemReason(f.errorNumber), true};
    case Kind::kNotAFolder:
      return {"ce n'est pas un dossier", false};
    case Kind::kIncomplete:
      return {"exécution incomplète (" + number(f.count) + " évaluations sur " +
                  number(f.expected) + ")",
              true};
    case Kind::kNotMetaData:
      return {
          "pas les trois lignes de méta-données attendues "
          "(en-tête, %, fichier de données et exécutions)",
          true};
    case Kind::kMissingData:
      return {"fichier absent, pour " + number(f.count) +
                  " exécutions listées dans " + f.other,
              true};
    case Kind::kNotDataFile:
      return {"ce n'est pas un fichier de données de ce format", true};
    case Kind::kBlockCount:
      return {number(f.count) + " blocs pour " + number(f.expected) +
                  " exécutions listées dans " + f.other,
              true};
    case Kind::kBlockBytes:
      return {"les blocs des exécutions listées font " + number(f.count) +
                  " octets, " + f.other + " en attend " + number(f.expected) +
                  " (fichier modifié)",
              true};
    case Kind::kUnreadableKey:
      return {f.key + " illisible : " + printable(f.theirs, true), true};
    case Kind::kOtherValue:
      return {otherValueText(f.key) + " : " + f.key + " = " +
                  printable(f.theirs, true) + " dans le fichier, " + f.ours +
                  " pour cette exécution",
              true};
    case Kind::kOtherInstance:
      return {"une autre instance sous le numéro d'instance " +
                  number(f.count) + " (empreinte " + printable(f.theirs, true) +
                  " dans le fichier, " + f.ours +
                  " pour celle-ci ; --instance-id ou --function-id)",
              true};
    case Kind::kThirdLine:
      return {"la troisième ligne ne commence pas par " + f.ours, true};
    case Kind::kUnreadableEntry:
      return {"entrée d'exécution illisible : " + printable(f.theirs, true),
              true};
    case Kind::kNoSeeds:
      return {
          "ses exécutions n'enregistrent pas leur graine (fichiers d'une "
          "version antérieure) : un doublon n'y serait pas vu, un autre "
          "dossier ou --function-id",
          true};
    case Kind::kOtherBudget:
      return {"un autre budget : " + printable(f.theirs, true) +
                  " évaluations dans le fichier, " + number(f.expected) +
                  " pour cette exécution (un budget par dossier, ou "
                  "--function-id)",
              true};
    case Kind::kDuplicate:
      return {"l'exécution de l'instance " + number(f.count) +
                  " avec la graine " + number(f.expected) + " y est déjà" +
                  (f.zeroSeed ? " (la graine 0 est la 1)" : ""),
              true};
    case Kind::kOtherName:
      return {"la fonction " + number(f.count) + " s'y nomme « " +
                  printable(f.theirs, true) + " », pas « " + f.ours +
                  " » (--function-id ou --function-name)",
              true};
    default:
      return mergeReason(f);
  }
}

}  // namespace data_set_failure_detail

// "file: reason", in French; a refusal adds that nothing is appended.
inline std::string frenchMessage(const DataSetFailure& failure) {
  const auto [reason, refusal] = data_set_failure_detail::frenchReason(failure);
  std::string text = printable(failure.file, false);
  text += ": ";
  text += reason;
  if (refusal || failure.merging) {
    text += failure.merging ? " ; rien n'est fusionné"
                            : " ; rien n'est ajouté au jeu de données";
  }
  return text;
}

// What failed: the file system (a file read, or one written), or the data
// set, which refuses the run or the merge.
inline ToolError::Kind errorKind(const DataSetFailure& failure) {
  using Kind = DataSetFailure::Kind;
  using Action = DataSetFailure::Action;
  switch (failure.kind) {
    case Kind::kCannotRead:
      return ToolError::Kind::kInputUnreadable;
    case Kind::kSystem:
      return failure.action == Action::kRead ||
                     failure.action == Action::kOpenFile
                 ? ToolError::Kind::kInputUnreadable
                 : ToolError::Kind::kOutputUnwritable;
    case Kind::kNotWritable:
      return ToolError::Kind::kOutputUnwritable;
    case Kind::kNotAFolder:
      // A merge reads its folders first; an append writes its own.
      return failure.merging ? ToolError::Kind::kInputUnreadable
                             : ToolError::Kind::kOutputUnwritable;
    default:
      return ToolError::Kind::kDataSetRefused;
  }
}

// A data set that cannot take the run. what() is one line of text, starting
// with the file; failure() holds the facts it was made of.
class DataSetError : public ToolError {
 public:
  explicit DataSetError(DataSetFailure failure)
      : ToolError(errorKind(failure), frenchMessage(failure)),
        failure_(std::move(failure)) {}

  const DataSetFailure& failure() const { return failure_; }

 private:
  DataSetFailure failure_;
};
