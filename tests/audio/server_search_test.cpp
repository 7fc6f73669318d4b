// Looking for a sound server that is not there: which sockets the client configuration can
// reach (real files in a temporary folder), the watch on their folders, and a real private
// server started after the player, found the moment its socket appears and not looked for
// before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "music/audio/alsa_output.hpp"
#include "music/audio/fallback_output.hpp"
#include "music/audio/pulse_output.hpp"
#include "music/audio/render_thread.hpp"
#include "music/audio/server_watch.hpp"
#include "pulse_server.hpp"
#include "threads/audio_rig.hpp"

namespace intervals::audio_test {
namespace {

using namespace std::chrono_literals;
using music::ServerSockets;
using music::ServerWatch;
using test::TempDir;
namespace fs = std::filesystem;

void write_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

TEST(ServerSockets, WhatTheClientConfigurationCanReach) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> env;    // "@" in a value: the test's folder
    std::map<std::string, std::string> files;  // under the test's folder: its text
    std::vector<std::string> paths;
    bool complete;
  };
  const std::string SYSTEM = "/var/run/pulse/native";
  const std::vector<Row> rows = {
      {"PULSE_SERVER, a socket", {{"PULSE_SERVER", "unix:@/s/native"}, {"DISPLAY", ":0"}}, {}, {"@/s/native"}, true},
      {"PULSE_SERVER, a list with an address", {{"PULSE_SERVER", "/a/native tcp:host:4713"}}, {}, {"/a/native"}, false},
      {"PULSE_SERVER, a machine's socket", {{"PULSE_SERVER", "{0123abcd}unix:/b/native"}}, {}, {"/b/native"}, true},
      {"PULSE_SERVER, a host", {{"PULSE_SERVER", "localhost"}}, {}, {}, false},
      {"nothing named: the runtime socket and the system's", {{"XDG_RUNTIME_DIR", "@/run"}}, {},
       {"@/run/pulse/native", SYSTEM}, true},
      {"PULSE_RUNTIME_PATH before XDG_RUNTIME_DIR", {{"XDG_RUNTIME_DIR", "@/run"}, {"PULSE_RUNTIME_PATH", "@/p"}}, {},
       {"@/p/native", SYSTEM}, true},
      {"no runtime folder", {{"HOME", "@"}}, {}, {SYSTEM}, false},
      {"a display, whose property may name a server", {{"XDG_RUNTIME_DIR", "@/run"}, {"DISPLAY", ":0"}}, {},
       {"@/run/pulse/native", SYSTEM}, false},
      {"the user's default-server",
       {{"XDG_RUNTIME_DIR", "@/run"}, {"HOME", "@"}},
       {{".config/pulse/client.conf", "; a comment\n default-server = unix:/u/native \n"}},
       {"/u/native", "@/run/pulse/native", SYSTEM},
       true},
      {"XDG_CONFIG_HOME's file, a remote default-server",
       {{"XDG_RUNTIME_DIR", "@/run"}, {"XDG_CONFIG_HOME", "@/cfg"}},
       {{"cfg/pulse/client.conf", "default-server = tcp:far.example:4713\n"}},
       {"@/run/pulse/native", SYSTEM},
       false},
      {"PULSE_CLIENTCONFIG and its .d folder",
       {{"XDG_RUNTIME_DIR", "@/run"}, {"PULSE_CLIENTCONFIG", "@/c.conf"}},
       {{"c.conf", "autospawn = no\n"}, {"c.conf.d/10-x.conf", "default-server = /d/native\n"},
        {"c.conf.d/20-y.txt", "default-server = tcp:ignored\n"}},
       {"/d/native", "@/run/pulse/native", SYSTEM},
       true},
      {"TCP to localhost allowed",
       {{"XDG_RUNTIME_DIR", "@/run"}, {"PULSE_CLIENTCONFIG", "@/c.conf"}},
       {{"c.conf", "auto-connect-localhost = yes\n"}},
       {"@/run/pulse/native", SYSTEM},
       false},
      {"a file included",
       {{"XDG_RUNTIME_DIR", "@/run"}, {"PULSE_CLIENTCONFIG", "@/c.conf"}},
       {{"c.conf", ".include /elsewhere.conf\n"}},
       {"@/run/pulse/native", SYSTEM},
       false},
      {"the system's file",
       {{"XDG_RUNTIME_DIR", "@/run"}, {"HOME", "@"}},
       {{"system.conf", "default-server = /sys/native\n"}},
       {"/sys/native", "@/run/pulse/native", SYSTEM},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const auto here = [&](std::string s) {
      for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir.path());
      return s;
    };
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : row.env) env[name] = here(value);
    for (const auto& [path, text] : row.files) write_file(dir.path() + "/" + path, text);
    const ServerSockets s = music::server_sockets(
        [&](const char* name) -> const char* {
          const auto it = env.find(name);
          return it == env.end() ? nullptr : it->second.c_str();
        },
        dir.path() + "/system.conf");
    std::vector<std::string> paths;
    for (const auto& p : row.paths) paths.push_back(here(p));
    EXPECT_EQ(s.paths, paths);
    EXPECT_EQ(s.complete, row.complete);
  }
}

