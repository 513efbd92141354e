// How the programs and the module fail: a ToolError names what failed, and
// each front end turns that name into its own report in one place (the
// programs' exit status, the module's exception). what() is one complete
// line, printed after the program's name.
#pragma once

#include <stdexcept>
#include <string>

class ToolError : public std::runtime_error {
 public:
  enum class Kind {
    kUsage,                // the command line cannot be understood (status 2)
    kInputUnreadable,      // a file or folder could not be opened or read
    kOutputUnwritable,     // a file, folder or stream could not be written
    kInstanceInvalid,      // a file read whole holds no instance of its layout
    kPartRefused,          // not a whole part file, or a part of another run
    kDataSetRefused,       // a data set that cannot take the run or the merge
    kArgumentsOutOfRange,  // arguments whose instance cannot be made
  };

  ToolError(Kind failureKind, const std::string& message)
      : std::runtime_error(message), kind(failureKind) {}

  // What a program exits with.
  int status() const { return kind == Kind::kUsage ? 2 : 1; }

  Kind kind;
};

class UsageError : public ToolError {
 public:
  explicit UsageError(const std::string& message)
      : ToolError(Kind::kUsage, message) {}
};
