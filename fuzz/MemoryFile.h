// A file that lives in memory only (memfd_create) and is reached by a path,
// so that code which opens files by name, as the instance loader does, can
// read bytes made in the process without touching the disk. Each open() of
// path() starts at the first byte.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/SystemReason.h"

class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("knapsack-instance", MFD_CLOEXEC)) {
    if (fd_ < 0) fail("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Makes the file hold exactly these bytes.
  void assign(std::string_view bytes) {
    if (ftruncate(fd_, 0) != 0) fail("ftruncate");
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written =
          pwrite(fd_, bytes.data() + done, bytes.size() - done,
                 static_cast<off_t>(done));
      if (written < 0) {
        if (errno == EINTR) continue;
        fail("pwrite");
      }
      done += static_cast<std::size_t>(written);
    }
  }

  const char* path() const { return path_.c_str(); }

 private:
  [[noreturn]] static void fail(const char* call) {
    throw std::runtime_error(std::string(call) + " : " + systemReason(errno));
  }

  int fd_;
  std::string path_;
};
