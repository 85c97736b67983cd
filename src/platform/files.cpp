/*
 * Implements file operations with Windows-style sharing on top of whole-file open-file-description
 * fcntl locks: readers take a shared lock, writers an exclusive one. Writes build a locked,
 * fsynced temporary beside the target and rename it over, so readers see either the old or the
 * whole new content. Delete, move and overwrite first ask heldByOther or useByOthers whether
 * another process holds the file. Failures either throw platform::Error (FileInUse when a lock
 * conflicts) or return false with a Portuguese reason; Fd closes descriptors on every early exit
 * and during unwinding.
 */
#include "platform/files.h"

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/file_use.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Converts to the byte form Qt uses for file names on this system.
QByteArray encoded(const QString& local) { return QFile::encodeName(local); }

// A file descriptor closed on scope exit.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes any descriptor already held before taking the new one; release hands ownership to the
  // caller so the destructor no longer closes it.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Retries an open interrupted by a signal; O_CLOEXEC is always added so no descriptor reaches a
// program started with exec.
int openFile(const QString& local, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::open(encoded(local).constData(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whole-file open-file-description lock without waiting; false when another
// holder conflicts.
bool lockWhole(int fd, short type) {
  // Start 0 and length 0 cover the whole file, including bytes written past its current end. An
  // OFD lock belongs to the open file description, so two descriptors in one process conflict, and
  // closing some other descriptor to the same file does not drop it.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when any other open file (OFD, POSIX or flock holder) has a lock on it.
bool heldByOther(int fd) {
  // Asking about a write lock reports any conflicting lock, shared or exclusive; locks held
  // through this same descriptor never conflict with it, and l_type comes back F_UNLCK when none
  // does.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) return true;
  // Table engines mark an open table with flock; that denies a delete as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  // Reached once the trial flock was taken and dropped again; a flock failing with an errno other
  // than EWOULDBLOCK also counts as not held.
  return false;
}

QString inUse(const QString& shown) {
  return QStringLiteral("O arquivo %1 está em uso por outro processo.").arg(shown);
}

// Sets *reason when given and returns false, so callers can write return fail(...).
bool fail(QString* reason, const QString& text) {
  if (reason != nullptr) *reason = text;
  return false;
}

// Loops over partial writes, retrying EINTR; any other error returns false with errno still set
// for the caller's message.
bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

// An empty directory part becomes ".", so the temporary pattern built from it stays a valid
// relative path.
QString parentOf(const QString& local) {
  const QString dir = QFileInfo(local).path();
  return dir.isEmpty() ? QStringLiteral(".") : dir;
}

// Writes `bytes` to a new temporary file beside `local`, locked exclusively.
// Returns the descriptor; *tempPath receives its name. Throws on failure.
int writeTemporary(const QString& local, const QByteArray& bytes, const QString& shown,
                   QString* tempPath) {
  // For /d/QxECF.ini the pattern is /d/.QxECF.ini.XXXXXX: same directory, so the later rename
  // stays on one file system. mkostemp replaces the X's in place, which is why the buffer is
  // mutable and then read back as the temporary's name.
  QByteArray pattern = encoded(parentOf(local) + QStringLiteral("/.") +
                               QFileInfo(local).fileName() + QStringLiteral(".XXXXXX"));
  Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) {
    throw Error(QStringLiteral("Não foi possível criar o arquivo %1: %2.")
                    .arg(shown, fileio::errnoText(errno)));
  }
  *tempPath = QFile::decodeName(pattern);
  // Unlinks the temporary and throws; the error is passed in because unlink may change errno, and
  // fd closes the descriptor while the exception unwinds.
  const auto cleanUp = [&](int error) {
    ::unlink(pattern.constData());
    throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                    .arg(shown, fileio::errnoText(error)));
  };
  // Locked before any byte is written, so a reader through readLocked sees FileInUse rather than
  // partial content.
  if (!lockWhole(fd.get(), F_WRLCK)) cleanUp(errno);
  if (!writeAll(fd.get(), bytes)) cleanUp(errno);
  // Flushed to disk before the caller renames it over the target.
  if (::fsync(fd.get()) != 0) cleanUp(errno);
  return fd.release();
}

// Copies until read returns 0, retrying EINTR; fromRawData wraps the stack buffer without copying
// it.
bool copyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!writeAll(to, QByteArray::fromRawData(buffer, n))) return false;
  }
}

}  // namespace

