// The delaying relay as a program, for the measuring scripts: relays a free port of 127.0.0.1 to
// 127.0.0.1:TARGET_PORT, each direction DELAY_MS late, prints the port it listens on and runs
// until it is sent SIGTERM or SIGINT.
//   usage: delay_relay TARGET_PORT DELAY_MS
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/decimal.hpp"
#include "support/delay_relay.hpp"

int main(int argc, char** argv) {
  using intervals::control::read_decimal;
  const auto port = argc == 3 ? read_decimal<int>(argv[1], 1, 65535) : std::nullopt;
  const auto delay = argc == 3 ? read_decimal<int>(argv[2], 0, 10000) : std::nullopt;
  if (!port || !delay) {
    std::fprintf(stderr, "usage: delay_relay TARGET_PORT DELAY_MS\n");
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the relay's thread starts: it inherits it
  intervals::test::DelayRelay relay(*port, std::chrono::milliseconds(*delay));
  if (!relay.listening()) {
    std::fprintf(stderr, "delay_relay: no port to listen on\n");
    return 1;
  }
  std::printf("%d\n", relay.port());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}
