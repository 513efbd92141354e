// A part of a split run that cannot be read or joined: a file that is not a
// whole part file, or a part of another run. One complete line.
#pragma once

#include "cli/ToolError.h"

class PartError : public ToolError {
 public:
  using ToolError::ToolError;
};
