#pragma once
// A TCP relay on 127.0.0.1 that holds every byte for a set time in each direction before passing
// it on: a far link (as a sound server forwarded over ssh) made of the loopback, without a kernel
// module or a network namespace. Each accepted client gets its own connection to the target; the
// bytes keep their order and their spacing in time, only later. One thread serves every
// connection.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace intervals::test {

class DelayRelay {
 public:
  // Listens on a free port of 127.0.0.1 and relays to 127.0.0.1:`target_port`, `one_way` late
  // in each direction (so a round trip takes twice that longer). listening() says whether the
  // port could be had.
  DelayRelay(int target_port, std::chrono::milliseconds one_way);
  ~DelayRelay();  // closes every connection
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  bool listening() const { return port_ != 0; }
  // From now on, bytes that arrive are held this long (those held already keep their time).
  void set_one_way(std::chrono::milliseconds one_way) { one_way_ms_.store(one_way.count(), std::memory_order_relaxed); }
  int port() const { return port_; }
  // Bytes passed on so far, both directions together (written by the relay's thread).
  std::uint64_t bytes_relayed() const { return relayed_.load(std::memory_order_relaxed); }

 private:
  void run();

  int target_port_;
  std::atomic<std::chrono::milliseconds::rep> one_way_ms_;  // set by any thread
  int listener_ = -1;
  int port_ = 0;
  int stop_pipe_[2] = {-1, -1};
  std::atomic<std::uint64_t> relayed_{0};  // written by the relay's thread
  std::thread thread_;
};

}  // namespace intervals::test
