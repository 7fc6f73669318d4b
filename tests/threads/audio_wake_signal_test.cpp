// The wake signal between the time base and a blocked lesson thread: a notification is never
// lost, whenever it comes, and is consumed by one wait.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "music/audio/wake_signal.hpp"

namespace intervals::audio_test {
namespace {

TEST(WakeSignal, ANotificationWaitsForTheWaiterAndIsConsumedOnce) {
  music::WakeSignal wake;
  EXPECT_FALSE(wake.wait(0));
  wake.notify();
  wake.notify();
  wake.notify();
  EXPECT_TRUE(wake.wait(0));   // before the wait: kept
  EXPECT_FALSE(wake.wait(0));  // several notifications: one wake-up
  wake.notify();
  wake.drain();
  EXPECT_FALSE(wake.wait(0));
}

TEST(WakeSignal, ANotifyFromAnotherThreadEndsABlockedWait) {
  music::WakeSignal wake;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    woke.store(wake.wait(-1));
  });
  wake.notify();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

music::WakeSignal* signal_target = nullptr;
void on_signal(int) { signal_target->notify(); }

TEST(WakeSignal, CanBeNotifiedFromASignalHandler) {
  music::WakeSignal wake;
  signal_target = &wake;
  auto previous = std::signal(SIGUSR1, on_signal);
  std::raise(SIGUSR1);
  std::signal(SIGUSR1, previous);
  EXPECT_TRUE(wake.wait(0));
}

TEST(WakeSignal, TheHookNotifiesItsSignal) {
  music::WakeSignal wake;
  music::WakeSignal::hook(&wake);
  EXPECT_TRUE(wake.wait(0));
  EXPECT_GE(wake.fd(), 0);
}

}  // namespace
}  // namespace intervals::audio_test
