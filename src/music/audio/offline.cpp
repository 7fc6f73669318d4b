/*
 * Waits and fixed lengths both go through render_block(), which fills one reused buffer from the
 * attached time base and hands it to the WAV writer.
 */
#include "music/audio/offline.hpp"

#include <algorithm>
#include <stdexcept>

#include "music/audio/wav_writer.hpp"
#include "music/time_base.hpp"

namespace intervals::music {

// At least one sample per block, or the loops below would never advance.
OfflineWaiter::OfflineWaiter(WavWriter& wav, std::size_t frames_per_block,
                             std::uint64_t max_wait_frames)
    : wav_(wav), block_(std::max<std::size_t>(frames_per_block, 1)), max_wait_frames_(max_wait_frames) {}

void OfflineWaiter::render_block(std::size_t frames) {
  if (time_base_ == nullptr) throw std::logic_error("OfflineWaiter used before attach()");
  time_base_->render(block_.data(), frames);
  wav_.write(block_.data(), frames);
}

void OfflineWaiter::wait_until(const std::function<bool()>& ready, WaitFor) {
  std::uint64_t waited = 0;  // samples rendered by this wait
  while (!ready()) {
    // Tested once per block, after `ready`: with blocks of 512 and a limit of 1000, it throws
    // after 1024 samples.
    if (waited >= max_wait_frames_)
      throw std::runtime_error("offline wait did not end within its limit");
    render_block(block_.size());
    waited += block_.size();
  }
}

void OfflineWaiter::render_frames(std::uint64_t frames) {
  while (frames > 0) {
    // 1200 frames in blocks of 512 go out as 512, 512 and 176.
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, block_.size()));
    render_block(n);
    frames -= n;
  }
}

}  // namespace intervals::music
