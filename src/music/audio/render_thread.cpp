#include "music/audio/render_thread.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include "music/time_base.hpp"

namespace intervals::music {

RenderThread::RenderThread(TimeBase& time_base, SoundOutput& output, RenderSettings settings)
    : time_base_(time_base),
      output_(output),
      settings_(settings),
      buffer_(std::max({settings.max_write_frames, AHEAD_WRITE_FRAMES, 1u})) {}

RenderThread::~RenderThread() { stop(); }

void RenderThread::start() {
  if (thread_.joinable()) return;
  time_base_.tick_gate().set_clock_wake_hook(&RenderThread::wake_hook, this);
  stopping_.store(false, std::memory_order_release);
  thread_ = std::thread([this] { run(); });
}

void RenderThread::stop() {
  stopping_.store(true, std::memory_order_release);
  output_.interrupt();
  if (!thread_.joinable()) return;
  thread_.join();
  time_base_.tick_gate().set_clock_wake_hook(nullptr, nullptr);
}

void RenderThread::wake_hook(void* self) { static_cast<RenderThread*>(self)->output_.interrupt(); }

void RenderThread::run() {
  if (settings_.realtime) {
    // With 12 to 20 ms buffered, a thread that an ordinary busy machine keeps waiting for a few
    // milliseconds runs the output dry. A round-robin priority just above ordinary threads, where
    // the system grants it (root, or an RTPRIO limit); otherwise the thread runs as it is.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_RR);
    pthread_setschedparam(pthread_self(), SCHED_RR, &priority);
  }
  OutputMachine machine(settings_, Clock::now());
  OutputDecision d = machine.start();
  // One turn: the decision's wait, one reading of the clock and of the output, the machine's
  // next decision, its calls.
  while (!stopping()) {
    OutputSeen seen;
    bool gate_asleep = false;
    switch (d.then) {
      case OutputDecision::Then::Wait: seen.wanted = output_.wait(d.until); break;
      case OutputDecision::Then::WaitAtRest: rest_until(d.until); break;
      case OutputDecision::Then::Sleep: gate_asleep = sleep(machine, seen.wanted); break;
      case OutputDecision::Then::Turn: break;
      case OutputDecision::Then::WaitAhead: gate_asleep = wait_ahead(machine, seen.wanted); break;
    }
    // A sleep's blocks are stepped and the gate woken even at the end.
    if (stopping() && !gate_asleep) break;
    seen.now = Clock::now();
    seen.connected = output_.connected();
    seen.connecting = output_.connecting();
    seen.at_rest = time_base_.at_rest();
    seen.lead_in = frames_in(output_.lead_in(), settings_.sample_rate);
    if (machine.mode() == OutputMode::Sounding || machine.mode() == OutputMode::Ahead) {
      seen.can_ahead = output_.can_rewrite() && time_base_.can_render_ahead();
      seen.held = frames_in(output_.buffered(), settings_.sample_rate);
      seen.committed = frames_in(output_.committed(), settings_.sample_rate);
      seen.ahead_holds = time_base_.ahead_holds();
    }
    d = machine.seen(seen);
    carry_out(d, gate_asleep);
    if (d.feed > 0) {
      d = machine.fed({time_base_.at_rest(), output_.buffered(), output_.connected()});
      carry_out(d, false);
    }
    publish(machine, seen.now);
  }
  if (machine.mode() == OutputMode::Sounding) {
    // The output plays what it holds (the end of the last note) while it is fed silence; the
    // time base is not touched any more.
    const auto now = Clock::now();
    output_.drain(machine.drain_until(now, output_.buffered()));
  } else if (machine.mode() == OutputMode::Ahead) {
    // What was written past the time base's place is never heard: a block of silence goes
    // there instead, and the output plays up to it.
    output_.rewrite(machine.ahead_unheard());
    write_silence(std::min<std::uint64_t>(settings_.clock_frames, buffer_.size()));
    output_.drain(machine.ahead_drain_until(Clock::now()));
  }
}

bool RenderThread::wait_ahead(OutputMachine& machine, std::size_t& wanted) {
  TickGate& gate = time_base_.tick_gate();
  // Asleep before the state is read: a change the lesson makes after this reading wakes us.
  gate.fall_asleep();
  if (!time_base_.ahead_holds()) return true;
  const auto until = machine.ahead_until(time_base_.quiet_frames(machine.sleep_limit(), Hearing::Unheard));
  wanted = stopping() ? 0 : output_.wait(until);
  return true;
}

void RenderThread::carry_out(const OutputDecision& d, bool gate_asleep) {
  if (d.step > 0 && d.step_voiced) {
    // Written ahead already: the time base steps as its samples are heard.
    step_voiced(d.step);
    heard_.fetch_add(d.step, std::memory_order_release);
  } else if (d.step > 0) {
    time_base_.render(nullptr, d.step);
    paced_.fetch_add(d.step, std::memory_order_release);
    if (d.slept) slept_.fetch_add(d.step, std::memory_order_release);
  }
  if (gate_asleep) time_base_.tick_gate().wake_up();
  if (d.cut > 0) {
    if (d.step_voiced)
      step_voiced(d.cut);
    else
      time_base_.render(nullptr, d.cut);
    cut_.fetch_add(d.cut, std::memory_order_release);
    cuts_.fetch_add(1, std::memory_order_release);
  }
  if (d.rest != OutputDecision::Rest::Keep) {
    output_.rest(d.rest == OutputDecision::Rest::Begin);
    if (d.rest == OutputDecision::Rest::Begin) rests_.fetch_add(1, std::memory_order_release);
  }
  if (d.lost) losses_.fetch_add(1, std::memory_order_release);
  if (d.silence > 0) write_silence(d.silence);
  if (d.feed > 0) {
    const std::size_t n = std::min<std::size_t>(d.feed, buffer_.size());
    time_base_.render(buffer_.data(), n);
    output_.write(buffer_.data(), n);
    heard_.fetch_add(n, std::memory_order_release);
  }
  if (d.set_ahead != OutputDecision::Ahead::Keep) output_.set_ahead(d.set_ahead == OutputDecision::Ahead::On);
  if (d.begin_ahead) {
    time_base_.begin_ahead();
    if (d.rewrite != 0) output_.rewrite(d.rewrite);
    rewrites_.fetch_add(d.rewrite != 0 ? 1 : 0, std::memory_order_release);
  }
  in_buffers(d.ahead, [this](std::size_t n) {
    time_base_.render_ahead(buffer_.data(), n);
    output_.write(buffer_.data(), n);
  });
}

// The time base's samples are nobody's here, but its voice's state is the copy's next start.
void RenderThread::step_voiced(std::uint64_t frames) {
  in_buffers(frames, [this](std::size_t n) { time_base_.render(buffer_.data(), n); });
}

void RenderThread::write_silence(std::uint64_t frames) {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  in_buffers(frames, [this](std::size_t n) { output_.write(buffer_.data(), n); });
}

void RenderThread::rest_until(Clock::time_point until) {
  // The block is rendered already, so the lesson's change waits for nothing but this wake-up.
  TickGate& gate = time_base_.tick_gate();
  gate.fall_asleep();
  if (time_base_.at_rest()) output_.wait(until);
  gate.wake_up();
}

bool RenderThread::sleep(OutputMachine& machine, std::size_t& wanted) {
  const std::uint64_t limit = machine.sleep_limit();
  // Resting, the output is woken for the next tone; lost or absent, nobody hears the tones.
  const Hearing hearing = machine.hearing();
  if (!machine.worth_sleeping(time_base_.quiet_frames(limit, hearing))) return false;
  TickGate& gate = time_base_.tick_gate();
  // Asleep before the state is read again: a change the lesson makes after this reading wakes us.
  gate.fall_asleep();
  const auto until = machine.sleep_until(time_base_.quiet_frames(limit, hearing));
  if (!until) {
    gate.wake_up();
    return false;
  }
  sleeps_.fetch_add(1, std::memory_order_release);
  wanted = stopping() ? 0 : output_.wait(*until);
  return true;
}

void RenderThread::publish(const OutputMachine& machine, Clock::time_point now) {
  const bool was_silent = silent();
  mode_.store(machine.mode(), std::memory_order_release);
  const bool behind = machine.falling_behind(now);
  const bool behind_changed = behind != falling_behind_.load(std::memory_order_relaxed);
  falling_behind_.store(behind, std::memory_order_release);
  if ((silent() != was_silent || behind_changed) && hook_ != nullptr) hook_(hook_context_);
}

}  // namespace intervals::music
