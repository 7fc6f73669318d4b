#include "support/delay_relay.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <list>
#include <vector>

namespace intervals::test {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

void tune(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int one = 1;
  // Each chunk leaves when it is due, not when the kernel has gathered enough to fill a segment.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Bytes read from one socket, to be written to the other from `due` on.
struct Chunk {
  Clock::time_point due;
  std::vector<char> bytes;
  std::size_t sent = 0;
};

// One direction of a connection: from `in` to `out`.
struct Direction {
  int in = -1, out = -1;
  std::deque<Chunk> held;
  bool ended = false;      // `in` reached its end (or failed)
  bool shut = false;       // the end was passed on to `out`
  bool broken = false;     // `out` refused bytes: the connection is over
};

struct Connection {
  int client = -1, server = -1;
  Direction up, down;  // client to server, server to client
  bool over() const {
    return up.broken || down.broken || (up.shut && down.shut);
  }
  ~Connection() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
};

// Reads everything `d.in` has now, each read a chunk due `delay` from now.
void take(Direction& d, std::chrono::milliseconds delay) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(d.in, buffer, sizeof buffer);
    if (n > 0) {
      d.held.push_back({Clock::now() + delay, std::vector<char>(buffer, buffer + n), 0});
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    d.ended = true;
    return;
  }
}

// Writes what is due; returns the bytes written.
std::uint64_t pass_on(Direction& d, Clock::time_point now) {
  std::uint64_t written = 0;
  while (!d.held.empty() && d.held.front().due <= now) {
    Chunk& c = d.held.front();
    // A peer gone must not raise SIGPIPE in the process the relay serves.
    const ssize_t n = ::send(d.out, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return written;
    if (n <= 0) {
      d.broken = true;
      return written;
    }
    written += static_cast<std::uint64_t>(n);
    c.sent += static_cast<std::size_t>(n);
    if (c.sent == c.bytes.size()) d.held.pop_front();
  }
  if (d.ended && d.held.empty() && !d.shut) {
    ::shutdown(d.out, SHUT_WR);
    d.shut = true;
  }
  return written;
}

}  // namespace

DelayRelay::DelayRelay(int target_port, std::chrono::milliseconds one_way)
    : target_port_(target_port), one_way_ms_(one_way.count()) {
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) return;
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    return;
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

DelayRelay::~DelayRelay() {
  if (thread_.joinable()) {
    const char byte = 0;
    (void)!::write(stop_pipe_[1], &byte, 1);
    thread_.join();
  }
  for (int fd : {listener_, stop_pipe_[0], stop_pipe_[1]})
    if (fd >= 0) ::close(fd);
}

void DelayRelay::run() {
  std::list<Connection> connections;
  for (;;) {
    // What to wait for: the stop pipe, new clients, bytes to read, room to write what is due,
    // and the next chunk falling due.
    std::vector<pollfd> fds = {{stop_pipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    const auto now = Clock::now();
    Clock::time_point next = now + std::chrono::seconds(1);
    for (Connection& c : connections) {
      for (Direction* d : {&c.up, &c.down}) {
        short in_events = d->ended ? 0 : POLLIN;
        short out_events = 0;
        if (!d->held.empty()) {
          if (d->held.front().due <= now) out_events = POLLOUT;
          else next = std::min(next, d->held.front().due);
        }
        // A descriptor with nothing asked of it is left out: its hang-up alone would end the poll.
        fds.push_back({in_events != 0 ? d->in : -1, in_events, 0});
        fds.push_back({out_events != 0 ? d->out : -1, out_events, 0});
      }
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if (fds[1].revents & POLLIN) {
      for (;;) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) break;
        Connection& c = connections.emplace_back();
        c.client = client;
        c.server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target = loopback(target_port_);
        if (c.server < 0 || ::connect(c.server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
          connections.pop_back();  // closes the client: the target is not there
          continue;
        }
        tune(c.client);
        tune(c.server);
        c.up.in = c.down.out = c.client;
        c.up.out = c.down.in = c.server;
      }
    }
    const auto after = Clock::now();
    for (auto it = connections.begin(); it != connections.end();) {
      for (Direction* d : {&it->up, &it->down}) {
        if (!d->ended) take(*d, std::chrono::milliseconds(one_way_ms_.load(std::memory_order_relaxed)));
        relayed_.fetch_add(pass_on(*d, after), std::memory_order_relaxed);
      }
      it = it->over() ? connections.erase(it) : std::next(it);
    }
  }
}

}  // namespace intervals::test
