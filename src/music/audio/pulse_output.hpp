#pragma once
// The sound server's own client: one libpulse playback stream on the server the usual client
// configuration names (PULSE_SERVER, client.conf, the user's runtime socket), never started
// here (no autospawn). The mainloop is ours, iterated only inside wait(), with the deadline as
// its poll timeout: libpulse starts no thread and cannot hold the render thread.
//
// Asks for about TARGET_LATENCY of audio in the server (stream and sink together), so a tone
// written now sounds that much later. A server that is not local, or whose round trip is well
// above a local one's (a socket forwarded over ssh, a server across the network), gets a buffer
// sized to the round trip: the server asks for audio and gets it a round trip later, so the
// buffer must outlast that. The round trips are the handshake's own two (the authentication's
// and the client name's), so the stream opens the moment the connection is ready.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "music/audio/sound_output.hpp"

struct pa_mainloop;
struct pa_context;
struct pa_stream;
struct pa_buffer_attr;

namespace intervals::music {

// The stream's target latency for a server whose shortest round trip is `round_trip`: a local
// one keeps TARGET_LATENCY; one that is not local, or answers more slowly than
// REMOTE_ROUND_TRIP, gets twice its round trip and LINK_MARGIN, within TARGET_LATENCY and
// LONGEST_LATENCY.
enum class ServerPlace { Local, Remote };
std::chrono::milliseconds stream_latency(ServerPlace place, std::chrono::microseconds round_trip);

class PulseOutput final : public RetryableOutput {
 public:
  static constexpr std::chrono::milliseconds TARGET_LATENCY{20};
  // The server asks for this much at a time (its minimum request).
  static constexpr std::chrono::milliseconds REQUEST{8};
  // A local server answers within a fraction of a millisecond (a few on a busy machine).
  static constexpr std::chrono::microseconds REMOTE_ROUND_TRIP{3000};
  static constexpr std::chrono::milliseconds LINK_MARGIN{40};
  static constexpr std::chrono::milliseconds LONGEST_LATENCY{500};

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
  // The shortest of the handshake's round trips to the server, and the target latency the
  // stream asked for (both zero before the stream is opened).
  std::chrono::microseconds round_trip() const { return round_trip_; }
  std::chrono::milliseconds latency() const { return latency_; }

  // Returns at once when the connection has failed (the caller chooses what comes next).
  std::size_t wait(Clock::time_point until) override;
  void write(const float* samples, std::size_t frames) override;
  bool connected() const override { return stream_ready_ && !failed_; }
  bool connecting() const override { return context_ != nullptr && !failed_ && !stream_ready_; }
  std::chrono::nanoseconds buffered() override;
  // Corks the stream (the server then stops asking and mixes nothing of it); uncorking first
  // flushes what it held, so the next samples are heard after the stream's latency alone.
  void rest(bool resting) override;
  // The latency a resting stream asks of its sink, so that the sink sleeps meanwhile: the
  // sink takes about half of it, and from about 4 s on a null sink wakes no more often than
  // with no client at all (at 2 s it woke once a second, twice its idle rate).
  static constexpr std::chrono::milliseconds REST_LATENCY{4100};
  // Writing ahead: AHEAD_LENGTH in the server, of which the sink itself takes about SINK_HOLD
  // (the server asks for the rest in requests of AHEAD_REQUEST); what the sink has not taken
  // is replaced by a write that seeks back, whether the sink can rewind or not. Only where
  // the stream keeps the local latency: over a link a rewrite would land a round trip late.
  static constexpr std::chrono::milliseconds AHEAD_LENGTH{2000};
  static constexpr std::chrono::milliseconds SINK_HOLD{8};
  // The server sets the sink's latency to half of what the stream's length leaves beyond two
  // requests (ADJUST_LATENCY), so the requests are sized to leave SINK_HOLD.
  static constexpr std::chrono::milliseconds AHEAD_REQUEST = (AHEAD_LENGTH - 2 * SINK_HOLD) / 2;
  bool can_rewrite() const override { return connected() && !resting_ && latency_ <= TARGET_LATENCY; }
  void set_ahead(bool ahead) override;
  std::chrono::nanoseconds committed() override;
  void rewrite(std::int64_t frames) override;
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
  // The handshake moved on to `state` at `now`: its round trips so far (the shortest counts:
  // the link, not the load).
  void time_handshake(int state, Clock::time_point now);
  // This connection is over; keeps libpulse's reason, if it gives one.
  void fail();
  void open_stream();
  // Corked, the stream still holds the sink to its latency: a long one lets the sink sleep.
  void ask_rest_latency();
  void settle_cork();
  pa_buffer_attr buffer_attr(std::chrono::milliseconds latency) const;
  // The buffer the stream asks for while sounding: the short one, or the long one ahead.
  pa_buffer_attr sounding_attr() const;

  std::string client_;
  // Made by the first begin(), then kept for the object's life (interrupt() uses it).
  std::atomic<pa_mainloop*> loop_{nullptr};
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool failed_ = false;
  bool stream_ready_ = false;
  bool resting_ = false;  // corked (or to be opened corked)
  bool opened_corked_ = false;  // the stream was opened corked
  bool draining_ = false;  // drain() began: the end of the stream is no underrun
  bool ahead_ = false;     // the long buffer asked for (set_ahead), on this connection
  std::int64_t seek_bytes_ = 0;  // the next write's offset from the end of what was written

  // How often buffered() asks the server for its timing, and when it last did.
  static constexpr std::chrono::milliseconds TIMING_INTERVAL{500};
  Clock::time_point timing_asked_{};
  // Writing ahead: timing this old is a server that no longer answers (two answers missed).
  static constexpr std::chrono::milliseconds TIMING_STALE{2 * TIMING_INTERVAL};
  std::chrono::nanoseconds stale_latency_{};  // buffered() as last known fresh

  // The handshake's last step was sent then; its round trips so far (the render thread's).
  Clock::time_point handshake_step_{};
  std::chrono::microseconds round_trip_{};
  std::chrono::milliseconds latency_{};

  std::atomic<std::uint64_t> underruns_{0};  // written by the render thread
  std::string server_;
  std::string error_;
  std::atomic<bool> interrupted_{false};  // set by interrupt(), any thread
};

}  // namespace intervals::music
