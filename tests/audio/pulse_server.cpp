#include "pulse_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace intervals::audio_test {

using test::Outcome;
using test::eventually;
using test::find_on_path;
using test::run_to_end;
using test::exited;

namespace {

using namespace std::chrono_literals;

bool alsa_pulse_plugin_present() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/aarch64-linux-gnu/alsa-lib",
                          "/usr/lib/i386-linux-gnu/alsa-lib", "/usr/lib64/alsa-lib", "/usr/lib/alsa-lib"}) {
    if (std::filesystem::exists(std::string(dir) + "/libasound_module_pcm_pulse.so")) return true;
  }
  return false;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

}  // namespace

std::string PulseServer::unavailable_reason() {
  if (!find_on_path("pipewire-pulse").empty() ||
      std::filesystem::exists("/usr/share/doc/pipewire-pulse"))
    return "pipewire-pulse is installed; a PulseAudio daemon would replace the user's sound server";
  for (const char* tool : {"pulseaudio", "parecord", "pactl"})
    if (find_on_path(tool).empty())
      return std::string(tool) + " is not installed (Debian pulseaudio, pulseaudio-utils)";
  if (!alsa_pulse_plugin_present())
    return "ALSA's pulse plugin is not installed (Debian libasound2-plugins)";
  return {};
}

PulseServer::PulseServer(const std::string& dir, Sink sink, int tcp_port)
    : dir_(dir), sink_(sink), tcp_port_(tcp_port) {
  const std::string runtime = dir + "/runtime", state = dir + "/state";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(state);
  ::chmod(runtime.c_str(), 0700);
  const std::string socket = "unix:" + runtime + "/native";
  // Clients must neither start a server of their own nor find the user's.
  write_file(dir + "/client.conf", "autospawn = no\n");
  // ALSA sees one device, "default", which is this server.
  write_file(dir + "/asound.conf", "pcm.!default { type pulse server \"" + socket +
                                       "\" }\nctl.!default { type pulse server \"" + socket + "\" }\n");
  env_ = {"HOME=" + dir,
          "XDG_RUNTIME_DIR=" + runtime,
          "XDG_CONFIG_HOME=" + dir + "/config",
          "PULSE_RUNTIME_PATH=" + runtime,
          "PULSE_STATE_PATH=" + state,
          "PULSE_SERVER=" + socket,
          "PULSE_CLIENTCONFIG=" + dir + "/client.conf",
          "ALSA_CONFIG_PATH=" + dir + "/asound.conf",
          "DBUS_SESSION_BUS_ADDRESS=disabled:",
          "DISPLAY="};
}

PulseServer::~PulseServer() {
  if (daemon_) daemon_->stop(SIGTERM);
}

Environment PulseServer::env(Client client) const {
  Environment e = env_;
  if (client == Client::Alsa) e.push_back("PULSE_SERVER=unix:" + dir_ + "/no-server-here");
  return e;
}

bool PulseServer::start(std::string& why) {
  const std::string runtime = dir_ + "/runtime";
  // -n: no default script, only the two modules named here. As root (CI) the daemon warns that
  // it is meant for a user but runs; --system would want a system user and D-Bus policy.
  // Real-time scheduling where the system grants it, as a desktop's server has it (through
  // rtkit): on a busy machine an ordinary sink thread wakes late and drains a 20 ms stream.
  std::vector<std::string> argv = {
      find_on_path("pulseaudio"), "-n", "--daemonize=no", "--exit-idle-time=-1",
      "--use-pid-file=no", "--system=no", "--realtime=yes", "--high-priority=yes",
      "--disable-shm=yes", "--log-target=stderr", "--log-level=notice",
      std::string("-Lmodule-null-sink sink_name=") + SINK + " rate=48000 channels=1" +
          (sink_ == Sink::NoRewinds ? " norewinds=1" : ""),
      "-Lmodule-native-protocol-unix socket=" + runtime + "/native auth-anonymous=1"};
  if (tcp_port_ != 0)
    argv.push_back("-Lmodule-native-protocol-tcp port=" + std::to_string(tcp_port_) +
                   " listen=127.0.0.1 auth-anonymous=1");
  daemon_ = std::make_unique<Background>(argv, env_, dir_ + "/pulseaudio.log");
  bool up = eventually([this] { return !daemon_->running() || !pactl({"info"}).empty(); }, 15s);
  if (up && daemon_->running()) return true;
  why = "the private PulseAudio server did not start:\n" + log();
  return false;
}

void PulseServer::kill_now() {
  if (daemon_) daemon_->stop(SIGKILL);
}

void PulseServer::freeze() {
  if (daemon_ && daemon_->running()) ::kill(daemon_->pid(), SIGSTOP);
}

void PulseServer::thaw() {
  if (daemon_ && daemon_->running()) ::kill(daemon_->pid(), SIGCONT);
}

bool PulseServer::running() { return daemon_ && daemon_->running(); }

std::string PulseServer::log() const {
  std::ifstream in(dir_ + "/pulseaudio.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string PulseServer::pactl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {find_on_path("pactl")};
  argv.insert(argv.end(), args.begin(), args.end());
  Outcome o = run_to_end(argv, env_, 10s);
  return o.status == exited(0) ? o.out : std::string();
}

int free_local_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

Recorder::Recorder(const PulseServer& server, const std::string& path) : path_(path) {
  std::vector<std::string> argv = {find_on_path("parecord"),
                                   std::string("--device=") + PulseServer::SINK + ".monitor",
                                   "--rate=48000", "--channels=1", "--format=float32le",
                                   "--file-format=wav", "--latency-msec=20", path};
  process_ = std::make_unique<Background>(argv, server.env(), path + ".log");
}

Recorder::~Recorder() { finish(); }

bool Recorder::connected(const PulseServer& server) {
  return eventually([&] { return !server.pactl({"list", "short", "source-outputs"}).empty(); }, 10s);
}

std::uintmax_t Recorder::bytes() const {
  std::error_code e;
  auto n = std::filesystem::file_size(path_, e);
  return e ? 0 : n;
}

void Recorder::finish() {
  if (process_) process_->stop(SIGINT);
}

}  // namespace intervals::audio_test
