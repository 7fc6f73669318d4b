#include "program/program.hpp"

#include <memory>

#include "control/end_of_program.hpp"
#include "control/run_time_error.hpp"

namespace intervals {

SettingChoice read_setting(const char* value) {
  if (value == nullptr) return SettingChoice::Automatic;
  switch (value[0]) {
    case 'T': case 't': case 'Y': case 'y': return SettingChoice::On;
    case 'F': case 'f': return SettingChoice::Off;
    default: return SettingChoice::Automatic;
  }
}

EnvironmentSettings read_environment_settings(Platform& platform) {
  return EnvironmentSettings{read_setting(platform.environment("87")),
                             read_setting(platform.environment("CGASNOWCHK"))};
}

std::string numeric_print_text(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -(value + 1) + 1ull : std::uint64_t(value));
  return (value < 0 ? "-" : " ") + digits + " ";
}

std::string error_report_text(std::uint16_t number, std::uint32_t location) {
  return "Error" + numeric_print_text(number) + " at pgm-ctr:" + numeric_print_text(location);
}

namespace {

// Puts the run's state as it is at program start.
void reset_program_state(System& system) {
  system.timer.reset();
  system.faults.reset();
  system.music.music_reset();
}

// An arithmetic fault recorded in the failing step is reported in preference to the error
// that ended it.
void report_error(System& system, const RunTimeError& error) {
  std::uint16_t number = system.faults.take();
  if (number == 0) number = error.number;
  system.console.print_newline();
  system.console.print_text(error_report_text(number, system.steps.location()));
}

// The orderly end: queued music plays to its end before the clock tick is let go, and the
// console is closed only after both.
void end_steps(System& system, Platform& platform) {
  system.music.music_shutdown();
  system.timer.timer_off();
  system.console.set_cursor_visible_at_start(platform.cursor_visible_at_start());
  system.console.close_console();
  platform.present();
  platform.hand_back();
}

// The end when the terminal is gone (or the end steps themselves failed): nothing is awaited or
// drawn, the tone stops now.
void end_at_once(System& system, Platform& platform) noexcept {
  try {
    system.music.music_reset();
  } catch (...) {
  }
  system.timer.timer_off();
  try {
    platform.hand_back();
  } catch (...) {
  }
}

// The lesson and how it ended; every way out passes through end_steps or end_at_once.
int run(System& system, Platform& platform,
        const std::function<void(System&, Waiter&)>& run_lesson) {
  try {
    int status = EXIT_STATUS_SUCCESS;
    try {
      system.console.open_console(platform.take_over(system));
      reset_program_state(system);
      run_lesson(system, platform);
    } catch (const EndOfProgram&) {
    } catch (const RunTimeError& error) {
      report_error(system, error);
      status = EXIT_STATUS_FAILURE;
    }
    end_steps(system, platform);
    return status;
  } catch (const TerminalLost&) {
    end_at_once(system, platform);
    return EXIT_STATUS_FAILURE;
  } catch (const RunTimeError&) {
    end_at_once(system, platform);
    return EXIT_STATUS_FAILURE;
  } catch (const EndOfProgram&) {
    end_at_once(system, platform);
    return EXIT_STATUS_FAILURE;
  } catch (...) {
    end_at_once(system, platform);  // the terminal is restored before the fault goes on
    throw;
  }
}

}  // namespace

int start_program(Platform& platform, const std::function<void(System&, Waiter&)>& run_lesson) {
  [[maybe_unused]] const EnvironmentSettings settings = read_environment_settings(platform);
  // No operating-system version check: no platform this runs on can be too old.
  if (!platform.can_allocate(PROGRAM_MEMORY_BYTES)) {
    platform.show_refusal(REFUSAL_NO_MEMORY);
    return EXIT_STATUS_FAILURE;
  }
  auto system = std::make_unique<System>(platform);
  return run(*system, platform, run_lesson);
}

}  // namespace intervals
