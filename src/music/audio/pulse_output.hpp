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

class PulseOutput final : public SoundOutput {
 public:
  static constexpr std::chrono::milliseconds TARGET_LATENCY{20};
  // The server asks for this much at a time (its minimum request).
  static constexpr std::chrono::milliseconds REQUEST{8};

  // Connects nowhere and holds no descriptor yet: reconnect() begins. `client` names the
  // program to the server.
  explicit PulseOutput(const char* client);
  ~PulseOutput() override;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  // Drops the connection, if any, and begins a new one (never waits).
  void reconnect();
  // This connection is over: no server, refused, or the server went away. reconnect() to retry.
  bool failed() const override { return failed_; }
  // This connection once had a working stream (so a failure means it was lost, not refused).
  bool was_ready() const { return was_ready_; }
  // The server's address as libpulse reached it (empty before the connection is up).
  const std::string& server() const { return server_; }

  // Returns at once when the connection has failed (the caller chooses what comes next).
  std::size_t wait(Clock::time_point until) override;
  void write(const float* samples, std::size_t frames) override;
  bool connected() const override { return stream_ready_ && !failed_; }
  bool connecting() const override { return context_ != nullptr && !failed_ && !stream_ready_; }
  std::chrono::nanoseconds buffered() override;
  // Corks the stream (the server then stops asking and mixes nothing of it); uncorking first
  // flushes what it held, so the next samples are heard after the stream's latency alone.
  void rest(bool resting) override;
  // The server's own drain: returns when it has played everything written.
  void drain(Clock::time_point until) override;
  void interrupt() override;
  const char* name() const override { return "PulseAudio (libpulse)"; }
  std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }

 private:
  static void on_context_state(pa_context* context, void* self);
  static void on_stream_state(pa_stream* stream, void* self);
  static void on_underflow(pa_stream* stream, void* self);

  void connect();
  void disconnect();
  void open_stream();

  std::string client_;
  // Made by the first reconnect(), then kept for the object's life (interrupt() uses it).
  std::atomic<pa_mainloop*> loop_{nullptr};
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool failed_ = false;
  bool stream_ready_ = false;
  bool was_ready_ = false;
  bool resting_ = false;  // corked (or to be opened corked)

  // How often buffered() asks the server for its timing, and when it last did.
  static constexpr std::chrono::milliseconds TIMING_INTERVAL{500};
  Clock::time_point timing_asked_{};

  std::atomic<std::uint64_t> underruns_{0};  // written by the render thread
  std::string server_;
  std::atomic<bool> interrupted_{false};  // set by interrupt(), any thread
};

}  // namespace intervals::music
