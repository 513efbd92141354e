// What the tools share around their own work: the usage error, the warning
// line and main's one catch, which turns every failure into one line on
// stderr after the tool's name and the documented status (2 for a command
// line that cannot be understood, 1 for anything else).
#pragma once

#include <cerrno>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "base/SystemReason.h"
#include "base/ToolError.h"

// "reason ; usage".
inline UsageError usageError(const std::string& reason, const char* usage) {
  return UsageError(reason + " ; " + usage);
}

// "N arguments attendus, M donnés", with French agreement for 0 and 1.
inline std::string argumentCountReason(const char* wanted, int given) {
  return std::string(wanted) + " arguments attendus, " + std::to_string(given) +
         (given <= 1 ? " donné" : " donnés");
}

// A lone --help or -h: the usage line on stdout, status 0; a stdout that
// cannot take it (full, closed) is a failure, not a silent success.
inline bool printedHelp(int argc, char* argv[], const char* usage) {
  if (argc != 2) return false;
  const std::string argument = argv[1];
  if (argument != "--help" && argument != "-h") return false;
  errno = 0;
  std::cout << usage << '\n' << std::flush;
  if (!std::cout) {
    throw ToolError(ToolError::Kind::kOutputUnwritable,
                    "impossible d'écrire l'aide : " + systemReason(errno));
  }
  return true;
}

inline void warn(const char* programName, const std::string& message) {
  std::cerr << programName << ": attention : " << message << '\n';
}

// Runs `run` (which returns the exit status) and reports what it throws.
template <class Run>
int runTool(const char* programName, Run run) {
  const auto fail = [programName](int status, const char* message) {
    std::cerr << programName << ": " << message << '\n';
    return status;
  };
  try {
    return run();
  } catch (const ToolError& e) {
    return fail(e.status(), e.what());
  } catch (const std::bad_alloc&) {
    return fail(1, "mémoire insuffisante");
  } catch (const std::exception& e) {
    return fail(1, e.what());
  }
}
