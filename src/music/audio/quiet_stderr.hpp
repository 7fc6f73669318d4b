#pragma once
// Sound libraries print diagnostics on stderr while they probe devices and open streams; on the
// tutor's raw terminal that garbles the screen. While one of these lives, file descriptor 2 goes
// to /dev/null; the destructor puts it back. Only for short spans on one thread at start-up and
// shut-down (other threads' stderr output in that span is lost too).
namespace intervals::music {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;  // a duplicate of the original stderr, or -1 when nothing was redirected
};

// Makes the ALSA library (if loaded, as PortAudio's back end) discard its error messages, which
// it would otherwise print on stderr from the audio thread mid-run (under-runs, a lost server).
void silence_alsa_errors();

}  // namespace intervals::music
