#include "platform/file_use.h"

#include "platform/files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace files = platform::files;
using files::Openness;
using files::OpennessProbe;

// Another process that opens the file and, if told, locks it, and keeps it
// so until destroyed.
class OtherProcess {
 public:
  enum class Lock { None, Posix, Flock };
  OtherProcess(const QString& path, int openFlags, Lock lock) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    const QByteArray name = QFile::encodeName(path);
    pid_t child = ::fork();
    if (child == 0) {
      // Only async-signal-safe calls from here on.
      ::close(ready[0]);
      ::close(release_[1]);
      const int fd = ::open(name.constData(), openFlags);
      bool ok = fd >= 0;
      if (ok && lock == Lock::Posix) {
        struct flock fl {};
        fl.l_type = (openFlags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
        fl.l_whence = SEEK_SET;
        ok = ::fcntl(fd, F_SETLK, &fl) == 0;
      }
      if (ok && lock == Lock::Flock) ok = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
      const char answer = ok ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      char c;
      (void)!::read(release_[0], &c, 1);
      ::_exit(0);
    }
    pid_ = child;
    ::close(ready[1]);
    ::close(release_[0]);
    char answer = 'n';
    ok_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~OtherProcess() {
    if (pid_ <= 0) return;
    ::close(release_[1]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool ok_ = false;
};

const char* name(Openness o) {
  switch (o) {
    case Openness::Closed: return "Closed";
    case Openness::ForReading: return "ForReading";
    case Openness::ForWriting: return "ForWriting";
    case Openness::Unknown: return "Unknown";
  }
  return "?";
}

TEST(FileUse, LocksFlocksAndPlainOpensInAnotherProcessAreSeenByLeaseAndByProc) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.path() + QStringLiteral("/FP_REQ.TXT");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0100S\r\n");
  }
  struct Case {
    const char* what;
    bool other;
    int flags;
    OtherProcess::Lock lock;
    bool locked;
    Openness open;
  };
  const Case cases[] = {
      {"nobody", false, 0, OtherProcess::Lock::None, false, Openness::Closed},
      {"a POSIX write lock", true, O_RDWR, OtherProcess::Lock::Posix, true, Openness::ForWriting},
      {"a POSIX read lock", true, O_RDONLY, OtherProcess::Lock::Posix, true, Openness::ForReading},
      {"a flock", true, O_RDONLY, OtherProcess::Lock::Flock, true, Openness::ForReading},
      {"a plain open for reading", true, O_RDONLY, OtherProcess::Lock::None, false,
       Openness::ForReading},
      {"a plain open for writing (as Wine holds it)", true, O_WRONLY, OtherProcess::Lock::None,
       false, Openness::ForWriting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<OtherProcess> other;
    if (c.other) {
      other = std::make_unique<OtherProcess>(path, c.flags, c.lock);
      ASSERT_TRUE(other->ok());
    }
    for (OpennessProbe probe : {OpennessProbe::Best, OpennessProbe::LeaseOnly,
                                OpennessProbe::ProcScanOnly}) {
      SCOPED_TRACE(int(probe));
      const files::OtherUse use = files::useByOthers(path, probe);
      EXPECT_EQ(use.locked, c.locked);
      EXPECT_STREQ(name(use.open), name(c.open));
      EXPECT_EQ(use.inUse(), c.other);
      EXPECT_EQ(use.beingWritten(), c.open == Openness::ForWriting);
    }
    QString reason;
    EXPECT_EQ(files::remove(path, &reason), !c.other) << reason.toStdString();
    if (!c.other) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("0100S\r\n");
    }
  }
  // Once the other process is gone, the file is free again.
  EXPECT_FALSE(files::useByOthers(path).inUse());
  EXPECT_FALSE(files::useByOthers(dir.path() + QStringLiteral("/ausente")).inUse());
}

}  // namespace
