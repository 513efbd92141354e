// The two ways a tool fails: ToolError when its input cannot become an
// instance (status 1), UsageError when its command line cannot be understood
// (status 2). what() is one complete line, printed after the tool's name.
#pragma once

#include <stdexcept>

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
