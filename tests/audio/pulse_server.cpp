#include "pulse_server.hpp"

#include <signal.h>
#include <sys/stat.h>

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

PulseServer::PulseServer(const std::string& dir) : dir_(dir) {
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

bool PulseServer::start(std::string& why) {
  const std::string runtime = dir_ + "/runtime";
  // -n: no default script, only the two modules named here. As root (CI) the daemon warns that
  // it is meant for a user but runs; --system would want a system user and D-Bus policy.
  std::vector<std::string> argv = {
      find_on_path("pulseaudio"), "-n", "--daemonize=no", "--exit-idle-time=-1",
      "--use-pid-file=no", "--system=no", "--realtime=no", "--high-priority=no",
      "--disable-shm=yes", "--log-target=stderr", "--log-level=notice",
      std::string("-Lmodule-null-sink sink_name=") + SINK + " rate=48000 channels=1 norewinds=1",
      "-Lmodule-native-protocol-unix socket=" + runtime + "/native auth-anonymous=1"};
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
