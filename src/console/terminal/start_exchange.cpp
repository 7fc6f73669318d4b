#include "console/terminal/start_exchange.hpp"

namespace intervals::console {

void StartExchange::queries_sent(std::uint64_t sent_ms) {
  sent_ = true;
  sent_ms_ = sent_ms;
}

bool StartExchange::take(const TerminalReport& report) {
  switch (report.kind) {
    case TerminalReport::Kind::CursorPosition:
      answers_.row = report.first;
      answers_.column = report.second;
      position_answered_ = true;  // asked once, answered once
      return false;
    case TerminalReport::Kind::CursorVisibility: {
      const bool visible = report.first != 0;  // unknown (-1) counts as shown
      const bool changed = visible != answers_.cursor_visible;
      answers_.cursor_visible = visible;
      return changed;
    }
    case TerminalReport::Kind::DeviceAttributes:
      // The sentinel's answer comes after the others: a position not reported by now never is.
      sentinel_answered_ = true;
      return false;
  }
  return false;
}

}  // namespace intervals::console
