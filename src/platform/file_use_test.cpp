/*
 * Checks that useByOthers reports a file held by a second process, whether through a POSIX lock, a
 * flock or a plain open, and that remove refuses it while held. Each case starts the other process
 * with its open flags and lock kind, probes with all three OpennessProbe kinds, and expects the
 * same locked flag and openness from each. The file is recreated whenever a case's remove
 * succeeds, so the next case finds it again.
 */
#include "platform/file_use.h"

#include "platform/files.h"

#include <gtest/gtest.h>

#include "other_process.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>

namespace {

namespace files = platform::files;
using files::Openness;
using files::OpennessProbe;

// Turns Openness into text so a failing EXPECT_STREQ prints the state's name; "?" covers a value
// outside the enum.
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
    testsupport::OtherProcess::Lock lock;
    bool locked;
    Openness open;
  };
  // Per row: description, whether another process opens the file, its open flags, its lock kind,
  // the expected locked flag and the expected openness. Only the POSIX and flock rows expect
  // locked; a plain open shows only through openness.
  const Case cases[] = {
      {"nobody", false, 0, testsupport::OtherProcess::Lock::None, false, Openness::Closed},
      {"a POSIX write lock", true, O_RDWR, testsupport::OtherProcess::Lock::Posix, true, Openness::ForWriting},
      {"a POSIX read lock", true, O_RDONLY, testsupport::OtherProcess::Lock::Posix, true, Openness::ForReading},
      {"a flock", true, O_RDONLY, testsupport::OtherProcess::Lock::Flock, true, Openness::ForReading},
      {"a plain open for reading", true, O_RDONLY, testsupport::OtherProcess::Lock::None, false,
       Openness::ForReading},
      {"a plain open for writing (as Wine holds it)", true, O_WRONLY, testsupport::OtherProcess::Lock::None,
       false, Openness::ForWriting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<testsupport::OtherProcess> other;
    if (c.other) {
      // The other process lives until the end of the iteration, so it holds the file through the
      // probes and the remove below.
      other = std::make_unique<testsupport::OtherProcess>(path, c.flags, c.lock);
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
    // Removal must succeed exactly when nobody else holds the file; on a mismatch the reason is
    // printed.
    EXPECT_EQ(files::remove(path, &reason), !c.other) << reason.toStdString();
    // Only the "nobody" case deletes the file, so it is written again for the cases that follow.
    if (!c.other) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("0100S\r\n");
    }
  }
  // Once the other process is gone, the file is free again.
  EXPECT_FALSE(files::useByOthers(path).inUse());
  // A path that does not exist counts as not in use.
  EXPECT_FALSE(files::useByOthers(dir.path() + QStringLiteral("/ausente")).inUse());
}

}  // namespace
