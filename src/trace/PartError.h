// A part of a split run that cannot be read or joined: a file that is not a
// whole part file, or a part of another run. what() is one complete line;
// failure() holds the facts it was made of.
#pragma once

#include <utility>

#include "base/ToolError.h"
#include "trace/PartFailure.h"

class PartError : public ToolError {
 public:
  explicit PartError(PartFailure failure)
      : ToolError(frenchMessage(failure)), failure_(std::move(failure)) {}

  const PartFailure& failure() const { return failure_; }

 private:
  PartFailure failure_;
};
