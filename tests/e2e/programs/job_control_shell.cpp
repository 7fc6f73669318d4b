// A job-control shell in miniature, the session leader on a pseudo-terminal: it runs one program
// as the foreground job of its own process group, so that a stop signal's default action stops
// the program (an orphaned group, as under a session leader that is the program itself, ignores
// it), and reports on descriptors given to it:
//
//   job_control_shell STATUS_FD PID_FD default|ignore PROGRAM [ARGUMENT...]
//
// PID_FD gets the job's process id (a pid_t) once it is started, STATUS_FD its wait status (an
// int) once it has ended; both are closed in the job. The third argument is SIGHUP's disposition
// in the job. The shell's exit status is 0 when the job ran, 127 when it could not be started.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern char** environ;

namespace {

// The descriptor of the controlling terminal: the first standard one that is a terminal.
int terminal_fd() {
  for (int fd : {0, 1, 2}) {
    if (isatty(fd)) return fd;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 127;
  const int status_fd = std::atoi(argv[1]);
  const int pid_fd = std::atoi(argv[2]);
  const bool ignore_hangup = std::strcmp(argv[3], "ignore") == 0;
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU}) signal(sig, SIG_IGN);
  const pid_t job = fork();
  if (job < 0) return 127;
  if (job == 0) {
    setpgid(0, 0);
    const int tty = terminal_fd();
    if (tty >= 0) tcsetpgrp(tty, getpid());
    close(status_fd);
    close(pid_fd);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU}) signal(sig, SIG_DFL);
    signal(SIGHUP, ignore_hangup ? SIG_IGN : SIG_DFL);
    execve(argv[4], argv + 4, environ);
    _exit(127);
  }
  setpgid(job, job);
  [[maybe_unused]] ssize_t n = write(pid_fd, &job, sizeof job);
  int status = 0;
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  n = write(status_fd, &status, sizeof status);
  return 0;
}
