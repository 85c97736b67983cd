#include "xbase/write_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "xbase/error.h"

namespace xbase {
namespace {

constexpr const char* kMagic = "fpopular-marca 1";

}  // namespace

WriteMark::WriteMark(std::string index_path) : path_(PathFor(index_path)) {}

WriteMark::~WriteMark() {
  if (fd_ < 0) return;
  // Only the last writer removes it: the others hold it shared.
  if (lock_.TryAcquire(fd_, 0, 1, true)) ::unlink(path_.c_str());
  lock_.Release();
  ::close(fd_);
}

// Opens the mark and locks it. A writer that closes removes the file it
// held, so the lock must be on the file that still bears the name.
bool WriteMark::OpenHeld(int flags, bool exclusive) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int fd = ::open(path_.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool got = false;
    try {
      got = lock_.TryAcquire(fd, 0, 1, exclusive, path_);
    } catch (...) {
      ::close(fd);
      throw;
    }
    struct stat held {}, named {};
    if (got && ::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      fd_ = fd;
      return true;
    }
    lock_.Release();
    ::close(fd);
    if (!got) return false;  // another program holds it
  }
  return false;
}

bool WriteMark::LeftBehind(const std::string& index_path) {
  const int fd = ::open(PathFor(index_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool left = false;
  try {
    left = !IsLockedByOther(fd, 0, 1, true);
  } catch (...) {
  }
  ::close(fd);
  return left;
}

void WriteMark::Set(const std::vector<std::string>& tags) {
  if (fd_ >= 0) return;
  if (!OpenHeld(O_RDWR | O_CREAT, false))
    throw Error("Não foi possível marcar o índice em alteração: " + path_ + " (" + std::strerror(errno) + ")");
  std::string text = std::string(kMagic) + "\n";
  for (const std::string& tag : tags) text += tag + "\n";
  // Every writer writes the same text (every tag of the file is maintained).
  if (::pwrite(fd_, text.data(), text.size(), 0) != ssize_t(text.size()) || ::ftruncate(fd_, off_t(text.size())) != 0)
    throw Error("Não foi possível marcar o índice em alteração: " + path_ + " (" + std::strerror(errno) + ")");
}

bool WriteMark::TakeLeft(std::vector<std::string>* tags, bool* all) {
  if (fd_ >= 0 || !OpenHeld(O_RDWR, true)) return false;
  std::string text(4096, '\0');
  const ssize_t got = ::pread(fd_, text.data(), text.size(), 0);
  text.resize(got > 0 ? size_t(got) : 0);
  std::istringstream in(text);
  std::string line;
  *all = !std::getline(in, line) || line != kMagic || text.back() != '\n';
  tags->clear();
  while (!*all && std::getline(in, line)) {
    if (line.empty() || line.size() > 10) *all = true;
    else tags->push_back(line);
  }
  if (tags->empty()) *all = true;
  // Held from here on as a writer's mark: it goes when the repair is done
  // and the table is closed cleanly.
  lock_.TryAcquire(fd_, 0, 1, false, path_);
  return true;
}

}  // namespace xbase
