#pragma once
// The tone queue: a lock-free ring with one producer (the lesson thread, which appends) and one
// consumer (the time base, which takes entries off as the player needs them). The sounding
// entry has already left the ring, so QUEUE_CAPACITY entries can wait behind it.
//
// Positions are free-running 32-bit counts of entries ever appended (tail) and taken (head);
// entry i lives in slot i mod SLOTS. Waiting entries = tail - head, 0..QUEUE_CAPACITY.
// - tail_ is written by the producer only, with release after the slot is filled.
// - head_ is written by the consumer only, with release after the slot has been read, so the
//   producer may refill the slot once it sees the new head.
// A full ring is a result, not a wait: the caller decides how to wait for room.
#include <array>
#include <atomic>
#include <cstdint>

#include "music/constants.hpp"
#include "music/tone_entry.hpp"

namespace intervals::music {

class ToneQueue {
 public:
  static constexpr std::uint32_t SLOTS = QUEUE_CAPACITY;
  static_assert((SLOTS & (SLOTS - 1)) == 0, "slot index is a mask of the position");

  // ---- Producer (lesson thread).
  std::uint32_t tail() const { return tail_.load(std::memory_order_relaxed); }
  // Entries waiting, as the producer sees it (the consumer may have taken more since).
  std::uint32_t waiting() const { return tail() - head_.load(std::memory_order_acquire); }
  bool full() const { return waiting() >= QUEUE_CAPACITY; }
  // Appends one entry; the caller has seen !full().
  void push(const ToneEntry& entry) {
    const std::uint32_t t = tail();
    slots_[t & (SLOTS - 1)] = entry;
    tail_.store(t + 1, std::memory_order_release);
  }

  // ---- Consumer (time base).
  // The producer's tail; everything the producer did before publishing it is visible after.
  std::uint32_t published_tail() const { return tail_.load(std::memory_order_acquire); }
  bool has_entries(std::uint32_t tail_seen) const { return ahead(tail_seen, head_seen_); }
  // Takes the oldest entry below `tail_seen`; the producer sees the slot free after
  // publish_head().
  bool pop(ToneEntry& out, std::uint32_t tail_seen) {
    if (!has_entries(tail_seen)) return false;
    out = slots_[head_seen_ & (SLOTS - 1)];
    ++head_seen_;
    return true;
  }
  // Drops every entry below `position` (a tail the producer had reached); never moves back.
  void drop_until(std::uint32_t position) {
    if (ahead(position, head_seen_)) head_seen_ = position;
  }
  void publish_head() { head_.store(head_seen_, std::memory_order_release); }

  // ---- Consumer (time base): reading ahead without taking (TimeBase::begin_ahead's copy).
  // The consumer's own head, published or not: the next entry pop() takes.
  std::uint32_t head_seen() const { return head_seen_; }
  // Entry `position` without taking it, for a position at or after head_seen() and below a
  // tail the consumer has read with published_tail(); false (nothing read) below head_seen().
  // Safe without a lock: the tail's acquire makes the producer's write of the slot visible, and
  // the producer writes that slot again only for position + SLOTS, which it does only once it
  // has seen a published head past `position`; the head published is never past head_seen(),
  // and only this thread moves that.
  bool peek(std::uint32_t position, ToneEntry& out) const {
    if (ahead(head_seen_, position)) return false;
    out = slots_[position & (SLOTS - 1)];
    return true;
  }

  // a lies after b in the free-running count (the distance is at most a few SLOTS).
  static bool ahead(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

 private:
  alignas(64) std::atomic<std::uint32_t> head_{0};  // written by the consumer
  std::uint32_t head_seen_ = 0;                     // consumer only: head not yet published
  alignas(64) std::atomic<std::uint32_t> tail_{0};  // written by the producer
  // Slot i mod SLOTS: written by the producer while i >= head, read by the consumer while i < tail.
  alignas(64) std::array<ToneEntry, SLOTS> slots_{};
};

}  // namespace intervals::music
