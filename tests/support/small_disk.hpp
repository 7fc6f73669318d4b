#pragma once
// A disk that fills up: a tmpfs of a few pages mounted on a test's folder, in a mount namespace
// of the test process's own (children it starts see it too), so the machine's mounts are never
// touched. As root the namespace is a plain one; otherwise it comes with a user namespace in
// which the test's user is root. Where neither can be had, the test skips and says why.
#include <cstddef>
#include <string>

namespace intervals::test {

class SmallDisk {
 public:
  // Mounts a tmpfs of `bytes` (rounded up to whole pages) on `folder`, an empty folder.
  SmallDisk(const std::string& folder, std::size_t bytes);
  ~SmallDisk();  // unmounts
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }  // why it could not be mounted
  // Fills the disk to the last byte with a file `name` in it; removing it gives the room back.
  void fill(const std::string& name) const;

 private:
  std::string folder_;
  std::string why_not_;
};

}  // namespace intervals::test
