#include "music/audio/render_owner.hpp"

namespace intervals::music {

bool RenderOwner::begin_device_render() noexcept {
  heartbeats_.fetch_add(1, std::memory_order_release);
  auto expected = RenderContext::DeviceIdle;
  // acquire: sees every change the previous render made to the time base.
  return token_.compare_exchange_strong(expected, RenderContext::DeviceRendering,
                                        std::memory_order_acq_rel, std::memory_order_acquire);
}

void RenderOwner::end_device_render() noexcept {
  // release: publishes this render's changes to whoever takes the token next.
  token_.store(RenderContext::DeviceIdle, std::memory_order_release);
}

bool RenderOwner::take_over_for_silent() noexcept {
  auto expected = RenderContext::DeviceIdle;
  if (token_.compare_exchange_strong(expected, RenderContext::Silent, std::memory_order_acq_rel,
                                     std::memory_order_acquire))
    return true;
  return expected == RenderContext::Silent;
}

}  // namespace intervals::music
