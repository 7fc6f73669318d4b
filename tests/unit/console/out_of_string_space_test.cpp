// A reply that cannot be stored raises error 14. Memory exhaustion is made to order by replacing
// the global allocator for this test binary: while armed, every request of at least
// `refuse_from` bytes fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "console/console.hpp"
#include "console_fakes.hpp"
#include "control/run_time_error.hpp"

namespace {
std::size_t refuse_from = 0;  // 0: every request is served
}

void* operator new(std::size_t bytes) {
  if (refuse_from != 0 && bytes >= refuse_from) throw std::bad_alloc();
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace intervals::console::testing {
namespace {

// A memory checker (valgrind) puts its own allocator in place of ours.
bool allocator_is_ours() {
  refuse_from = 1;
  bool refused = false;
  try {
    ::operator delete(::operator new(64));
  } catch (const std::bad_alloc&) {
    refused = true;
  }
  refuse_from = 0;
  return refused;
}

using OutOfStringSpaceTest = ConsoleTest;

TEST_F(OutOfStringSpaceTest, AReplyThatCannotBeStoredRaisesError14) {
  if (!allocator_is_ours()) GTEST_SKIP() << "the global allocator is replaced by a memory checker";
  const std::string long_reply(40, 'a');  // beyond the string's own small buffer
  waiter.arrive(keys_from(long_reply + "\r"));
  waiter.take_arrived_keys();
  refuse_from = long_reply.size();
  try {
    console.read_line("", QuestionMark::Add);
    refuse_from = 0;
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    refuse_from = 0;
    EXPECT_EQ(e.number, ERROR_OUT_OF_STRING_SPACE);
  }
  // The line was taken and shown before the reply failed to fit.
  EXPECT_TRUE(console.keys().empty());
  EXPECT_EQ(screen_text(state()), "? " + long_reply);
}

}  // namespace
}  // namespace intervals::console::testing
