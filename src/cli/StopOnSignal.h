// Ctrl-C (SIGINT) and SIGTERM during a search. While a StopOnSignal lives,
// either signal only raises a flag, which the search watches and stops at;
// the program then says how far it got and ends by the same signal, so that
// its status is that of a process the signal killed (130 and 143 in a
// shell). The same signal a second time finds its former action back and
// ends the program at once. A signal that the program was started ignoring
// (a background job of a script ignores SIGINT) stays ignored.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdlib>

class StopOnSignal {
 public:
  StopOnSignal() {
    for (Caught& caught : caught_) {
      struct sigaction action {};
      action.sa_handler = handle;
      sigemptyset(&action.sa_mask);
      // SA_RESETHAND gives the second signal its default action.
      action.sa_flags = SA_RESTART | SA_RESETHAND;
      caught.installed =
          sigaction(caught.number, nullptr, &caught.former) == 0 &&
          caught.former.sa_handler != SIG_IGN &&
          sigaction(caught.number, &action, nullptr) == 0;
    }
  }
  ~StopOnSignal() { release(); }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // True once one of the signals has come.
  static const std::atomic<bool>& requested() { return requested_; }

  // Gives both signals their former action back, so that from now on they
  // end the program at once; returns whether one came before.
  bool release() {
    for (Caught& caught : caught_) {
      if (caught.installed) sigaction(caught.number, &caught.former, nullptr);
      caught.installed = false;
    }
    return requested_.load();
  }

  // Ends the program by the signal that came. REQUIRES: requested().
  [[noreturn]] void endBySignal() {
    release();
    const int number = signal_.load();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    raise(number);
    // Not reached: the default action of both signals ends the process.
    std::_Exit(128 + number);
  }

 private:
  struct Caught {
    int number;
    bool installed = false;
    struct sigaction former {};
  };

  // Only stores: nothing else is safe in a signal handler.
  static void handle(int number) {
    signal_.store(number);
    requested_.store(true);
  }

  static_assert(std::atomic<bool>::is_always_lock_free &&
                    std::atomic<int>::is_always_lock_free,
                "a signal handler may only use lock-free atomics");
  static inline std::atomic<bool> requested_{false};
  static inline std::atomic<int> signal_{0};

  Caught caught_[2] = {{SIGINT}, {SIGTERM}};
};
