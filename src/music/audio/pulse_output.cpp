#include "music/audio/pulse_output.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <climits>

#include "music/audio/frame_time.hpp"
#include "music/audio/pulse_release.hpp"

namespace intervals::music {

namespace {

constexpr pa_sample_spec SAMPLE_FORMAT = {PA_SAMPLE_FLOAT32NE, SAMPLE_RATE, 1};
constexpr std::size_t FRAME_BYTES = sizeof(float);

std::uint32_t bytes_of(std::chrono::milliseconds length) {
  return static_cast<std::uint32_t>(
      pa_usec_to_bytes(std::chrono::duration_cast<std::chrono::microseconds>(length).count(), &SAMPLE_FORMAT));
}

}  // namespace

std::chrono::milliseconds stream_latency(ServerPlace place, std::chrono::microseconds round_trip) {
  using std::chrono::milliseconds;
  if (place == ServerPlace::Local && round_trip <= PulseOutput::REMOTE_ROUND_TRIP) return PulseOutput::TARGET_LATENCY;
  const auto sized = std::chrono::ceil<milliseconds>(2 * round_trip) + PulseOutput::LINK_MARGIN;
  return std::clamp<milliseconds>(sized, PulseOutput::TARGET_LATENCY, PulseOutput::LONGEST_LATENCY);
}

PulseOutput::PulseOutput(const char* client) : client_(client) {}

PulseOutput::~PulseOutput() {
  disconnect();
  if (pa_mainloop* loop = loop_.load()) pa_mainloop_free(loop);
}

void PulseOutput::connect() {
  failed_ = false;
  draining_ = false;
  ahead_ = false;
  seek_bytes_ = 0;
  stream_ready_ = false;
  server_.clear();
  round_trip_ = {};
  latency_ = {};
  if (loop_.load() == nullptr) loop_.store(pa_mainloop_new());  // null: no descriptor left for its pipe
  if (loop_.load() == nullptr) {
    failed_ = true;
    return;
  }
  context_ = pa_context_new(pa_mainloop_get_api(loop_.load()), client_.c_str());
  if (context_ == nullptr) {
    failed_ = true;
    return;
  }
  pa_context_set_state_callback(context_, &PulseOutput::on_context_state, this);
  // A tutor must not start a sound server of its own: only one that runs already is used.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) fail();
}

void PulseOutput::fail() {
  failed_ = true;
  stream_ready_ = false;
  if (context_ == nullptr) return;
  if (const int error = pa_context_errno(context_); error != PA_OK) error_ = pa_strerror(error);
}

void PulseOutput::disconnect() {
  if (stream_ != nullptr) pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
  release_stream(stream_, stream_ready_);
  release_context(context_);
  stream_ready_ = false;
}

void PulseOutput::begin() {
  disconnect();
  connect();
}

void PulseOutput::on_context_state(pa_context* context, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  out->time_handshake(state, Clock::now());
  switch (state) {
    case PA_CONTEXT_READY:
      if (const char* s = pa_context_get_server(context)) out->server_ = s;
      out->open_stream();
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      out->fail();
      break;
    default:
      break;
  }
}

// libpulse enters AUTHORIZING once it has sent its credentials, SETTING_NAME once the answer
// came and it has sent the client's name, READY once that was answered: two round trips, each
// the smallest exchange there is, timed at no cost before the stream is asked for.
void PulseOutput::time_handshake(int state, Clock::time_point now) {
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(now - handshake_step_);
  switch (state) {
    case PA_CONTEXT_AUTHORIZING:
      round_trip_ = std::chrono::microseconds::max();
      break;
    case PA_CONTEXT_SETTING_NAME:
    case PA_CONTEXT_READY:
      round_trip_ = std::min(round_trip_, took);
      break;
    default:
      return;
  }
  handshake_step_ = now;
}

void PulseOutput::open_stream() {
  timing_asked_ = {};
  const ServerPlace place = pa_context_is_local(context_) == 0 ? ServerPlace::Remote : ServerPlace::Local;
  latency_ = stream_latency(place, round_trip_);
  stream_ = pa_stream_new(context_, "tones", &SAMPLE_FORMAT, nullptr);
  if (stream_ == nullptr) {
    fail();
    return;
  }
  pa_stream_set_state_callback(stream_, &PulseOutput::on_stream_state, this);
  pa_stream_set_underflow_callback(stream_, &PulseOutput::on_underflow, this);
  // Its own latency even when it opens resting: the server grants a new stream its whole target
  // at once, and a grant of the rest's latency, still unused at the wake, would be taken for
  // the buffer to fill then (a second of lead-in silence, and the notes after it cut by the
  // time floor). Resting, it opens corked (see settle_cork).
  const pa_buffer_attr attr = buffer_attr(latency_);
  // ADJUST_LATENCY: tlength is the whole latency, the sink's included, so the server sets its
  // sink to match instead of holding its own (much larger) default. No automatic timing updates:
  // libpulse would ask the server after nearly every write, a round trip per request; buffered()
  // asks now and then instead, and interpolates in between.
  opened_corked_ = resting_;
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                    (resting_ ? PA_STREAM_START_CORKED : 0));
  if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) fail();
}

