#pragma once
// The commands beside the lesson: "intervals practice [OPTION]..." and "intervals stats". Each
// gets its own arguments with its name first, as a program gets argv, and returns the exit
// status.
namespace intervals {

int run_practice_command(int argc, char** argv);
int run_stats_command(int argc, char** argv);

}  // namespace intervals
