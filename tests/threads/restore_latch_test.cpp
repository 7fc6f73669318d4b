// The restore string a signal handler reads: always one whole published string, whether the
// handler interrupts the writer on its own thread or reads from another thread meanwhile.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>

#include "console/terminal/restore_latch.hpp"

namespace intervals::test {
namespace {

using console::RESTORE_STRING_MAX;
using console::RestoreLatch;

// Two strings of different lengths and bytes: a read mixing them is neither.
const std::string FIRST(RESTORE_STRING_MAX, 'a');
const std::string SECOND(RESTORE_STRING_MAX / 2, 'b');

// No allocation: a signal handler calls it.
bool all_of(const char* bytes, std::size_t length, const std::string& expected) {
  if (length != expected.size()) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (bytes[i] != expected[i]) return false;
  return true;
}
bool whole(const char* bytes, std::size_t length) {
  return all_of(bytes, length, FIRST) || all_of(bytes, length, SECOND);
}

TEST(RestoreLatch, AReaderOnAnotherThreadGetsOneWholeString) {
  RestoreLatch latch;
  latch.publish(FIRST);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200000; ++i) latch.publish(i % 2 ? FIRST : SECOND);
    done = true;
  });
  int reads = 0, torn = 0, given_up = 0;
  char bytes[RESTORE_STRING_MAX];
  while (!done) {
    const std::size_t n = latch.read(bytes);
    ++reads;
    if (n == 0) ++given_up;
    else if (!whole(bytes, n)) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_LT(given_up, reads);
  const std::size_t n = latch.read(bytes);
  EXPECT_EQ(std::string(bytes, n), FIRST) << "the last published string, with the writer gone";
}

// A handler that interrupts publish() on the writer's thread: the sequence number stands still
// while it runs, so its first try must give a whole string.
RestoreLatch* g_latch = nullptr;
std::atomic<int> g_handled{0};
std::atomic<int> g_bad{0};

void read_in_handler(int) {
  char bytes[RESTORE_STRING_MAX];
  const std::size_t n = g_latch->read(bytes);
  if (n == 0 || !whole(bytes, n)) g_bad.fetch_add(1);
  g_handled.fetch_add(1);
}

TEST(RestoreLatch, AHandlerThatInterruptsTheWriterGetsOneWholeString) {
  RestoreLatch latch;
  latch.publish(SECOND);
  g_latch = &latch;
  g_handled = 0;
  g_bad = 0;
  struct sigaction action {}, previous{};
  action.sa_handler = read_in_handler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  std::atomic<bool> done{false};
  std::atomic<pthread_t> writer_id{};
  std::atomic<bool> started{false};
  std::thread writer([&] {
    writer_id = pthread_self();
    started = true;
    for (int i = 0; !done || i < 1000; ++i) latch.publish(i % 2 ? FIRST : SECOND);
  });
  while (!started) std::this_thread::yield();
  for (int k = 0; k < 2000; ++k) {
    const int before = g_handled.load();
    pthread_kill(writer_id.load(), SIGUSR1);
    while (g_handled.load() == before) std::this_thread::yield();
  }
  done = true;
  writer.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(g_handled.load(), 2000);
  EXPECT_EQ(g_bad.load(), 0);
}

}  // namespace
}  // namespace intervals::test
