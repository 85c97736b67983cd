/*
 * Reports how other processes use a file on Linux. useByOthers opens the file read-only and passes
 * that one descriptor to the lock check and then to the openness probes, closing it at the end.
 * The lock check queries OFD locks and then tries a flock. Openness comes from a lease probe, or
 * from a /proc descriptor scan when leases are refused. OpennessProbe picks which of the two
 * openness methods may run.
 */
#include "platform/file_use.h"

#include "platform/paths.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

bool lockedByOther(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // A conflicting OFD write lock is reported as the lock's type. If the query fails, the check
  // falls through to the flock trial.
  if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) return true;
  // Only EWOULDBLOCK means another holder; any other flock failure counts as unlocked, and our own
  // trial lock is released at once.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

// Both leases are dropped as soon as they are granted. A break while one is
// held is signalled with SIGURG, ignored by default, instead of SIGIO, whose
// default would end the program.
bool tryLease(int fd, int type) {
  // On failure, errno is left as fcntl set it, and leaseProbe reads it.
  if (::fcntl(fd, F_SETLEASE, type) != 0) return false;
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return true;
}

bool leaseProbe(int fd, Openness* open) {
  ::fcntl(fd, F_SETSIG, SIGURG);
  // A write lease is refused with EAGAIN while others have the file open, and a read lease while
  // someone has it open for writing. Any other error returns false so the caller can fall back.
  if (tryLease(fd, F_WRLCK)) {
    *open = Openness::Closed;
    return true;
  }
  if (errno != EAGAIN) return false;
  if (tryLease(fd, F_RDLCK)) {
    *open = Openness::ForReading;
    return true;
  }
  if (errno != EAGAIN) return false;
  *open = Openness::ForWriting;
  return true;
}

bool writableFd(const QByteArray& fdinfo) {
  QFile f(QFile::decodeName(fdinfo));
  if (!f.open(QIODevice::ReadOnly)) return true;  // gone or hidden: assume the worst
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith("flags:")) continue;
    // The fdinfo flags are octal: "0100000" masks to O_RDONLY and counts as a reader, while
    // "0100002" (O_RDWR) counts as a writer. A missing flags line counts as a writer.
    const long flags = std::strtol(line.mid(6).trimmed().constData(), nullptr, 8);
    return (flags & O_ACCMODE) != O_RDONLY;
  }
  return true;
}

Openness procScan(const struct stat& target) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return Openness::Unknown;
  const pid_t self = ::getpid();
  bool complete = true;
  bool reader = false;
  bool writer = false;
  while (const dirent* p = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(p->d_name, &end, 10);
    // Only numeric entries are processes, and our own is skipped.
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    const QByteArray base = QByteArray("/proc/") + p->d_name;
    DIR* fds = ::opendir((base + "/fd").constData());
    if (fds == nullptr) {
      // ENOENT means the process has exited; any other failure leaves a process unseen.
      if (errno != ENOENT) complete = false;  // not ours to see
      continue;
    }
    while (const dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      struct stat st {};
      // stat follows the fd link, so device and inode identify the target file.
      if (::stat((base + "/fd/" + f->d_name).constData(), &st) != 0) continue;
      if (st.st_dev != target.st_dev || st.st_ino != target.st_ino) continue;
      if (writableFd(base + "/fdinfo/" + f->d_name)) writer = true;
      else reader = true;
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  // One writer settles the answer even from an incomplete scan. Otherwise, an unseen process makes
  // the result Unknown.
  if (writer) return Openness::ForWriting;
  if (!complete) return Openness::Unknown;
  return reader ? Openness::ForReading : Openness::Closed;
}

}  // namespace

OtherUse useByOthers(const QString& path) { return useByOthers(path, OpennessProbe::Best); }

OtherUse useByOthers(const QString& path, OpennessProbe probe) {
  OtherUse use;
  const int fd = ::open(QFile::encodeName(localPath(path)).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Present but unreadable to us: all we can say is that we cannot tell.
    if (errno != ENOENT) use.open = Openness::Unknown;
    return use;
  }
  use.locked = lockedByOther(fd);
  struct stat st {};
  // Leases apply only to regular files, so directories and FIFOs get Unknown.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!regular) {
    use.open = Openness::Unknown;
  } else if (probe == OpennessProbe::ProcScanOnly || !leaseProbe(fd, &use.open)) {
    // LeaseOnly gives Unknown when the lease fails, Best falls back to the scan, and ProcScanOnly
    // scans directly.
    use.open = probe == OpennessProbe::LeaseOnly ? Openness::Unknown : procScan(st);
  }
  ::close(fd);
  return use;
}

}  // namespace platform::files
