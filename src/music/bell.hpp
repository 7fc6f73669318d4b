#pragma once
// The console's way to the tone player for the bell character (code 7).
namespace intervals::music {

class Bell {
 public:
  virtual ~Bell() = default;
  // Queues the bell tone (divisor 1492 for 144 fast ticks, no gap) and returns at once; waits
  // only while the tone queue is full.
  virtual void sound_bell() = 0;
};

}  // namespace intervals::music
