// Preloaded (LD_PRELOAD) into knapsack-rs-trace and knapsack-rs-merge by
// their tests, to make one system call fail as a full or failing disk would,
// where a real fault is hard to cause: KNAPSACK_FAIL_RENAME=N fails the N-th
// rename() with EIO, KNAPSACK_FAIL_FSYNC=N the N-th fsync() with ENOSPC,
// KNAPSACK_FAIL_LINK=N the N-th link() with EPERM (a file system without
// hard links). Other calls, and every call without the variable, go to the
// C library. KNAPSACK_KILL_AT=N kills
// the process (SIGKILL, as a crashed node) just before the N-th of its
// rename(), fsync(), link(), unlink() and ftruncate() calls: each step of a
// write that must survive being cut.
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// Whether this call, the next of `calls`, is the one to fail.
bool failsNow(const char* variable, std::atomic<int>& calls) {
  const char* n = std::getenv(variable);
  return n != nullptr && ++calls == std::atoi(n);
}

void killIfNow() {
  static std::atomic<int> steps{0};
  const char* n = std::getenv("KNAPSACK_KILL_AT");
  if (n != nullptr && ++steps == std::atoi(n)) kill(getpid(), SIGKILL);
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  static std::atomic<int> calls{0};
  if (failsNow("KNAPSACK_FAIL_RENAME", calls)) {
    errno = EIO;
    return -1;
  }
  killIfNow();
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" int fsync(int fd) {
  static std::atomic<int> calls{0};
  if (failsNow("KNAPSACK_FAIL_FSYNC", calls)) {
    errno = ENOSPC;
    return -1;
  }
  killIfNow();
  static const auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

extern "C" int link(const char* from, const char* to) noexcept {
  killIfNow();
  static std::atomic<int> calls{0};
  if (failsNow("KNAPSACK_FAIL_LINK", calls)) {
    errno = EPERM;
    return -1;
  }
  static const auto real = next<int (*)(const char*, const char*)>("link");
  return real(from, to);
}

extern "C" int unlink(const char* file) noexcept {
  killIfNow();
  static const auto real = next<int (*)(const char*)>("unlink");
  return real(file);
}

extern "C" int ftruncate(int fd, off_t length) noexcept {
  killIfNow();
  static const auto real = next<int (*)(int, off_t)>("ftruncate");
  return real(fd, length);
}
