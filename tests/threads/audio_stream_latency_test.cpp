// The sound server's stream buffer by where the server is: a local server keeps the short
// buffer whatever it answers within a local round trip; a server that is not local, or answers
// slowly, gets twice its round trip and a margin, never less than the local buffer nor more than
// the longest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/audio/pulse_output.hpp"

namespace intervals::audio_test {
namespace {

using namespace std::chrono_literals;
using music::ServerPlace;

TEST(StreamLatency, TwiceTheRoundTripAndAMarginForAFarServerTheShortBufferForANearOne) {
  struct Row {
    ServerPlace place;
    std::chrono::microseconds round_trip;
    std::chrono::milliseconds latency;
  };
  const std::vector<Row> rows = {
      {ServerPlace::Local, 200us, 20ms},       // a socket on this machine
      {ServerPlace::Local, 3000us, 20ms},      // a busy machine's round trip, still local
      {ServerPlace::Local, 3001us, 47ms},      // 6.002 ms, rounded up, and 40
      {ServerPlace::Local, 10'800us, 62ms},    // loopback TCP with 5 ms each way
      {ServerPlace::Remote, 0us, 40ms},        // not local: the margin at least
      {ServerPlace::Remote, 200us, 41ms},      // a LAN
      {ServerPlace::Remote, 101'000us, 242ms},  // 50 ms each way
      {ServerPlace::Remote, 230'000us, 500ms},  // exactly the longest
      {ServerPlace::Remote, 300'000us, 500ms},
      {ServerPlace::Remote, 5'000'000us, 500ms},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.place == ServerPlace::Local ? "local" : "remote") + ", round trip " +
                 std::to_string(r.round_trip.count()) + " us");
    EXPECT_EQ(music::stream_latency(r.place, r.round_trip), r.latency);
  }
}

}  // namespace
}  // namespace intervals::audio_test
