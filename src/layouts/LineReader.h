// Reads a text file, or standard input for "-", one line at a time, with
// line numbers for messages. A line is returned without its '\n' and without
// a '\r' just before it, so files with Windows line endings read the same.
// Open and read failures throw InstanceError naming the file.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ReadFailure.h"

class LineReader {
 public:
  // Lines are numbers and short names: a longer one means a file of another
  // kind (or /dev/zero), and the cap keeps memory bounded on it.
  static constexpr std::size_t kMaxLineLength = 65536;

  explicit LineReader(const std::string& fileName)
      : fileName_(fileName),
        file_(nullptr, &std::fclose),
        buffer_(kChunk + kMaxLineLength) {
    if (fileName == "-") {
      in_ = stdin;
      return;
    }
    errno = 0;
    file_.reset(std::fopen(fileName.c_str(), "rb"));
    if (!file_) throw systemError(ReadFailure::Kind::kCannotOpen, errno);
    in_ = file_.get();
  }

  // Sets `line` to the next line and returns true, or returns false at the
  // end of the file. `line` stays valid until the next call.
  bool next(std::string_view& line) {
    for (;;) {
      const char* start = buffer_.data() + begin_;
      const std::size_t available = end_ - begin_;
      const auto* newline = static_cast<const char*>(
          std::memchr(start + scanned_, '\n', available - scanned_));
      if (newline != nullptr) {
        const auto length = static_cast<std::size_t>(newline - start);
        if (length > kMaxLineLength) tooLong();
        begin_ += length + 1;
        scanned_ = 0;
        return take(std::string_view(start, length), line);
      }
      scanned_ = available;
      if (available > kMaxLineLength) tooLong();
      if (atEnd_) {
        if (available == 0) return false;
        begin_ = end_;
        scanned_ = 0;
        return take(std::string_view(start, available), line);
      }
      fill();
    }
  }

  // The number of the line last returned, from 1; 0 before the first.
  std::int64_t lineNumber() const { return lineNumber_; }

  // The file as the programs' messages name it.
  std::string name() const {
    return frenchFileName(fileName_, fileName_ == "-");
  }

  // The failure, of the file as a whole.
  ReadFailure failure(ReadFailure::Kind kind) const {
    ReadFailure f(kind);
    f.file = fileName_;
    f.standardInput = fileName_ == "-";
    return f;
  }

  // The failure, at the line last returned.
  ReadFailure failureAtLine(ReadFailure::Kind kind) const {
    ReadFailure f = failure(kind);
    f.line = lineNumber_;
    return f;
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  [[noreturn]] void tooLong() {
    ++lineNumber_;
    ReadFailure f = failureAtLine(ReadFailure::Kind::kLineTooLong);
    f.max = kMaxLineLength;
    throw InstanceError(std::move(f));
  }

  InstanceError systemError(ReadFailure::Kind kind, int errorNumber) const {
    ReadFailure f = failure(kind);
    f.errorNumber = errorNumber;
    return InstanceError(std::move(f));
  }

  bool take(std::string_view text, std::string_view& line) {
    ++lineNumber_;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line = text;
    return true;
  }

  // Moves the unread part, shorter than a line, to the front and reads one
  // more chunk after it.
  void fill() {
    const std::size_t available = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, available);
    begin_ = 0;
    end_ = available;
    errno = 0;
    const std::size_t got =
        std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, in_);
    end_ += got;
    if (got == 0) {
      if (std::ferror(in_) != 0) {
        throw systemError(ReadFailure::Kind::kCannotRead, errno);
      }
      atEnd_ = true;
    }
  }

  std::string fileName_;
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
  std::FILE* in_ = nullptr;
  std::vector<char> buffer_;
  // The unread bytes are buffer_[begin_, end_); the first scanned_ of them
  // are known to hold no '\n'.
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;
  bool atEnd_ = false;
  std::int64_t lineNumber_ = 0;
};