namespace fileio {

// Gives Portuguese phrases for the common errno values; any other is the C library's text, decoded
// from the local 8-bit encoding.
QString errnoText(int error) {
  switch (error) {
    case ENOENT: return QStringLiteral("arquivo ou diretório inexistente");
    case EACCES:
    case EPERM: return QStringLiteral("acesso negado");
    case ENOSPC: return QStringLiteral("não há espaço em disco");
    case EROFS: return QStringLiteral("disco somente para leitura");
    case EISDIR: return QStringLiteral("é um diretório");
    case ENOTDIR: return QStringLiteral("parte do caminho não é um diretório");
    case EEXIST: return QStringLiteral("já existe");
    case ENOTEMPTY: return QStringLiteral("o diretório não está vazio");
    case EAGAIN:
    case EBUSY: return QStringLiteral("em uso por outro processo");
    case EIO: return QStringLiteral("erro de entrada e saída");
    default: return QString::fromLocal8Bit(std::strerror(error));
  }
}

void replaceFile(const QString& path, const QByteArray& bytes, const QString& shown) {
  // A file installed as a link (the packaged settings file points into /etc)
  // stays a link: what it points at is replaced.
  const QFileInfo info(path);
  // symLinkTarget gives the resolved absolute path, so a relative link is followed from its own
  // directory.
  const QString local = info.isSymLink() ? info.symLinkTarget() : path;
  {
    // A target held by another process stops the write before the temporary exists; a missing or
    // unreadable target skips the check. The block closes the probe descriptor straight away.
    Fd existing(openFile(local, O_RDONLY));
    if (existing.valid() && heldByOther(existing.get())) throw Error(inUse(shown));
  }
  QString temp;
  Fd fd(writeTemporary(local, bytes, shown, &temp));
  // Keep the target's permissions when it exists; otherwise the usual ones.
  struct stat st {};
  // The umask can only be read by setting it, so it is restored on the next line.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // An existing target keeps all its mode bits, setuid and sticky included; a new one gets 0666
  // less the umask, e.g. 0644 under umask 022.
  const mode_t mode = ::stat(encoded(local).constData(), &st) == 0 ? (st.st_mode & 07777)
                                                                   : (0666 & ~mask);
  ::fchmod(fd.get(), mode);
  // rename replaces the target in one step. On failure the error is saved before unlink, which
  // could change errno, and the temporary is removed.
  if (::rename(encoded(temp).constData(), encoded(local).constData()) != 0) {
    const int error = errno;
    ::unlink(encoded(temp).constData());
    throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                    .arg(shown, errnoText(error)));
  }
  // The lock moved with the file: released only now, with the content complete.
}

QByteArray readLocked(const QString& local, const QString& shown, bool* missing, qint64 maxBytes,
                      bool* cut) {
  // Both outputs start false, so every return path leaves them defined.
  if (missing != nullptr) *missing = false;
  if (cut != nullptr) *cut = false;
  Fd fd(openFile(local, O_RDONLY));
  if (!fd.valid()) {
    // A missing file is reported through *missing only when the caller passed it; otherwise it is
    // an error like any other.
    if (errno == ENOENT && missing != nullptr) {
      *missing = true;
      return QByteArray();
    }
    throw Error(QStringLiteral("Não foi possível abrir o arquivo %1: %2.")
                    .arg(shown, errnoText(errno)));
  }
  struct stat st {};
  // Opening a directory read-only succeeds, so it is caught through fstat.
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw Error(QStringLiteral("Não foi possível abrir o arquivo %1: %2.")
                    .arg(shown, errnoText(EISDIR)));
  }
  // A shared lock is refused only by an exclusive holder, a writer, which FileInUse marks as worth
  // retrying.
  if (!lockWhole(fd.get(), F_RDLCK)) throw files::FileInUse(inUse(shown));
  QByteArray bytes;
  char buffer[65536];
  for (;;) {
    size_t wanted = sizeof buffer;
    if (maxBytes >= 0) {
      // One byte past the limit tells whether there was more.
      const qint64 left = maxBytes + 1 - bytes.size();
      if (left <= 0) break;
      wanted = static_cast<size_t>(std::min<qint64>(left, qint64(sizeof buffer)));
    }
    const ssize_t n = ::read(fd.get(), buffer, wanted);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(QStringLiteral("Não foi possível ler o arquivo %1: %2.")
                      .arg(shown, errnoText(errno)));
    }
    bytes.append(buffer, n);
  }
  if (maxBytes >= 0 && bytes.size() > maxBytes) {
    bytes.truncate(maxBytes);
    if (cut != nullptr) *cut = true;
  }
  return bytes;
}

}  // namespace fileio

