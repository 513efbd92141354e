// The file operations under a data set, each safe against a crash or a kill
// at any moment: a step reaches the disk before the next one starts, a file
// is replaced whole through a rename, a failed write puts the file back. A
// failure throws the DataSetError naming the file and what was being done.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "ioh/DataSetFailure.h"

class DataSetFiles {
 public:
  static DataSetError systemError(const std::string& file,
                                  DataSetFailure::Action action,
                                  int errorNumber) {
    DataSetFailure f(DataSetFailure::Kind::kSystem, file);
    f.action = action;
    f.errorNumber = errorNumber;
    return DataSetError(std::move(f));
  }

  // The folder and those above it, made where missing.
  static void makeDirectory(const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
      throw systemError(directory, DataSetFailure::Action::kCreateFolder,
                        error.value());
    }
    if (!std::filesystem::is_directory(directory, error)) {
      throw DataSetError(
          DataSetFailure(DataSetFailure::Kind::kNotAFolder, directory));
    }
  }

  // All of `bytes` at `offset`; 0 or the errno.
  static int writeAt(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
      const ssize_t written =
          ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
      offset += static_cast<std::uint64_t>(written);
    }
    return 0;
  }

  // A folder's entries reach the disk (a rename or a new file in it).
  static void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw systemError(folder, DataSetFailure::Action::kOpen, errno);
    const int reason = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their renames are as safe as
    // they get.
    if (reason != 0 && reason != EINVAL && reason != ENOTSUP) {
      throw systemError(folder, DataSetFailure::Action::kSync, reason);
    }
  }

  // The file's length, or nothing when it does not exist.
  static std::optional<std::uint64_t> fileSize(const std::string& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
      if (errno == ENOENT) return std::nullopt;
      throw systemError(file, DataSetFailure::Action::kOpenFile, errno);
    }
    return static_cast<std::uint64_t>(status.st_size);
  }

  // `length` bytes of the file from `offset`, fewer where it ends.
  static std::string readRange(const std::string& file, std::uint64_t offset,
                               std::uint64_t length) {
    std::string bytes(length, '\0');
    if (length == 0) return bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      throw systemError(file, DataSetFailure::Action::kOpenFile, errno);
    std::size_t got = 0;
    while (got < length) {
      const ssize_t n = ::pread(fd, bytes.data() + got, length - got,
                                static_cast<off_t>(offset + got));
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        const int reason = errno;
        ::close(fd);
        throw systemError(file, DataSetFailure::Action::kRead, reason);
      }
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
  }

  // The file's contents, or nothing when it does not exist.
  static std::optional<std::string> readFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return std::nullopt;
      throw systemError(file, DataSetFailure::Action::kOpenFile, errno);
    }
    std::string contents;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
      contents.reserve(static_cast<std::size_t>(status.st_size));
    }
    char buffer[65536];
    while (true) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        const int reason = errno;
        ::close(fd);
        throw systemError(file, DataSetFailure::Action::kRead, reason);
      }
      contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
  }

  // Writes a new file beside the old one, makes it reach the disk, then
  // renames it over the old one; a failure leaves the old one and no new.
  static void replaceFile(const std::string& file,
                          const std::string& contents) {
    const std::string temporary = temporaryOf(file);
    const int fd = ::open(temporary.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw systemError(file, DataSetFailure::Action::kWrite, errno);
    int reason = writeAt(fd, contents, 0);
    if (reason == 0 && ::fsync(fd) != 0) reason = errno;
    if (::close(fd) != 0 && reason == 0) reason = errno;
    if (reason == 0 && std::rename(temporary.c_str(), file.c_str()) != 0) {
      reason = errno;
    }
    if (reason != 0) {
      ::unlink(temporary.c_str());
      throw systemError(file, DataSetFailure::Action::kReplace, reason);
    }
  }

  // `bytes` at `offset` of `file`, the file ending after them, on the disk;
  // a file `created` here has its name reach the disk too.
  static void writeFrom(const std::string& file, std::string_view bytes,
                        std::uint64_t offset, bool created) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw systemError(file, DataSetFailure::Action::kOpen, errno);
    const int reason = writeToEnd(fd, bytes, offset);
    ::close(fd);
    if (reason != 0) {
      throw systemError(file, DataSetFailure::Action::kWrite, reason);
    }
    if (created) syncFolder(std::filesystem::path(file).parent_path().string());
  }

  // Removes the file (one already gone is not a failure), the removal
  // reaching the disk.
  static void removeFile(const std::string& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      throw systemError(file, DataSetFailure::Action::kRemove, errno);
    }
    syncFolder(std::filesystem::path(file).parent_path().string());
  }

  // Removes what replaceFile() and nameAlso() leave of the files whose name
  // starts with `prefix` when killed (their name, ".tmp", a process id).
  // REQUIRES: no other process writes these files (their lock is held).
  static void sweepTemporariesIn(const std::string& folder,
                                 std::string_view prefix) {
    const auto isTemporary = [prefix](const std::string& name) {
      const std::size_t at = name.rfind(kTemporaryMark);
      const std::size_t digits = at + kTemporaryMark.size();
      return name.compare(0, prefix.size(), prefix) == 0 && at != name.npos &&
             digits < name.size() &&
             std::all_of(name.begin() + static_cast<std::ptrdiff_t>(digits),
                         name.end(),
                         [](char c) { return c >= '0' && c <= '9'; });
    };
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end;
         !error && it != end; it.increment(error)) {
      if (isTemporary(it->path().filename().string())) {
        std::filesystem::remove(it->path(), error);
        error.clear();
      }
    }
  }

  // Makes `to` name the file that `from` names, replacing in one step what
  // `to` named. `from` keeps its name where the file system has hard links;
  // elsewhere the file is renamed, and only `to` names it.
  static void nameAlso(const std::string& from, const std::string& to) {
    const std::string link = temporaryOf(to);
    ::unlink(link.c_str());
    if (::link(from.c_str(), link.c_str()) == 0) {
      if (std::rename(link.c_str(), to.c_str()) != 0) {
        const int reason = errno;
        ::unlink(link.c_str());
        throw systemError(to, DataSetFailure::Action::kReplace, reason);
      }
      // A rename onto a name of the same file (a step cut after its rename
      // and run again) leaves both names.
      ::unlink(link.c_str());
    } else if (errno == EPERM || errno == ENOTSUP || errno == EMLINK ||
               errno == ENOSYS) {
      if (std::rename(from.c_str(), to.c_str()) != 0) {
        throw systemError(to, DataSetFailure::Action::kReplace, errno);
      }
    } else {
      throw systemError(to, DataSetFailure::Action::kWrite, errno);
    }
  }

  // An exclusive flock() on a file, released on destruction.
  class Lock {
   public:
    explicit Lock(const std::string& lockPath) {
      fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ < 0)
        throw systemError(lockPath, DataSetFailure::Action::kOpen, errno);
      while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
          const int reason = errno;
          ::close(fd_);
          throw systemError(lockPath, DataSetFailure::Action::kLock, reason);
        }
      }
    }
    ~Lock() { ::close(fd_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    int fd_ = -1;
  };

  // Bytes written over a file from `offset` to its end, reaching the disk;
  // until keep(), the destructor puts the file back as it was: `tail` (what
  // followed `offset`) written back, or the file removed when it did not
  // exist.
  class TailWrite {
   public:
    TailWrite(std::string file, std::uint64_t offset, std::string tail,
              bool existed)
        : file_(std::move(file)),
          offset_(offset),
          tail_(std::move(tail)),
          existed_(existed) {
      fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ < 0)
        throw systemError(file_, DataSetFailure::Action::kOpen, errno);
    }
    ~TailWrite() {
      if (kept_) {
        ::close(fd_);
        return;
      }
      // Best effort: the first failure is the one reported.
      if (!existed_) {
        ::close(fd_);
        ::unlink(file_.c_str());
        return;
      }
      if (written_) writeToEnd(fd_, tail_, offset_);
      ::close(fd_);
    }
    TailWrite(const TailWrite&) = delete;
    TailWrite& operator=(const TailWrite&) = delete;

    void write(std::string_view bytes) {
      written_ = true;
      const int reason = writeToEnd(fd_, bytes, offset_);
      if (reason != 0)
        throw systemError(file_, DataSetFailure::Action::kWrite, reason);
      // A new file's name must reach the disk too.
      if (!existed_) {
        syncFolder(std::filesystem::path(file_).parent_path().string());
      }
    }

    void keep() { kept_ = true; }

   private:
    std::string file_;
    std::uint64_t offset_;
    std::string tail_;
    bool existed_;
    int fd_ = -1;
    bool written_ = false;
    bool kept_ = false;
  };

 private:
  static constexpr std::string_view kTemporaryMark = ".tmp";

  // The name under which this process makes `file` before it takes the
  // file's own name.
  static std::string temporaryOf(const std::string& file) {
    std::string name = file;
    name += kTemporaryMark;
    name += std::to_string(getpid());
    return name;
  }

  // `bytes` at `offset`, the file ending after them, on the disk; 0 or the
  // errno.
  static int writeToEnd(int fd, std::string_view bytes, std::uint64_t offset) {
    int reason = writeAt(fd, bytes, offset);
    if (reason == 0 &&
        ::ftruncate(fd, static_cast<off_t>(offset + bytes.size())) != 0) {
      reason = errno;
    }
    if (reason == 0 && ::fsync(fd) != 0) reason = errno;
    return reason;
  }
};
