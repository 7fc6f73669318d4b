#include "music/audio/wake_signal.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace intervals::music {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeSignal::WakeSignal(std::nothrow_t) noexcept : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::notify() noexcept {
  if (fd_ < 0) return;
  // errno is saved: a signal handler must leave it as the interrupted code had it.
  int saved = errno;
  std::uint64_t one = 1;
  // EAGAIN means the counter is at its maximum, i.e. already notified.
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
  errno = saved;
}

void WakeSignal::hook(void* self) noexcept { static_cast<WakeSignal*>(self)->notify(); }

void WakeSignal::drain() noexcept {
  std::uint64_t count;
  [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
}

bool WakeSignal::wait(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    int n = ::poll(&p, 1, timeout_ms);
    if (n > 0) {
      drain();
      return true;
    }
    if (n == 0) return false;
    // Interrupted by a signal: wait again (the remaining time is not tracked; a signal restarts
    // the full timeout, which only ever makes a bounded wait longer).
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

}  // namespace intervals::music