namespace files {

// localPath accepts either path form; isFile follows links and is false for directories.
bool exists(const QString& path) { return QFileInfo(localPath(path)).isFile(); }

bool directoryExists(const QString& path) { return QFileInfo(localPath(path)).isDir(); }

// Refuses missing files, directories and files another process has open, then unlinks while
// holding a write lock.
bool remove(const QString& path, QString* reason) {
  const QString local = localPath(path);
  const QFileInfo info(local);
  // A dangling link does not exist, yet it is still a name that can be removed.
  if (!info.exists() && !info.isSymLink()) {
    return fail(reason, QStringLiteral("O arquivo %1 não existe.").arg(path));
  }
  if (info.isDir()) {
    return fail(reason, QStringLiteral("%1 é um diretório, não um arquivo.").arg(path));
  }
  // A Windows program under Wine holding the file shows no lock, only its
  // open descriptor: Linux would let us unlink it from under that program.
  if (useByOthers(local).inUse()) {
    return fail(reason, QStringLiteral("O arquivo %1 está em uso por outro processo e não "
                                       "pode ser excluído.")
                            .arg(path));
  }
  // Read-write first; read-only as a fallback lets a file without write permission still be
  // checked.
  Fd fd(openFile(local, O_RDWR));
  if (!fd.valid()) fd.reset(openFile(local, O_RDONLY));
  // When the write lock is refused, heldByOther decides, so a refusal caused only by a read-only
  // descriptor does not block removal. A file that cannot be opened at all is unlinked without a
  // lock.
  if (fd.valid()) {
    // Hold it while unlinking, so that a process following the same rule
    // cannot take it in between.
    if (!lockWhole(fd.get(), F_WRLCK) && heldByOther(fd.get())) {
      return fail(reason, QStringLiteral("O arquivo %1 está em uso por outro processo e não "
                                         "pode ser excluído.")
                              .arg(path));
    }
  }
  // Removes the name only; for a link, the link itself and not what it points at.
  if (::unlink(encoded(local).constData()) != 0) {
    return fail(reason, QStringLiteral("Não foi possível excluir o arquivo %1: %2.")
                            .arg(path, fileio::errnoText(errno)));
  }
  return true;
}

bool copy(const QString& from, const QString& to, bool failIfExists, QString* reason) {
  const QString source = localPath(from);
  const QString target = localPath(to);
  Fd in(openFile(source, O_RDONLY));
  // A directory opens read-only, so it is caught here and reported as EISDIR.
  if (!in.valid() || QFileInfo(source).isDir()) {
    return fail(reason, QStringLiteral("Não foi possível abrir o arquivo %1: %2.")
                            .arg(from, fileio::errnoText(in.valid() ? EISDIR : errno)));
  }
  // A shared lock on the source is refused only while a writer holds it.
  if (!lockWhole(in.get(), F_RDLCK)) return fail(reason, inUse(from));
  // canonicalFilePath is empty for a path that does not exist, so this matches only when both name
  // one existing file.
  if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) {
    return fail(reason, QStringLiteral("O arquivo %1 não pode ser copiado sobre si mesmo.")
                            .arg(from));
  }
  // An early refusal; link() below still guards a target that appears later.
  if (failIfExists && QFileInfo(target).exists()) {
    return fail(reason, QStringLiteral("O arquivo %1 já existe.").arg(to));
  }
  {
    Fd existing(openFile(target, O_RDONLY));
    if (existing.valid() && heldByOther(existing.get())) return fail(reason, inUse(to));
  }
  // Built beside the target, as in writeTemporary.
  QByteArray pattern = encoded(parentOf(target) + QStringLiteral("/.") +
                               QFileInfo(target).fileName() + QStringLiteral(".XXXXXX"));
  Fd out(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!out.valid()) {
    return fail(reason, QStringLiteral("Não foi possível criar o arquivo %1: %2.")
                            .arg(to, fileio::errnoText(errno)));
  }
  const auto abandon = [&](int error) {
    ::unlink(pattern.constData());
    return fail(reason, QStringLiteral("Não foi possível copiar %1 para %2: %3.")
                            .arg(from, to, fileio::errnoText(error)));
  };
  // The temporary was just created by this call.
  lockWhole(out.get(), F_WRLCK);
  // abandon removes the temporary and returns false, with the errno of the read, write or fsync
  // that failed.
  if (!copyBytes(in.get(), out.get()) || ::fsync(out.get()) != 0) return abandon(errno);
  struct stat st {};
  // The copy takes the source's permission bits.
  if (::fstat(in.get(), &st) == 0) ::fchmod(out.get(), st.st_mode & 07777);
  // With failIfExists the temporary is linked under the target name, which fails with EEXIST if
  // the target exists, then its own name is dropped; otherwise rename replaces any existing
  // target.
  if (failIfExists) {
    // link() never replaces: a target that appeared meanwhile still wins.
    if (::link(pattern.constData(), encoded(target).constData()) != 0) return abandon(errno);
    ::unlink(pattern.constData());
  } else if (::rename(pattern.constData(), encoded(target).constData()) != 0) {
    return abandon(errno);
  }
  return true;
}

