// Another process that holds a file open (and, if told, locked) until the
// object is destroyed: the way a Windows program under Wine, or any other
// program, holds an exchange file.
#ifndef QX_TESTSUPPORT_OTHER_PROCESS_H_
#define QX_TESTSUPPORT_OTHER_PROCESS_H_

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class OtherProcess {
 public:
  enum class Lock { None, Posix, Flock };
  OtherProcess(const QString& path, int openFlags, Lock lock = Lock::None) {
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
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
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

}  // namespace testsupport

#endif  // QX_TESTSUPPORT_OTHER_PROCESS_H_
