#pragma once
// The type-ahead queue: keys in typing order, bounded. Filled by the platform on the lesson
// thread, emptied only by poll_key and read_line.
#include <array>
#include <cstddef>
#include <optional>

#include "console/console_state.hpp"

namespace intervals::console {

// Keys held at most. The PC held 15; a paste of a few thousand characters fits here. When the
// queue is full the platform stops reading the keyboard, so further bytes wait in the terminal
// driver's own buffer instead of being dropped by us.
inline constexpr std::size_t KEY_QUEUE_CAPACITY = 4096;

class KeyQueue {
 public:
  bool push(Key key) {  // false (key not taken) when full
    if (size_ == KEY_QUEUE_CAPACITY) return false;
    keys_[(head_ + size_) % KEY_QUEUE_CAPACITY] = key;
    ++size_;
    return true;
  }
  std::optional<Key> pop() {
    if (size_ == 0) return std::nullopt;
    Key key = keys_[head_];
    head_ = (head_ + 1) % KEY_QUEUE_CAPACITY;
    --size_;
    return key;
  }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == KEY_QUEUE_CAPACITY; }
  std::size_t size() const { return size_; }

 private:
  std::array<Key, KEY_QUEUE_CAPACITY> keys_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace intervals::console
