#include "music/audio/alsa_output.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "music/audio/frame_time.hpp"

namespace intervals::music {

namespace {

void discard_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Closes `pcm` on a thread of its own and waits at most `limit` for it; with no thread to
// spare it closes here.
void close_within(snd_pcm_t* pcm, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  try {
    std::thread([pcm, done] {
      snd_pcm_close(pcm);
      done->set_value();
    }).detach();
  } catch (const std::system_error&) {
    snd_pcm_close(pcm);
    return;
  }
  finished.wait_for(limit);
}

}  // namespace

// Shared by the output and its opener thread, which may outlive it.
struct AlsaOutput::Opening {
  std::mutex mutex;
  bool done = false;        // the opener has finished
  bool abandoned = false;   // the output is gone: the opener closes what it opened
  snd_pcm_t* pcm = nullptr;
  unsigned long period = 0;
  unsigned long buffer = 0;
};

AlsaOutput::AlsaOutput() {
  // The library would print on stderr from whichever thread meets an error (an underrun, a
  // server gone); on the tutor's screen that garbles the display.
  snd_lib_error_set_handler(&discard_alsa_error);
}

AlsaOutput::~AlsaOutput() {
  if (opening_) {
    std::lock_guard lock(opening_->mutex);
    opening_->abandoned = true;
    if (opening_->done && opening_->pcm != nullptr) close_within(opening_->pcm, CLOSE_LIMIT);
    opening_->pcm = nullptr;
  }
  if (pcm_ != nullptr) close_within(pcm_, CLOSE_LIMIT);
}

std::chrono::nanoseconds AlsaOutput::lead_in() const {
  return std::max<std::chrono::nanoseconds>(LEAD_IN, length_of(buffer_frames_, SAMPLE_RATE));
}

void AlsaOutput::interrupt() {
  interrupted_.store(true, std::memory_order_release);
  if (WakeSignal* wake = wake_.load()) wake->notify();
}

void AlsaOutput::begin() {
  if (pcm_ != nullptr || opening_) return;
  if (!wake_made_) {
    wake_made_ = std::make_unique<WakeSignal>(std::nothrow);
    wake_.store(wake_made_.get());
  }
  WakeSignal* wake = wake_.load();
  if (!wake->valid()) return;  // out of descriptors: the PCM could not be waited on
  auto opening = std::make_shared<Opening>();
  try {
    std::thread([opening, wake] {
      snd_pcm_t* pcm = nullptr;
      snd_pcm_uframes_t buffer = 0, period = 0;
      const unsigned latency_us = std::chrono::microseconds(TARGET_LATENCY).count();
      if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) pcm = nullptr;
      // Mono float at our rate, converted and resampled by the PCM when the device wants else.
      if (pcm != nullptr && (snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                                SAMPLE_RATE, 1, latency_us) < 0 ||
                             snd_pcm_get_params(pcm, &buffer, &period) < 0)) {
        snd_pcm_close(pcm);
        pcm = nullptr;
      }
      std::lock_guard lock(opening->mutex);
      if (opening->abandoned) {
        if (pcm != nullptr) snd_pcm_close(pcm);
        return;
      }
      opening->pcm = pcm;
      opening->period = period;
      opening->buffer = buffer;
      opening->done = true;
      wake->notify();
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread to spare: no PCM
  }
  opening_ = std::move(opening);
}

bool AlsaOutput::failed() const { return pcm_ == nullptr && !opening_; }

void AlsaOutput::take_opened() {
  const std::shared_ptr<Opening> opening = opening_;  // alive until the lock is released
  {
    std::lock_guard lock(opening->mutex);
    if (!opening->done) return;
    pcm_ = opening->pcm;
    period_frames_ = opening->period;
    buffer_frames_ = opening->buffer;
    opening->pcm = nullptr;
  }
  opening_.reset();
  if (pcm_ == nullptr) return;
  const int count = snd_pcm_poll_descriptors_count(pcm_);
  fds_.assign(count > 0 ? count + 1 : 1, pollfd{});
  if (count > 0) snd_pcm_poll_descriptors(pcm_, fds_.data(), count);
  fds_.back() = pollfd{wake_.load()->fd(), POLLIN, 0};
}

void AlsaOutput::close_pcm() {
  if (pcm_ == nullptr) return;
  // Never waited for: the render thread calls this.
  close_within(pcm_, std::chrono::milliseconds(0));
  pcm_ = nullptr;
  fds_.clear();
}

// True when the PCM can go on (after an underrun or a suspension); false when it is broken.
bool AlsaOutput::recover(long error) {
  if (error == -EAGAIN) return true;
  if (error == -EPIPE) {
    underruns_.fetch_add(1, std::memory_order_relaxed);
    return snd_pcm_prepare(pcm_) == 0;
  }
  if (error == -ESTRPIPE) {
    const int resumed = snd_pcm_resume(pcm_);
    if (resumed == -EAGAIN) return true;  // still suspended: try again next time
    return resumed == 0 || snd_pcm_prepare(pcm_) == 0;
  }
  return false;
}

std::size_t AlsaOutput::wait(Clock::time_point until) {
  for (;;) {
    if (pcm_ == nullptr && opening_) take_opened();
    if (failed()) return 0;
    if (pcm_ != nullptr && resting_) {
      // Its descriptors would say it has room the whole time: only the wake signal is waited on.
      if (snd_pcm_state(pcm_) == SND_PCM_STATE_DISCONNECTED) {
        close_pcm();
        return 0;
      }
    } else if (pcm_ != nullptr) {
      const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
      if (room < 0 && !recover(room)) {
        close_pcm();
        return 0;
      }
      if (room > 0 && static_cast<unsigned long>(room) >= std::max(period_frames_, 1ul)) return room;
      // A PCM prepared again after an underrun starts only once its buffer is full. A write that
      // left it short of full by less than a period would have it wait for ever for samples
      // that are asked for only as it plays: it starts with what it holds. A failed start shows
      // in the next look at its room.
      if (room >= 0 && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
    }
    const auto now = Clock::now();
    if (now >= until) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    WakeSignal& wake = *wake_.load();  // made by begin(), which came first
    pollfd only_wake{wake.fd(), POLLIN, 0};
    const bool on_pcm = pcm_ != nullptr && !resting_;
    pollfd* fds = on_pcm ? fds_.data() : &only_wake;
    const nfds_t count = on_pcm ? fds_.size() : 1;
    const int n = ::poll(fds, count, static_cast<int>(std::min<long long>(left, 60'000)));
    if (n < 0 && errno != EINTR) return 0;
    if (fds[count - 1].revents != 0) {
      wake.drain();
      // The opener's end and interrupt() share the signal: an interrupt while the PCM opens
      // must still end the wait.
      if (!interrupted_.exchange(false, std::memory_order_acq_rel) && pcm_ == nullptr && opening_) continue;
      return 0;
    }
    if (on_pcm && n > 0) {
      unsigned short revents = 0;
      snd_pcm_poll_descriptors_revents(pcm_, fds_.data(), fds_.size() - 1, &revents);
      if (revents & (POLLERR | POLLNVAL)) {
        const snd_pcm_state_t state = snd_pcm_state(pcm_);
        if (state == SND_PCM_STATE_DISCONNECTED) {
          close_pcm();
          return 0;
        }
      }
    }
  }
}

void AlsaOutput::write(const float* samples, std::size_t frames) {
  while (pcm_ != nullptr && frames > 0) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, frames);
    if (n < 0) {
      if (n == -EAGAIN || !recover(n)) {
        if (n != -EAGAIN) close_pcm();
        return;
      }
      continue;
    }
    samples += n;
    frames -= static_cast<std::size_t>(n);
  }
}

void AlsaOutput::rest(bool resting) {
  resting_ = resting;
  if (pcm_ == nullptr || !resting) return;
  // Dropped and prepared at once: a PCM opened later is prepared and idle too.
  snd_pcm_drop(pcm_);
  if (snd_pcm_prepare(pcm_) < 0) close_pcm();
}

void AlsaOutput::drain(Clock::time_point until) {
  // A PCM that never filled its buffer (a short tune) waits to start: it plays what it holds.
  if (pcm_ != nullptr && !resting_ && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
  while (pcm_ != nullptr && !resting_ && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) return;
    const auto now = Clock::now();
    if (now >= until) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    const long long played_out = delay * 1000LL / SAMPLE_RATE + 1;  // ms
    pollfd only_wake{wake_.load()->fd(), POLLIN, 0};
    ::poll(&only_wake, 1, static_cast<int>(std::min({static_cast<long long>(left), played_out, 60000LL})));
    if (only_wake.revents != 0) wake_.load()->drain();  // the stop's interrupt(): the drain is bounded anyway
  }
}

std::chrono::nanoseconds AlsaOutput::buffered() {
  snd_pcm_sframes_t delay = 0;
  if (pcm_ == nullptr || snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) return {};
  return std::chrono::nanoseconds(static_cast<std::int64_t>(delay) * 1'000'000'000 / SAMPLE_RATE);
}

}  // namespace intervals::music
