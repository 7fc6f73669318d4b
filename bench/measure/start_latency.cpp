// From a program's start to its first sample heard: the program (intervals-play, or paplay for
// a file player's figure beside it) is started TRIALS times, each after the sink has been left
// idle for IDLE seconds (as at a real start: the sink at its own long latency), while the sink's
// monitor is recorded on a connection of our own (measure/monitor_recording.hpp); the time from
// the spawn to the recording's first sample above the threshold is one trial. With --handshake,
// also the time a bare libpulse client takes from pa_context_connect to a ready context on the
// server the environment names (through a slow link, the handshake's round trips).
//
//   intervals_measure_start --monitor=SOURCE [--monitor-server=ADDRESS] [--trials=N]
//                           [--idle=SECONDS] [--handshake] -- PROGRAM [ARGUMENT...]
//
// The program gets this process's environment (PULSE_SERVER: the server it plays to, which
// may be a relay); the recording connects to --monitor-server, or the same. Prints min /
// median / max over the trials, in ms.
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "measure/monitor_recording.hpp"

extern char** environ;

namespace {

using intervals::measure::Clock;
using intervals::measure::MonitorRecording;
using intervals::measure::ns_of;
using namespace std::chrono_literals;

// Seconds from pa_context_connect to READY, or a negative number on failure.
double handshake_seconds() {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "intervals-measure");
  const auto start = Clock::now();
  double seconds = -1;
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) {
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state) || Clock::now() - start > 10s) break;
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    }
  }
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
  return seconds;
}

int usage() {
  std::fprintf(stderr,
               "usage: intervals_measure_start --monitor=SOURCE [--monitor-server=ADDRESS] [--trials=N] "
               "[--idle=SECONDS] [--handshake] -- PROGRAM [ARGUMENT...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string monitor, monitor_server;
  int trials = 5;
  double idle = 3;
  bool handshake = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a.rfind("--monitor=", 0) == 0) monitor = a.substr(10);
    else if (a.rfind("--monitor-server=", 0) == 0) monitor_server = a.substr(17);
    else if (a.rfind("--trials=", 0) == 0) trials = std::max(1, std::atoi(a.c_str() + 9));
    else if (a.rfind("--idle=", 0) == 0) idle = std::atof(a.c_str() + 7);
    else if (a == "--handshake") handshake = true;
    else return usage();
  }
  if (monitor.empty() || i + 1 >= argc) return usage();
  char** program = argv + i + 1;

  if (handshake) {
    std::vector<double> ms;
    for (int t = 0; t < trials; ++t)
      if (const double s = handshake_seconds(); s >= 0) ms.push_back(s * 1e3);
    intervals::measure::report_ms("handshake (connect to ready)", ms);
  }
  MonitorRecording recording;
  if (!recording.start(monitor, monitor_server)) return 1;
  // The program reads nothing of ours and its output (a tutor's screen) is not ours to print.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  std::vector<double> ms;
  for (int t = 0; t < trials; ++t) {
    // The sink idle again, at its own latency, as before any start.
    std::this_thread::sleep_for(std::chrono::duration<double>(idle));
    const double started = ns_of(Clock::now());
    pid_t pid = 0;
    if (posix_spawnp(&pid, program[0], &quiet, nullptr, program, environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", program[0]);
      return 1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "trial %d: %s failed\n", t, program[0]);
    std::this_thread::sleep_for(300ms);  // its last samples recorded
    if (const double at = recording.onset_after(started); at > 0) ms.push_back((at - started) / 1e6);
    else std::fprintf(stderr, "trial %d: nothing heard\n", t);
  }
  posix_spawn_file_actions_destroy(&quiet);
  recording.stop();
  intervals::measure::report_ms("start to the first sample heard", ms);
  return 0;
}
