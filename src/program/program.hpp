#pragma once
// The program's start and end: platform checks, taking over and handing back the platform, the
// run-time error report, and the exit status. Every way out of the lesson ends here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "program/platform.hpp"

namespace intervals {

// What an environment setting asks for. Only the first character of the value counts, in
// either case: T or Y on, F off; anything else, an empty value or no variable: automatic.
enum class SettingChoice { Automatic, On, Off };

// Read once at start-up. Nothing in this system depends on them: they are kept for
// diagnostics only, and results and texts are the same whatever they say.
struct EnvironmentSettings {
  SettingChoice coprocessor = SettingChoice::Automatic;  // "87": use a numeric co-processor
  SettingChoice snow_check = SettingChoice::Automatic;   // "CGASNOWCHK": snow-free screen writes
};

SettingChoice read_setting(const char* value);
EnvironmentSettings read_environment_settings(Platform& platform);

// The memory the run needs beyond what is already mapped: the run's state, a reserve for the
// lesson thread's stack (the deepest lesson path nests a few dozen small frames), and string
// space for the lesson's replies and texts (a reply is at most one screen line).
inline constexpr std::size_t STACK_RESERVE_BYTES = 64 * 1024;
inline constexpr std::size_t STRING_SPACE_BYTES = 64 * 1024;
inline constexpr std::size_t PROGRAM_MEMORY_BYTES =
    sizeof(System) + STACK_RESERVE_BYTES + STRING_SPACE_BYTES;

inline constexpr const char* REFUSAL_NO_MEMORY = "Program too big to fit in memory";

// Exit statuses. A run that ends on a run-time error or a refusal reports failure.
inline constexpr int EXIT_STATUS_SUCCESS = 0;
inline constexpr int EXIT_STATUS_FAILURE = 1;

// A number in the numeric print format: a blank (a minus for a negative number), the decimal
// digits without leading zeros, one trailing blank.
std::string numeric_print_text(std::int64_t value);

// The report line of a run-time error: "Error", the number, " at pgm-ctr:", the location.
std::string error_report_text(std::uint16_t number, std::uint32_t location);

// Runs the whole program on `platform`: checks, take-over, reset, `run_lesson`, and the end
// steps on every way out. Returns the exit status. `run_lesson` gets the run's state and the
// waiter through which its steps wait.
int start_program(Platform& platform, const std::function<void(System&, Waiter&)>& run_lesson);

}  // namespace intervals
