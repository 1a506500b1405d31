// A process at its limit of threads, for as long as the object lives: a thread started with the
// default attributes (std::thread, and the threads of the program's own layer) cannot be made, as
// when the system refuses one (std::thread throws std::system_error). The default stack asked for is
// larger than any address space, which the system refuses whoever runs the test.
#pragma once
#include <pthread.h>

#include <cstddef>

class ThreadsCannotBeMade {
 public:
  ThreadsCannotBeMade() {
    saved_ok_ = pthread_getattr_default_np(&saved_) == 0;
    if (!saved_ok_) return;
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ok_ = pthread_attr_setstacksize(&huge, size_t{1} << 48) == 0 && pthread_setattr_default_np(&huge) == 0;
    pthread_attr_destroy(&huge);
  }
  ~ThreadsCannotBeMade() {
    if (!saved_ok_) return;
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  ThreadsCannotBeMade(const ThreadsCannotBeMade&) = delete;
  ThreadsCannotBeMade& operator=(const ThreadsCannotBeMade&) = delete;

  // Whether the limit holds (the default attributes could be set).
  bool Holds() const { return ok_; }

 private:
  pthread_attr_t saved_;
  bool saved_ok_ = false;
  bool ok_ = false;
};