bool move(const QString& from, const QString& to, QString* reason) {
  const QString source = localPath(from);
  const QString target = localPath(to);
  const QFileInfo info(source);
  if (!info.exists()) return fail(reason, QStringLiteral("O arquivo %1 não existe.").arg(from));
  // Only regular files are checked for holders; a directory is renamed directly.
  if (info.isFile()) {
    Fd fd(openFile(source, O_RDONLY));
    if (fd.valid() && heldByOther(fd.get())) return fail(reason, inUse(from));
  }
  // RENAME_NOREPLACE makes an existing target fail with EEXIST instead of being overwritten.
  if (::renameat2(AT_FDCWD, encoded(source).constData(), AT_FDCWD, encoded(target).constData(),
                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  const int error = errno;
  // Across file systems, copy without overwriting and then remove the original; if removal fails,
  // the copy is deleted so only the original remains.
  if (error == EXDEV && info.isFile()) {
    // Another file system: copy, then remove the original only once the copy is whole.
    if (!copy(from, to, true, reason)) return false;
    if (!remove(from, reason)) {
      ::unlink(encoded(target).constData());
      return false;
    }
    return true;
  }
  if (error == EEXIST) return fail(reason, QStringLiteral("O arquivo %1 já existe.").arg(to));
  return fail(reason, QStringLiteral("Não foi possível mover %1 para %2: %3.")
                          .arg(from, to, fileio::errnoText(error)));
}

// Creates one level, mode 0777 before the umask.
bool createDirectory(const QString& path) {
  return ::mkdir(encoded(localPath(path)).constData(), 0777) == 0;
}

// An empty path is refused; mkpath also answers true when the directory already exists.
bool forceDirectories(const QString& path) {
  const QString local = localPath(path);
  if (local.isEmpty()) return false;
  return QDir().mkpath(local);
}

// An empty list writes an empty file; the original path names the file in any error message.
void writeTextFile(const QString& path, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += toAnsi(line);
    bytes += "\r\n";
  }
  fileio::replaceFile(localPath(path), bytes, path);
}

QStringList readTextFile(const QString& path) {
  return readTextFile(path, -1, nullptr);
}

QStringList readTextFile(const QString& path, qint64 maxBytes, bool* cut) {
  const QByteArray bytes = fileio::readLocked(localPath(path), path, nullptr, maxBytes, cut);
  QString text;
  // The byte-order mark decides the decoding and is dropped from the text.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(bytes.mid(3));
  } else if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    text = decoder(bytes.mid(2));
  } else if (bytes.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(QStringDecoder::Utf16BE);
    text = decoder(bytes.mid(2));
  } else {
    text = fromAnsi(bytes);
  }
  QStringList lines;
  qsizetype start = 0;
  // "a\r\nb\n" gives ["a", "b"]; "a\r\r\n" gives ["a", ""], since the lone CR ends one line and
  // the CR LF ends the next.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.append(text.mid(start, i - start));
    // CR followed by LF is consumed as one terminator.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // An unterminated last line is kept; a final terminator adds no empty line.
  if (start < text.size()) lines.append(text.mid(start));
  return lines;
}

// Exclusive mode opens read-write because an OFD write lock needs a descriptor open for writing. A
// refused lock closes the descriptor and throws FileInUse; otherwise the lock lasts until the
// destructor closes it.
FileHold::FileHold(const QString& path, Mode mode) {
  const QString local = localPath(path);
  fd_ = openFile(local, mode == Mode::Exclusive ? O_RDWR : O_RDONLY);
  if (fd_ < 0) {
    throw Error(QStringLiteral("Não foi possível abrir o arquivo %1: %2.")
                    .arg(path, fileio::errnoText(errno)));
  }
  if (!lockWhole(fd_, mode == Mode::Exclusive ? F_WRLCK : F_RDLCK)) {
    ::close(fd_);
    fd_ = -1;
    throw FileInUse(inUse(path));
  }
}

FileHold::~FileHold() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace files

}  // namespace platform