void PulseOutput::on_stream_state(pa_stream* stream, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      out->stream_ready_ = true;
      out->error_.clear();
      out->settle_cork();
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      out->fail();
      break;
    default:
      break;
  }
}

void PulseOutput::on_underflow(pa_stream*, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  if (!out->draining_) out->underruns_.fetch_add(1, std::memory_order_relaxed);  // drained: dry by design
}

std::size_t PulseOutput::wait(Clock::time_point until) {
  pa_mainloop* const loop = loop_.load();
  for (;;) {
    if (failed_) return 0;
    if (connected() && !resting_) {
      const std::size_t bytes = pa_stream_writable_size(stream_);
      if (bytes != static_cast<std::size_t>(-1) && bytes >= FRAME_BYTES) return bytes / FRAME_BYTES;
    }
    const auto now = Clock::now();
    if (now >= until) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count() + 1;
    if (pa_mainloop_prepare(loop, static_cast<int>(std::min<long long>(left, INT_MAX))) < 0) return 0;
    // Tested after prepare (which drops pending wake-ups), so that an interrupt() is either seen
    // here or wakes the poll. A prepared loop must be polled and dispatched before it is used
    // again: the wake-up makes that poll return at once.
    const bool interrupted = interrupted_.exchange(false);
    if (interrupted) pa_mainloop_wakeup(loop);
    if (pa_mainloop_poll(loop) >= 0) pa_mainloop_dispatch(loop);
    if (interrupted) return 0;
  }
}

void PulseOutput::write(const float* samples, std::size_t frames) {
  if (!connected() || frames == 0) return;
  // Relative to the write index, which libpulse then keeps knowing (the latency stays exact).
  const std::int64_t seek = seek_bytes_;
  seek_bytes_ = 0;
  // What it holds as last known moves with the write index.
  const std::int64_t moved = static_cast<std::int64_t>(frames) + seek / static_cast<std::int64_t>(FRAME_BYTES);
  stale_latency_ += std::chrono::nanoseconds(moved * static_cast<std::int64_t>(NS_PER_SECOND) / SAMPLE_RATE);
  if (pa_stream_write(stream_, samples, frames * FRAME_BYTES, nullptr, seek, PA_SEEK_RELATIVE) < 0) fail();
}

void PulseOutput::rewrite(std::int64_t frames) { seek_bytes_ -= frames * static_cast<std::int64_t>(FRAME_BYTES); }

void PulseOutput::set_ahead(bool ahead) {
  ahead_ = ahead;
  stale_latency_ = {};
  if (!connected() || resting_) return;  // asked for at the rest's end
  const pa_buffer_attr attr = sounding_attr();
  if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
  if (ahead) return;
  // What it held was written ahead of a time base that has moved on without it.
  if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
  seek_bytes_ = 0;
  timing_asked_ = {};
}

std::chrono::nanoseconds PulseOutput::committed() {
  if (!connected()) return {};
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  if (timing == nullptr) return {};
  return std::chrono::microseconds(timing->sink_usec);
}

