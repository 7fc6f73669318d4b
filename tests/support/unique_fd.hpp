#pragma once
// A descriptor closed by its owner's end, so that a harness that throws halfway through opening
// what it needs (a terminal, pipes, /dev/null) leaves none of them open.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace intervals::test {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Throws std::runtime_error naming `what` and errno's text.
[[noreturn]] inline void fail_system(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A pipe whose ends close on exec; `flags` are added to O_CLOEXEC (O_NONBLOCK, say).
inline Pipe make_pipe(int flags = 0) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | flags) != 0) fail_system("pipe2");
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// `path` opened close-on-exec with `flags`.
inline UniqueFd open_or_throw(const char* path, int flags) {
  const int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) fail_system(std::string("open ") + path);
  return UniqueFd(fd);
}

}  // namespace intervals::test
