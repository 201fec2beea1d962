// A piece of the platform's process-wide state that the parts below the
// application reach without being handed it: the application's platform state
// makes one of each kind as the application is made, and it goes with the
// application. One made while another lives (a test's fresh one) is the one
// reached until it goes; then the other is again.
#pragma once

template <class T>
class TCurrent {
 public:
  // None before the application is made, nor after it has gone.
  static T* Current() { return current_; }

  TCurrent(const TCurrent&) = delete;
  TCurrent& operator=(const TCurrent&) = delete;

 protected:
  TCurrent() : before_(current_) { current_ = static_cast<T*>(this); }
  ~TCurrent() {
    if (current_ == this) current_ = before_;
  }

 private:
  T* before_;
  static inline T* current_ = nullptr;
};