std::chrono::nanoseconds PulseOutput::buffered() {
  if (!connected()) return {};
  // The server's read index, now and then; libpulse interpolates it meanwhile and keeps the
  // write index itself.
  const auto now = Clock::now();
  if (now - timing_asked_ >= TIMING_INTERVAL) {
    timing_asked_ = now;
    if (pa_operation* op = pa_stream_update_timing_info(stream_, nullptr, nullptr)) pa_operation_unref(op);
  }
  pa_usec_t usec = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream_, &usec, &negative) < 0 || negative) return {};
  const std::chrono::nanoseconds latency = std::chrono::microseconds(usec);
  if (!ahead_) return latency;
  // libpulse plays on from its last timing, answered or not: a server that stopped answering
  // (frozen, its connection open) would seem to play what it was written ahead, seconds of it.
  // Once its timing is TIMING_STALE old, what it holds is taken as it was then.
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  if (timing != nullptr && pa_timeval_age(&timing->timestamp) > static_cast<pa_usec_t>(TIMING_STALE.count()) * 1000)
    return std::max(stale_latency_, latency);
  stale_latency_ = latency;
  return latency;
}

pa_buffer_attr PulseOutput::sounding_attr() const {
  if (!ahead_) return buffer_attr(latency_);
  pa_buffer_attr attr = buffer_attr(AHEAD_LENGTH);
  attr.minreq = bytes_of(AHEAD_REQUEST);
  // Playing again after a flush or an underrun once the short buffer's worth is there, not a
  // whole second's: the first piece written after a wake is that short.
  attr.prebuf = bytes_of(latency_);
  return attr;
}

pa_buffer_attr PulseOutput::buffer_attr(std::chrono::milliseconds latency) const {
  pa_buffer_attr attr;
  attr.maxlength = UINT32_MAX;
  attr.tlength = bytes_of(latency);
  attr.prebuf = UINT32_MAX;
  // Asked for REQUEST at a time: the render thread wakes once per request, so this sets its CPU
  // (and a step waits at most this long, plus the render, for its first sample to be written).
  attr.minreq = bytes_of(REQUEST);
  attr.fragsize = UINT32_MAX;
  return attr;
}

void PulseOutput::rest(bool resting) {
  if (resting == resting_) return;
  resting_ = resting;
  if (!connected()) return;
  // Sent in order. Corked, the stream still holds the sink to its latency (the sink would wake
  // every few milliseconds for it): it asks for a long one meanwhile, and its own again before
  // the flush and the uncork.
  const auto queue = [](pa_operation* op) {
    if (op != nullptr) pa_operation_unref(op);
  };
  if (resting) {
    queue(pa_stream_cork(stream_, 1, nullptr, nullptr));
    ask_rest_latency();
  } else {
    const pa_buffer_attr attr = sounding_attr();
    queue(pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr));
    queue(pa_stream_flush(stream_, nullptr, nullptr));
    seek_bytes_ = 0;  // the write index is the read index again
    queue(pa_stream_cork(stream_, 0, nullptr, nullptr));
  }
  timing_asked_ = {};
}

// A rest that began or ended while the stream opened is applied once it is ready. A stream
// that opens resting keeps its own latency until it has sounded: a sink that has never played
// it, held to the rest's latency, sleeps that long once it is uncorked (the first notes a
// second late on a rewinding null sink). The sink wakes for it meanwhile, as for any corked
// stream of short latency, until the rest after its first sound.
void PulseOutput::settle_cork() {
  if (resting_ == opened_corked_) return;
  resting_ = !resting_;
  rest(!resting_);
}

void PulseOutput::ask_rest_latency() {
  const pa_buffer_attr attr = buffer_attr(REST_LATENCY);
  if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
}

void PulseOutput::drain(Clock::time_point until) {
  if (!connected() || resting_) return;
  pa_operation* op = pa_stream_drain(stream_, nullptr, nullptr);
  if (op == nullptr) return;
  draining_ = true;
  pa_mainloop* const loop = loop_.load();
  while (!failed_ && pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
    const auto now = Clock::now();
    if (now >= until) break;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count() + 1;
    if (pa_mainloop_prepare(loop, static_cast<int>(std::min<long long>(left, INT_MAX))) < 0) break;
    if (pa_mainloop_poll(loop) >= 0) pa_mainloop_dispatch(loop);
  }
  pa_operation_unref(op);
}

void PulseOutput::interrupt() {
  interrupted_.store(true);
  if (pa_mainloop* loop = loop_.load()) pa_mainloop_wakeup(loop);
}

}  // namespace intervals::music
