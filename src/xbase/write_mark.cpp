#include "xbase/write_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "xbase/error.h"

namespace xbase {
namespace {

constexpr const char* kMagic = "fpopular-marca 1";
// Held exclusive while a writer changes the text: several writers share the
// mark (byte 0).
constexpr uint64_t kTextLock = 1;
// Named in a mark taken over by a repair until it is done; no writer takes
// this name.
constexpr const char* kRepairPending = "@reparo";

std::string ReadText(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, off_t(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, size_t(got));
  }
}

bool WriteText(int fd, const std::string& text) {
  return ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size()) && ::ftruncate(fd, off_t(text.size())) == 0;
}

// The text as one writer left it: the magic line, the tags, the writers'
// names ('@' lines), each line whole.
bool Whole(const std::string& text) {
  return text.rfind(std::string(kMagic) + "\n", 0) == 0 && text.back() == '\n';
}

}  // namespace

WriteMark::WriteMark(std::string index_path)
    : path_(PathFor(index_path)),
      name_("@" + std::to_string(::getpid()) + "." +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "." +
            std::to_string(reinterpret_cast<uintptr_t>(this))) {}

WriteMark::~WriteMark() {
  if (fd_ < 0) return;
  try {
    ByteRangeLock text_lock;
    text_lock.Acquire(fd_, kTextLock, 1, true, path_, path_);
    std::string text = ReadText(fd_);
    const size_t at = text.find("\n" + name_ + "\n");
    if (at != std::string::npos) {
      text.erase(at + 1, name_.size() + 1);
      WriteText(fd_, text);
    }
    // Only the last writer removes it (the others hold it shared), and only
    // when every writer that named itself has closed cleanly.
    if (lock_.TryAcquire(fd_, 0, 1, true) && Whole(text) && text.find("\n@") == std::string::npos)
      ::unlink(path_.c_str());
  } catch (...) {
    // The mark stays: the next open checks the tags it names.
  }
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
  const std::string failed = "Não foi possível marcar o índice em alteração: " + path_;
  if (!OpenHeld(O_RDWR | O_CREAT, false)) throw Error(failed + " (" + std::strerror(errno) + ")");
  ByteRangeLock text_lock;
  text_lock.Acquire(fd_, kTextLock, 1, true, failed + " (bloqueada por outro programa)", path_);
  // Other writers' names stay; a text cut short stays unreadable (every tag
  // is then suspect).
  std::string text = ReadText(fd_);
  if (text.empty()) {
    text = std::string(kMagic) + "\n";
    for (const std::string& tag : tags) text += tag + "\n";
  } else if (text.back() != '\n') {
    text += "\n";
  }
  if (!WriteText(fd_, text + name_ + "\n")) throw Error(failed + " (" + std::strerror(errno) + ")");
}

bool WriteMark::TakeLeft(std::vector<std::string>* tags, bool* all) {
  if (fd_ >= 0 || !OpenHeld(O_RDWR, true)) return false;
  const std::string text = ReadText(fd_);
  std::istringstream in(text);
  std::string line;
  *all = !Whole(text);
  std::getline(in, line);
  tags->clear();
  while (!*all && std::getline(in, line)) {
    if (line.rfind('@', 0) == 0) continue;  // a writer that never closed
    if (line.empty() || line.size() > 10) *all = true;
    else tags->push_back(line);
  }
  if (tags->empty()) *all = true;
  // Held from here on as this writer's mark, naming the same tags (none:
  // every tag) and, until the repair is done, the repair: it goes when the
  // table is closed cleanly after it, and stays if the repair fails or is
  // cut short too.
  std::string fresh = std::string(kMagic) + "\n";
  if (!*all)
    for (const std::string& tag : *tags) fresh += tag + "\n";
  WriteText(fd_, fresh + kRepairPending + "\n" + name_ + "\n");
  lock_.TryAcquire(fd_, 0, 1, false, path_);
  return true;
}

void WriteMark::Repaired() {
  if (fd_ < 0) return;
  ByteRangeLock text_lock;
  text_lock.Acquire(fd_, kTextLock, 1, true, "Não foi possível atualizar a marca " + path_, path_);
  std::string text = ReadText(fd_);
  const std::string pending = std::string("\n") + kRepairPending + "\n";
  const size_t at = text.find(pending);
  if (at == std::string::npos) return;
  text.erase(at + 1, pending.size() - 1);
  if (!WriteText(fd_, text)) throw Error("Não foi possível atualizar a marca " + path_ + " (" + std::strerror(errno) + ")");
}

}  // namespace xbase
