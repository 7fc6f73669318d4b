#pragma once
// Sound libraries print diagnostics on stderr while they probe devices and open streams; on the
// tutor's raw terminal that garbles the screen. While one of these lives, file descriptor 2 goes
// to /dev/null; the destructor puts it back. Made and destroyed on one thread; every thread's
// stderr output in between is lost, except what is written to original().
namespace intervals::music {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // False when stderr could not be redirected (no descriptor left).
  bool redirected() const { return saved_ >= 0; }
  // The stderr there was before, for the program's own messages meanwhile.
  int original() const { return saved_ >= 0 ? saved_ : 2; }

 private:
  int saved_ = -1;  // a duplicate of the original stderr, or -1 when nothing was redirected
};

}  // namespace intervals::music
