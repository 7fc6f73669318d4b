#pragma once
// Where a sound server that is not there yet would appear, so that the silent clock tries again
// the moment one does and not in between: the local sockets libpulse's client configuration
// names, their folders watched with inotify.
//
// libpulse takes the first of: PULSE_SERVER; the X11 root window's PULSE_SERVER property (with
// DISPLAY); default-server in its client.conf (PULSE_CLIENTCONFIG, else the user's file, else
// the system's, each with its .d folder); else the user's runtime socket ($PULSE_RUNTIME_PATH/
// native, or $XDG_RUNTIME_DIR/pulse/native) and the system's (/var/run/pulse/native), and with
// auto-connect-localhost or -display the TCP ones. Where that is a list of local sockets and
// nothing else can be named, the watch is complete: nothing but a socket appearing can bring a
// server. A server named by address (TCP, another host), a configuration that includes other
// files or an X11 display that may name one is not: then retries back off as before, and a
// socket that appears is still tried at once.
//
// The render thread's, all of it, after construction.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace intervals::music {

struct ServerSockets {
  std::vector<std::string> paths;  // absolute paths of the local sockets that may be named
  bool complete = false;           // and no server can be named but these
};

// The environment's lookup (getenv, or a test's); null for an unset variable.
using Lookup = std::function<const char*(const char* name)>;

// The sockets the client configuration in `env` and the files it names can reach;
// `system_config` is the system's client.conf. Reads those files, nothing else.
ServerSockets server_sockets(const Lookup& env, const std::string& system_config = "/etc/pulse/client.conf");

class ServerWatch {
 public:
  // Watches the folder of each socket, or the folder above it while that one does not exist
  // (a server makes its runtime folder as it starts). Inactive when inotify cannot be had (no
  // descriptor left) or no folder of either can be watched.
  explicit ServerWatch(ServerSockets sockets);
  ~ServerWatch();
  ServerWatch(const ServerWatch&) = delete;
  ServerWatch& operator=(const ServerWatch&) = delete;

  bool active() const { return fd_ >= 0 && watching_; }
  // Active, and nothing but these sockets can bring a server.
  bool complete() const { return active() && sockets_.complete; }
  // Some socket is there: its server may be starting, stopped or gone, so it is worth retrying.
  bool socket_present() const;
  // Readable (POLLIN) when something was made in a watched folder.
  int fd() const { return fd_; }
  // Reads what inotify reported, never blocking; true when a socket or a folder on the way to one
  // was made or moved there. Watches a folder that has just appeared, too.
  bool appeared();

 private:
  void watch_folders();

  ServerSockets sockets_;
  int fd_ = -1;
  bool watching_ = false;
  // The folders watched: inotify's watch descriptor and the folder's path.
  std::vector<std::pair<int, std::string>> watched_;
};

}  // namespace intervals::music
