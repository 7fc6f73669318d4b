/*
 * Backs a test's folder with a tmpfs of limited size and can use up all its room. The constructor
 * first puts the process into its own mount namespace, then mounts; either failure is kept as text
 * rather than thrown, and an empty text is what marks the disk as mounted. Filling, in contrast,
 * throws on any error other than a full disk.
 */
#include "support/small_disk.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace intervals::test {

namespace {

bool write_file(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // Closing flushes the buffer, so a write the kernel refuses shows in the stream's state before
  // it is tested.
  out.close();
  return static_cast<bool>(out);
}

// Enters a mount namespace of this process's own, once. "" or why it could not.
std::string private_mounts() {
  // A static, so the first call's outcome holds for the whole process: later disks share the
  // namespace, and a failure is not tried again.
  static const std::string outcome = [] () -> std::string {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
      if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    } else {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("not root, and no user namespace: ") + std::strerror(errno);
      // The kernel lets an unprivileged process write gid_map only once setgroups is denied, so
      // the order matters. With uid 1000 the map reads "0 1000 1": root inside is 1000 outside,
      // for one id.
      if (!write_file("/proc/self/setgroups", "deny") ||
          !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return "the user namespace's uid and gid maps could not be written";
    }
    // Mounts made from here on stay in this namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("making the mounts private: ") + std::strerror(errno);
    return {};
  }();
  return outcome;
}

}  // namespace

SmallDisk::SmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
  why_not_ = private_mounts();
  if (!why_not_.empty()) return;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    why_not_ = "mounting a tmpfs: " + std::string(std::strerror(errno));
}

SmallDisk::~SmallDisk() {
  if (mounted()) ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::fill(const std::string& name) const {
  const std::string path = folder_ + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("fill: " + path + ": " + std::strerror(errno));
  // Pages first, then single bytes for what a partly used page of the filler still takes.
  const std::vector<char> page(4096, 'f');
  for (std::size_t size = page.size(); size > 0;) {
    const ssize_t n = ::write(fd, page.data(), size);
    if (n < 0 && errno == ENOSPC) {
      // Halves from 4096 down to 1 as each size stops fitting; a single byte refused gives 0 and
      // ends the loop. A short write just repeats at the same size.
      size = size > 1 ? size / 2 : 0;
      continue;
    }
    if (n < 0) {
      ::close(fd);
      throw std::runtime_error("fill: " + path + ": " + std::strerror(errno));
    }
  }
  ::close(fd);
}

}  // namespace intervals::test
