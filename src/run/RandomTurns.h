// The C library's srandom() and random() share one state per process: the
// platform check and the plain search take turns with it, whichever thread
// calls them, and a fork never happens in the middle of a random() call, so
// that a child forked while another thread searches can take turns too.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class RandomTurns {
 public:
  // Holds the generator for its lifetime.
  class Turn {
   public:
    Turn() : mutex_(*turns().owner_) { mutex_.lock(); }
    ~Turn() { mutex_.unlock(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    std::mutex& mutex_;
  };

  // Called between the draws of a long turn: waits there while a fork is
  // being prepared, so that the fork finds no random() call half done.
  static void pauseForFork() {
    RandomTurns& self = turns();
    if (!self.forking_.load(std::memory_order_relaxed)) return;
    Park& park = *self.park_;
    std::unique_lock<std::mutex> lock(park.mutex);
    park.parked = true;
    park.changed.notify_all();
    park.changed.wait(lock, [&] { return !self.forking_.load(); });
    park.parked = false;
  }

  // Makes forks wait for a point between random() calls; once per process.
  static void install() { turns(); }

 private:
  struct Park {
    std::mutex mutex;
    std::condition_variable changed;
    bool parked = false;
  };

  RandomTurns() { pthread_atfork(prepare, parent, child); }

  static RandomTurns& turns() {
    static RandomTurns* const turns = new RandomTurns;  // never destroyed:
    return *turns;  // a thread may still take a turn while the process ends
  }

  // Before a fork: the generator free, or its holder paused between draws.
  // The park's mutex is held through the fork, so the pause lasts.
  static void prepare() {
    RandomTurns& self = turns();
    self.forking_ = true;
    for (;;) {
      if (self.owner_->try_lock()) {
        self.ownedForFork_ = true;
        break;
      }
      std::unique_lock<std::mutex> lock(self.park_->mutex);
      if (self.park_->parked) break;
      // The platform check holds the generator briefly, without pausing.
      self.park_->changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    self.park_->mutex.lock();
  }

  static void parent() {
    RandomTurns& self = turns();
    self.forking_ = false;
    if (self.ownedForFork_) self.owner_->unlock();
    self.ownedForFork_ = false;
    self.park_->mutex.unlock();
    self.park_->changed.notify_all();
  }

  // The child has only the forking thread: a paused holder and its park are
  // not in it, so they are left behind (a few bytes a fork) for new ones.
  static void child() {
    RandomTurns& self = turns();
    self.forking_ = false;
    if (self.ownedForFork_) {
      self.owner_->unlock();
    } else {
      self.owner_ = new std::mutex;
    }
    self.ownedForFork_ = false;
    self.park_ = new Park;
  }

  std::mutex* owner_ = new std::mutex;
  std::atomic<bool> forking_{false};
  Park* park_ = new Park;
  bool ownedForFork_ = false;  // by the forking thread, between the handlers
};