TEST(ServerWatch, SeesASocketOrItsFolderAppearAndNothingElse) {
  TempDir dir;
  const std::string runtime = dir.path() + "/runtime", socket = runtime + "/pulse/native";
  fs::create_directories(runtime);
  ServerWatch watch(ServerSockets{{socket}, true});
  ASSERT_TRUE(watch.active());
  EXPECT_TRUE(watch.complete());
  EXPECT_FALSE(watch.socket_present());
  EXPECT_FALSE(watch.appeared()) << "nothing happened yet";
  write_file(runtime + "/other", "");
  EXPECT_FALSE(watch.appeared()) << "a file of another name in the folder above";
  fs::create_directories(runtime + "/pulse");
  EXPECT_TRUE(watch.appeared()) << "the socket's folder";
  write_file(runtime + "/pulse/pid", "");
  EXPECT_FALSE(watch.appeared()) << "another file in the socket's folder";
  write_file(socket, "");
  EXPECT_TRUE(watch.appeared()) << "the socket";
  EXPECT_TRUE(watch.socket_present());
  // Removed and made again, as a server that restarts does, folder and all.
  fs::remove_all(runtime + "/pulse");
  watch.appeared();
  EXPECT_FALSE(watch.socket_present());
  fs::create_directories(runtime + "/pulse");
  write_file(socket + ".tmp", "");
  fs::rename(socket + ".tmp", socket);
  EXPECT_TRUE(watch.appeared()) << "made again";
}

TEST(ServerWatch, ASocketTwoFoldersDeepCannotBeWatchedForWhole) {
  TempDir dir;
  ServerWatch watch(ServerSockets{{dir.path() + "/a/b/native", dir.path() + "/native"}, true});
  EXPECT_TRUE(watch.active()) << "the second socket's folder is there";
  EXPECT_FALSE(watch.complete()) << "the first socket's two folders are not";
}

// The player's output over a real server that this process reaches (its variables set here:
// each test runs alone), with the server's tries counted.
class CountedOutput final : public music::RetryableOutput {
 public:
  explicit CountedOutput(music::RetryableOutput& inner) : inner_(inner) {}
  std::atomic<int> begins{0};
  void begin() override {
    begins.fetch_add(1);
    inner_.begin();
  }
  std::size_t wait(Clock::time_point until) override { return inner_.wait(until); }
  void write(const float* samples, std::size_t frames) override { inner_.write(samples, frames); }
  bool connected() const override { return inner_.connected(); }
  bool connecting() const override { return inner_.connecting(); }
  bool failed() const override { return inner_.failed(); }
  std::chrono::nanoseconds buffered() override { return inner_.buffered(); }
  void rest(bool resting) override { inner_.rest(resting); }
  void drain(Clock::time_point until) override { inner_.drain(until); }
  void interrupt() override { inner_.interrupt(); }
  const char* name() const override { return inner_.name(); }
  std::uint64_t underruns() const override { return inner_.underruns(); }

 private:
  music::RetryableOutput& inner_;
};

TEST(ServerSearch, AServerStartedLaterIsFoundWhenItsSocketAppearsAndNotLookedForBefore) {
  INTERVALS_REQUIRE_PRIVATE_SERVER();
  enum class Named { BySocket, ByRuntimeFolder, ByAStaleSocket };
  struct Row {
    const char* name;
    Named named;
  };
  const std::vector<Row> rows = {
      {"PULSE_SERVER names its socket", Named::BySocket},
      {"its runtime folder, made by the server", Named::ByRuntimeFolder},
      // A server that died left it: one may be starting there, so the tries back off.
      {"a socket that nobody listens on", Named::ByAStaleSocket},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    PulseServer server(dir.path(), PulseServer::Sink::Rewinds);
    for (const std::string& entry : server.env(PulseServer::Client::Pulse)) {
      const auto eq = entry.find('=');
      setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    if (row.named == Named::ByRuntimeFolder) {
      // libpulse's own default: $PULSE_RUNTIME_PATH/native, in a folder not made yet.
      unsetenv("PULSE_SERVER");
      fs::remove_all(dir.path() + "/runtime");
    }
    if (row.named == Named::ByAStaleSocket) write_file(dir.path() + "/runtime/native", "");
    AudioRig rig;
    music::PulseOutput pulse{"intervals-test"};
    CountedOutput counted{pulse};
    music::AlsaOutput device;  // through ALSA's pulse plugin: no server either
    music::FallbackOutput output{counted, device};
    output.watch_for_servers([](const char* name) -> const char* { return std::getenv(name); });
    music::RenderThread thread{rig.time_base, output};
    thread.start();
    ASSERT_TRUE(eventually([&] { return output.kind() == music::OutputKind::None; }, 20s)) << "no server, yet an output";
    // Long enough for the back-off's tries at 1 and 3 s: none comes.
    std::this_thread::sleep_for(4s);
    if (row.named == Named::ByAStaleSocket) {
      EXPECT_GE(counted.begins.load(), 2) << "a socket is there, and it was not tried again";
      thread.stop();
      continue;
    }
    EXPECT_EQ(counted.begins.load(), 1) << "looked for a server whose socket is not there";
    std::string failure;
    ASSERT_TRUE(server.start(failure)) << failure;
    // Found on its socket's appearance (the back-off's next try would be at 7 s).
    EXPECT_TRUE(eventually([&] { return thread.sounding() || thread.resting(); }, 20s)) << server.log();
    // Once as its socket appears; a server caught before it listens, once more a second later.
    EXPECT_LE(counted.begins.load(), 3) << "the server was looked for again and again after it came";
    EXPECT_FALSE(thread.silent());
    thread.stop();
  }
}

}  // namespace
}  // namespace intervals::audio_test
