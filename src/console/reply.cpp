#include "console/reply.hpp"

namespace intervals::console {

std::string_view reply_from_line(std::string_view line) {
  const auto start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view rest = line.substr(start);
  if (rest.front() == '"') {
    rest.remove_prefix(1);
    return rest.substr(0, rest.find('"'));  // npos: to the end
  }
  return rest.substr(0, rest.find(','));
}

}  // namespace intervals::console
