#pragma once
// Standard input, output and error closed by whoever started the program (`intervals 2>&-`)
// would be taken by the first descriptors the program opens itself (a wake-up eventfd, a sound
// socket, a WAV file), which later writes meant for the terminal or for stderr then hit. Called
// first thing in main, before anything opens a descriptor: each closed one of 0..2 is opened on
// /dev/null, which is no terminal, so the terminal check still refuses a closed stdin or stdout.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace intervals {

inline void reopen_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: `fd` itself, since every lower one is open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened > fd) {  // cannot happen unless a lower one was closed meanwhile; keep it right
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace intervals
