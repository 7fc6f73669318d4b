#pragma once
// The restore string that an ending or crash signal's handler writes, published so that the
// handler never reads a half-written one, whether it interrupts the writer on the writer's own
// thread or runs on another thread (a fault there) at the same time.
//
// Invariant: while the sequence number holds s, copy s & 1 is whole and nobody writes it. One
// writer at a time (the lesson thread). publish() moves readers to the other copy (s + 1),
// rewrites the copy they left, moves them back onto it (s + 2) and then rewrites the other one,
// so both copies end up equal. A reader copies the copy the sequence number names and keeps it
// when the number has not moved meanwhile. A handler that interrupts publish() on its thread
// sees the number stand still and reads a whole copy at the first try. Every byte is a lock-free
// atomic, stored with release and loaded with acquire: a reader that sees any byte of a rewrite
// also sees the sequence number that moved before it, so it tries again. A handler may read.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

namespace intervals::console {

// The longest restore string: the lesson's cells put back over the notices (a row or two),
// cursor move, visibility, attributes, end of synchronized output.
inline constexpr std::size_t RESTORE_STRING_MAX = 1024;

class RestoreLatch {
 public:
  static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<char>::is_always_lock_free &&
                    std::atomic<std::size_t>::is_always_lock_free,
                "signal handlers read the latch");

  // Bytes beyond RESTORE_STRING_MAX are cut.
  void publish(std::string_view bytes) {
    const unsigned s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_release);
    write(copies_[s & 1], bytes);
    sequence_.store(s + 2, std::memory_order_release);
    write(copies_[(s + 1) & 1], bytes);
  }

  // Copies the published string into `out` (RESTORE_STRING_MAX bytes of room) and returns its
  // length; 0 when the writer kept moving the copies for every try (another thread only).
  // Async-signal-safe.
  std::size_t read(char* out) const {
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
      const unsigned s = sequence_.load(std::memory_order_acquire);
      const Copy& c = copies_[s & 1];
      const std::size_t length = std::min(c.length.load(std::memory_order_acquire), RESTORE_STRING_MAX);
      for (std::size_t i = 0; i < length; ++i) out[i] = c.bytes[i].load(std::memory_order_acquire);
      if (sequence_.load(std::memory_order_relaxed) == s) return length;
    }
    return 0;
  }

 private:
  static constexpr int READ_ATTEMPTS = 16;
  struct Copy {
    std::array<std::atomic<char>, RESTORE_STRING_MAX> bytes{};
    std::atomic<std::size_t> length{0};
  };
  static void write(Copy& c, std::string_view bytes) {
    const std::size_t length = std::min(bytes.size(), RESTORE_STRING_MAX);
    for (std::size_t i = 0; i < length; ++i) c.bytes[i].store(bytes[i], std::memory_order_release);
    c.length.store(length, std::memory_order_release);
  }

  std::atomic<unsigned> sequence_{0};
  Copy copies_[2];
};

}  // namespace intervals::console
