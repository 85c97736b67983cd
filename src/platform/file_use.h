// "In use by another program", as far as Linux lets us see it.
//
// A Linux program shows its use of a file by a lock (OFD/POSIX) or a flock.
// A Windows program under Wine shows neither: Wine keeps share modes inside
// its own server, and only LockFile regions reach Linux (as POSIX locks of
// the Wine server). What does reach Linux is the descriptor the Wine server
// keeps open until the program's CloseHandle. So openness counts too: a lease
// probe (F_SETLEASE taken and dropped at once) tells whether anyone else has
// the file open, and for writing; where no lease can be taken (a file of
// another owner without CAP_LEASE, a network or FUSE file system) the
// descriptors in /proc/*/fd are scanned as far as permitted. Where neither
// answers, openness is Unknown and only locks are seen.
#ifndef QX_PLATFORM_FILE_USE_H_
#define QX_PLATFORM_FILE_USE_H_

#include <QString>

namespace platform::files {

enum class Openness {
  Closed,      // nobody else has it open
  ForReading,  // open by another, read-only
  ForWriting,  // open by another for writing
  Unknown,     // could not be told
};

struct OtherUse {
  bool locked = false;  // a lock or flock held by another (any kind)
  Openness open = Openness::Closed;

  // Windows would deny a delete: locked, or open by another at all.
  bool inUse() const {
    return locked || open == Openness::ForReading || open == Openness::ForWriting;
  }
  // Another program may still be writing it.
  bool beingWritten() const { return open == Openness::ForWriting; }
};

// How other processes use the file at `path` (Windows or Linux path). A
// missing file is Closed and unlocked.
OtherUse useByOthers(const QString& path);

// The ways of telling openness, for tests of each on its own.
enum class OpennessProbe { Best, LeaseOnly, ProcScanOnly };
OtherUse useByOthers(const QString& path, OpennessProbe probe);

}  // namespace platform::files

#endif  // QX_PLATFORM_FILE_USE_H_
