// Test helper: runs a check in a child process that has a mount namespace of its own,
// so it can mount a small tmpfs (a full disk) or a read-only view of a folder without
// touching the machine's mounts. Needs CAP_SYS_ADMIN (root); callers skip without it.
#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// What a check found: "" when every expectation held, else one line per failure.
class Findings {
 public:
  void Expect(bool ok, const std::string& what) {
    if (!ok) text_ += what + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Mounts a tmpfs of `size` (as the mount option, "64k") on `dir`; "" or the error.
inline std::string MountTmpfs(const std::string& dir, const std::string& size) {
  const std::string opts = "size=" + size;
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0) return std::string("tmpfs: ") + std::strerror(errno);
  return {};
}

// Makes `dir` read-only in this namespace (a read-only bind mount over itself).
inline std::string MountReadOnly(const std::string& dir) {
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return std::string("read-only bind mount: ") + std::strerror(errno);
  return {};
}

// Forks; the child enters a private mount namespace, runs `setup` (mounts; returns "" or
// why it failed) and then `check`. Returns the child's findings, or nullopt with `why`
// set when the machine does not allow the mounts.
inline std::optional<std::string> InPrivateMounts(const std::function<std::string()>& setup,
                                                  const std::function<std::string()>& check, std::string& why) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    why = "pipe failed";
    return std::nullopt;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::string out;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      out = std::string("S") + "no mount namespace: " + std::strerror(errno);
    } else if (std::string err = setup(); !err.empty()) {
      out = "S" + err;
    } else {
      out = "R" + check();
    }
    for (std::size_t done = 0; done < out.size();) {
      ssize_t n = write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got.empty()) return "the check's process ended without an answer (status " + std::to_string(status) + ")\n";
  if (got[0] == 'S') {
    why = got.substr(1);
    return std::nullopt;
  }
  return got.substr(1);
}

}  // namespace testsupport
