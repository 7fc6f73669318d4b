#pragma once
// The end of the program from anywhere in the lesson.

namespace intervals {

// Thrown by end_program and caught by the program's start, which carries out the end steps.
struct EndOfProgram {};
[[noreturn]] inline void end_program() { throw EndOfProgram{}; }

}  // namespace intervals
