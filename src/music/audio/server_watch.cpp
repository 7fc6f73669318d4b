#include "music/audio/server_watch.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace intervals::music {

namespace {

constexpr std::string_view BLANKS = " \t\r\n";

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(BLANKS) - first + 1);
}

// One entry of a server list ("unix:/run/user/1000/pulse/native", "{machine}/path",
// "tcp:host:4713", "host"): its socket's path where it is a local socket.
std::optional<std::string> local_socket(std::string_view entry) {
  if (entry.starts_with('{')) {
    const auto close = entry.find('}');
    if (close == std::string_view::npos) return std::nullopt;
    entry.remove_prefix(close + 1);
  }
  if (entry.starts_with("unix:")) entry.remove_prefix(5);
  if (entry.starts_with('/')) return std::string(entry);
  return std::nullopt;
}

// Adds the list's sockets; false when an entry is not a local socket.
bool add_servers(std::string_view list, ServerSockets& out) {
  bool all_local = true;
  while (!(list = trimmed(list)).empty()) {
    const auto end = std::min(list.find_first_of(BLANKS), list.size());
    if (const auto path = local_socket(list.substr(0, end))) out.paths.push_back(*path);
    else all_local = false;
    list.remove_prefix(end);
  }
  return all_local;
}

bool yes(std::string_view value) {
  for (const char* word : {"1", "y", "yes", "t", "true", "on"})
    if (value == word) return true;
  return false;
}

// What client.conf files say about where the server is.
struct Configured {
  std::vector<std::string> servers;  // every default-server value
  bool elsewhere = false;            // a file included, or TCP connections allowed
};

void read_config_file(const std::filesystem::path& path, Configured& c) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view l = trimmed(line);
    if (l.empty() || l.front() == '#' || l.front() == ';') continue;
    if (l.starts_with(".include")) {
      c.elsewhere = true;
      continue;
    }
    const auto eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trimmed(l.substr(0, eq)), value = trimmed(l.substr(eq + 1));
    if (key == "default-server" && !value.empty()) c.servers.emplace_back(value);
    if ((key == "auto-connect-localhost" || key == "auto-connect-display") && yes(value)) c.elsewhere = true;
  }
}

// The file and its .d folder's *.conf, in name order, as libpulse reads them.
void read_config(const std::filesystem::path& path, Configured& c) {
  read_config_file(path, c);
  std::error_code error;
  std::vector<std::filesystem::path> parts;
  for (const auto& entry : std::filesystem::directory_iterator(path.string() + ".d", error))
    if (entry.path().extension() == ".conf") parts.push_back(entry.path());
  std::sort(parts.begin(), parts.end());
  for (const auto& part : parts) read_config_file(part, c);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string parent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

const char* set(const Lookup& env, const char* name) {
  const char* value = env(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

ServerSockets server_sockets(const Lookup& env, const std::string& system_config) {
  ServerSockets s;
  if (const char* servers = set(env, "PULSE_SERVER")) {
    // Over everything else libpulse reads.
    s.complete = add_servers(servers, s);
    return s;
  }
  Configured c;
  if (const char* file = set(env, "PULSE_CLIENTCONFIG")) {
    read_config(file, c);
  } else {
    // libpulse reads the user's file where there is one, else the system's; both are read
    // here, so that whichever it takes is accounted for.
    std::string user;
    if (const char* dir = set(env, "PULSE_CONFIG_PATH")) user = std::string(dir) + "/client.conf";
    else if (const char* dir = set(env, "XDG_CONFIG_HOME")) user = std::string(dir) + "/pulse/client.conf";
    else if (const char* home = set(env, "HOME")) user = std::string(home) + "/.config/pulse/client.conf";
    if (!user.empty()) read_config(user, c);
    read_config(system_config, c);
  }
  bool all_local = !c.elsewhere && set(env, "DISPLAY") == nullptr;  // X11's property may name one
  for (const std::string& servers : c.servers) all_local = add_servers(servers, s) && all_local;
  // The sockets libpulse tries when no server is named.
  if (const char* runtime = set(env, "PULSE_RUNTIME_PATH")) s.paths.push_back(std::string(runtime) + "/native");
  else if (const char* runtime = set(env, "XDG_RUNTIME_DIR")) s.paths.push_back(std::string(runtime) + "/pulse/native");
  else all_local = false;  // a runtime folder of libpulse's own making, under the home folder
  s.paths.emplace_back("/var/run/pulse/native");
  s.complete = all_local;
  return s;
}

ServerWatch::ServerWatch(ServerSockets sockets)
    : sockets_(std::move(sockets)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ >= 0) watch_folders();
}

ServerWatch::~ServerWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void ServerWatch::watch_folders() {
  watched_.clear();
  bool every_socket = !sockets_.paths.empty();
  for (const std::string& socket : sockets_.paths) {
    // Its folder, or the one above while the server has not made it yet.
    const std::string folder = parent(socket);
    const std::string watched = exists(folder) ? folder : parent(folder);
    const int wd = ::inotify_add_watch(fd_, watched.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    if (wd < 0) {
      every_socket = false;
      continue;
    }
    watched_.emplace_back(wd, watched);
  }
  watching_ = !watched_.empty();
  // A socket two folders below anything there cannot be seen to appear.
  if (!every_socket) sockets_.complete = false;
}

bool ServerWatch::socket_present() const {
  return std::any_of(sockets_.paths.begin(), sockets_.paths.end(), [](const std::string& p) { return exists(p); });
}

bool ServerWatch::appeared() {
  if (fd_ < 0) return false;
  alignas(inotify_event) char buffer[4096];
  bool appeared = false, unwatched = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_IGNORED) != 0) unwatched = true;  // its folder removed, say
      if (event->len == 0) continue;
      const auto folder = std::find_if(watched_.begin(), watched_.end(),
                                       [&](const auto& w) { return w.first == event->wd; });
      if (folder == watched_.end()) continue;
      const std::string made = folder->second + "/" + event->name;
      for (const std::string& socket : sockets_.paths)
        if (made == socket || made == parent(socket)) appeared = true;
    }
  }
  // A runtime folder just made is watched from now on, one removed is watched for again from
  // above (inotify gives the same descriptor for a folder watched already).
  if (appeared || unwatched) watch_folders();
  return appeared;
}

}  // namespace intervals::music
