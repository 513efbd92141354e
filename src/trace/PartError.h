// A part of a split run that cannot be read or joined: a file that is not a
// whole part file, or a part of another run. what() is one complete line;
// failure() holds the facts it was made of.
#pragma once

#include <utility>

#include "base/ToolError.h"
#include "trace/PartFailure.h"

// What failed: the file system, or the part.
inline ToolError::Kind errorKind(const PartFailure& failure) {
  return failure.kind == PartFailure::Kind::kCannotRead
             ? ToolError::Kind::kInputUnreadable
             : ToolError::Kind::kPartRefused;
}

class PartError : public ToolError {
 public:
  explicit PartError(PartFailure failure)
      : ToolError(errorKind(failure), frenchMessage(failure)),
        failure_(std::move(failure)) {}

  const PartFailure& failure() const { return failure_; }

 private:
  PartFailure failure_;
};
