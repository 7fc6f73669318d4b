#pragma once
// The sound server's own client: one libpulse playback stream on the server the usual client
// configuration names (PULSE_SERVER, client.conf, the user's runtime socket), never started
// here (no autospawn). The mainloop is ours, iterated only inside wait(), with the deadline as
// its poll timeout: libpulse starts no thread and cannot hold the render thread.
//
// Asks for about TARGET_LATENCY of audio in the server (stream and sink together), so a tone
// written now sounds that much later.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "music/audio/sound_output.hpp"

struct pa_mainloop;
struct pa_context;
struct pa_stream;

namespace intervals::music {

class PulseOutput final : public RetryableOutput {
 public:
  static constexpr std::chrono::milliseconds TARGET_LATENCY{20};
  // The server asks for this much at a time (its minimum request).
  static constexpr std::chrono::milliseconds REQUEST{8};

  // Connects nowhere and holds no descriptor yet: begin() begins. `client` names the
  // program to the server.
  explicit PulseOutput(const char* client);
  ~PulseOutput() override;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  // Drops the connection, if any, and begins a new one (never waits).
  void begin() override;
  // This connection is over: no server, refused, or the server went away. begin() to retry.
  bool failed() const override { return failed_; }
  // libpulse's own words for the last failure ("Connection refused", "Access denied"), kept
  // through the attempts after it until a stream plays; empty while none. The render thread's,
  // like the rest: read it after the thread has ended.
  const std::string& error() const { return error_; }
  // The server's address as libpulse reached it (empty before the connection is up).
  const std::string& server() const { return server_; }

  // Returns at once when the connection has failed (the caller chooses what comes next).
  std::size_t wait(Clock::time_point until) override;
  void write(const float* samples, std::size_t frames) override;
  bool connected() const override { return stream_ready_ && !failed_; }
  bool connecting() const override { return context_ != nullptr && !failed_ && !stream_ready_; }
  std::chrono::nanoseconds buffered() override;
  void interrupt() override;
  const char* name() const override { return "PulseAudio (libpulse)"; }
  std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }

 private:
  static void on_context_state(pa_context* context, void* self);
  static void on_stream_state(pa_stream* stream, void* self);
  static void on_underflow(pa_stream* stream, void* self);

  void connect();
  void disconnect();
  // This connection is over; keeps libpulse's reason, if it gives one.
  void fail();
  void open_stream();

  std::string client_;
  // Made by the first begin(), then kept for the object's life (interrupt() uses it).
  std::atomic<pa_mainloop*> loop_{nullptr};
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool failed_ = false;
  bool stream_ready_ = false;

  // How often buffered() asks the server for its timing, and when it last did.
  static constexpr std::chrono::milliseconds TIMING_INTERVAL{500};
  Clock::time_point timing_asked_{};

  std::atomic<std::uint64_t> underruns_{0};  // written by the render thread
  std::string server_;
  std::string error_;
  std::atomic<bool> interrupted_{false};  // set by interrupt(), any thread
};

}  // namespace intervals::music
