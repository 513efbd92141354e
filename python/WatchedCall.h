// One call of the module into the library: its work runs without the GIL,
// stops on request (Ctrl-C, a failing progress callback, the interpreter
// exiting), reports how far it got, and never leaves a thread behind that
// could take the GIL once the interpreter is gone.
#pragma once

#include <Python.h>
#include <pthread.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

class WatchedCall {
 public:
  // How often a watched call looks for Ctrl-C, and reports its progress.
  static constexpr std::chrono::milliseconds kSignalInterval{10};
  static constexpr std::chrono::milliseconds kProgressInterval{100};

  // REQUIRES: the GIL held, as for the destructor. `progress`: None or a
  // callable taking (done, total).
  WatchedCall(std::uint64_t total, pybind11::object progress)
      : total_(total), progress_(std::move(progress)) {
    Running& running = calls();
    running.calls.push_back(this);
    if (running.exiting) stop = true;
  }
  ~WatchedCall() {
    std::vector<WatchedCall*>& list = calls().calls;
    const auto self = std::find(list.begin(), list.end(), this);
    if (self != list.end()) list.erase(self);
  }
  WatchedCall(const WatchedCall&) = delete;
  WatchedCall& operator=(const WatchedCall&) = delete;

  // Runs work() without the GIL; work() returns once done or stopped. A
  // watched call runs it on a thread of its own while the calling thread
  // takes the GIL back every kSignalInterval to run Python's signal handlers
  // (only the main thread's call does anything) and, every
  // kProgressInterval, the progress callback. An exception that either
  // raises stops the work and is kept for error(). A completed call ends
  // with progress (total, total). Exceptions of work() are rethrown here.
  // REQUIRES: the GIL held.
  template <class Work>
  void run(bool watched, Work&& work) {
    std::exception_ptr failure;
    PyThreadState* state = PyEval_SaveThread();
    if (watched) {
      failure = watch(state, work);
    } else {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    restoreGil(state);
    if (failure) std::rethrow_exception(failure);
    if (!stop && !error_ && !progress_.is_none()) report(total_);
  }

  // f() without the GIL, for what may wait on other threads.
  // REQUIRES: the GIL held.
  template <class F>
  static auto withoutGil(F&& f) -> decltype(f()) {
    PyThreadState* state = PyEval_SaveThread();
    struct Restore {
      PyThreadState* state;
      ~Restore() { restoreGil(state); }
    } restore{state};
    return f();
  }

  // What stopped the call when Python raised it (KeyboardInterrupt, a
  // signal handler's or the progress callback's exception), else None.
  pybind11::object error() const { return error_ ? error_ : pybind11::none(); }

  // The work's count of what it has done, read for the progress callback.
  void setDone(std::uint64_t done) {
    done_.store(done, std::memory_order_relaxed);
  }
  void addDone(std::uint64_t done) {
    done_.fetch_add(done, std::memory_order_relaxed);
  }
  bool reportsProgress() const { return !progress_.is_none(); }

  // Asks every running call to stop, and every call to come to stop at
  // once: the interpreter is exiting. REQUIRES: the GIL held.
  static void stopAll() {
    Running& running = calls();
    running.exiting = true;
    for (WatchedCall* call : running.calls) call->stop = true;
  }

  // The calls not yet returned to Python. REQUIRES: the GIL held.
  static std::size_t runningCount() { return calls().calls.size(); }

  // Forgets, in a forked child, the calls of the threads the child has not.
  static void install() {
    calls();
    pthread_atfork(nullptr, nullptr, [] {
      calls().calls.clear();
      calls().exiting = false;
    });
  }

  std::atomic<bool> stop{false};

 private:
  // The GIL guards it: calls are registered and forgotten holding it.
  struct Running {
    std::vector<WatchedCall*> calls;
    bool exiting = false;
  };
  static Running& calls() {
    static Running* const running = new Running;  // never destroyed: a
    return *running;  // daemon thread's call may outlive the interpreter
  }

  // A thread that would take the GIL while the interpreter finalizes would
  // be ended by Python mid-frame, which C++ cannot unwind: it waits for the
  // process to end instead.
  static void restoreGil(PyThreadState* state) {
    if (_Py_IsFinalizing()) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    PyEval_RestoreThread(state);
  }

  // Keeps the exception Python has just raised. REQUIRES: the GIL held.
  void keepRaised() {
    if (error_) {
      PyErr_Clear();
      return;
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) {
      PyException_SetTraceback(value, traceback);
    }
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    error_ = pybind11::reinterpret_steal<pybind11::object>(value);
  }

  // Calls the progress callback. REQUIRES: the GIL held.
  void report(std::uint64_t done) {
    PyObject* result = PyObject_CallFunction(
        progress_.ptr(), "KK", static_cast<unsigned long long>(done),
        static_cast<unsigned long long>(total_));
    if (result == nullptr) {
      keepRaised();
      stop = true;
    }
    Py_XDECREF(result);
  }

  template <class Work>
  std::exception_ptr watch(PyThreadState*& state, Work& work) {
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker;
    try {
      worker = std::thread([&] {
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the work runs here, unwatched.
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      return failure;
    }
    auto lastReport = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, kSignalInterval, [&] { return done; })) {
      // Once stopping, or with the interpreter going away, only wait.
      if (_Py_IsFinalizing()) stop = true;
      if (stop || error_) continue;
      lock.unlock();
      PyEval_RestoreThread(state);
      if (PyErr_CheckSignals() != 0) {
        keepRaised();
        stop = true;
      } else if (!progress_.is_none() &&
                 std::chrono::steady_clock::now() - lastReport >=
                     kProgressInterval) {
        report(done_.load(std::memory_order_relaxed));
        lastReport = std::chrono::steady_clock::now();
      }
      state = PyEval_SaveThread();
      lock.lock();
    }
    lock.unlock();
    worker.join();
    return failure;
  }

  const std::uint64_t total_;
  pybind11::object progress_;
  pybind11::object error_;
  std::atomic<std::uint64_t> done_{0};
};
