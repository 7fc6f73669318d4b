#include "practice/store/answers_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace intervals::practice::store {

namespace {

constexpr const char* FOLDER = "/intervals";
constexpr const char* FILE_NAME = "/answers.tsv";

std::string not_kept(const std::string& reason, const std::string& path) {
  return "Answers not kept: " + reason + " (" + path + ")";
}

// mkdir -p with mode 0700 for the folders it creates. 0 or the errno of the first failure.
int make_folders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

}  // namespace

std::string answers_path(const char* xdg_state_home, const char* home) {
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') return std::string(xdg_state_home) + FOLDER + FILE_NAME;
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state" + FOLDER + FILE_NAME;
  return {};
}

std::string answers_path_from_environment() {
  return answers_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string AnswersFile::append(std::string_view line) {
  if (path_.empty()) return "Answers not kept: neither XDG_STATE_HOME nor HOME is set";
  if (const int error = make_folders(path_.substr(0, path_.rfind('/'))); error != 0)
    return not_kept(std::strerror(error), path_);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return not_kept(std::strerror(errno), path_);
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  if (written < 0) return not_kept(std::strerror(write_error), path_);
  if (static_cast<std::size_t>(written) != line.size()) return not_kept("only part of the line was written", path_);
  if (!closed) return not_kept(std::strerror(errno), path_);
  return {};
}

std::uint64_t SystemClock::milliseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
}

std::int64_t SystemClock::unix_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec);
}

ReadOutcome read_answers(const std::string& path, AnswerLines& lines) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) {
    if (errno == ENOENT) return {ReadResult::Missing, {}};
    return {ReadResult::Failed, std::strerror(errno)};
  }
  char* buffer = nullptr;
  std::size_t capacity = 0;
  ssize_t length;
  while ((length = ::getline(&buffer, &capacity, file)) > 0) {
    const auto size = static_cast<std::size_t>(length);
    if (buffer[size - 1] != '\n') {
      lines.add_unreadable();
      continue;
    }
    lines.add_line(std::string_view(buffer, size - 1));
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::free(buffer);
  std::fclose(file);
  if (failed) return {ReadResult::Failed, std::strerror(error)};
  return {ReadResult::Read, {}};
}

}  // namespace intervals::practice::store
