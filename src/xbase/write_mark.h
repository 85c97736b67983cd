// The mark a program of ours leaves beside an index file while it may change
// it (NAME.CDX.marca): written before the first change of an open session,
// removed when the file is closed cleanly. Each writer holds a shared lock on
// the mark as long as it runs, so a mark nobody holds was left by a writer
// that was interrupted, and the tags it lists may be stale or broken. Each
// writer also names itself in the mark and takes its name out on a clean
// close: when the last writer closes and another writer's name is still
// there, that writer was interrupted while the other ran, and the mark stays
// for the next open to mend what it left.
#ifndef QX_XBASE_WRITE_MARK_H_
#define QX_XBASE_WRITE_MARK_H_

#include <string>
#include <vector>

#include "xbase/locks.h"

namespace xbase {

class WriteMark {
 public:
  explicit WriteMark(std::string index_path);
  ~WriteMark();  // removes the mark unless another writer still holds it
  WriteMark(const WriteMark&) = delete;
  WriteMark& operator=(const WriteMark&) = delete;

  static std::string PathFor(const std::string& index_path) { return index_path + ".marca"; }

  // Whether a mark lies beside the index file with no writer holding it
  // (reads only: for checks that change nothing).
  static bool LeftBehind(const std::string& index_path);

  bool held() const { return fd_ >= 0; }
  // Writes the mark naming `tags` and holds it. Throws xbase::Error naming
  // the file when it cannot.
  void Set(const std::vector<std::string>& tags);

  // A mark left by a writer that is gone: true, with the tags it names
  // (`*all` when the mark is unreadable: every tag is suspect). The mark then
  // stays, held by this object, and goes when it is closed cleanly after
  // Repaired(); without it (the repair failed) it stays for the next open.
  // False when there is no mark or its writer still runs.
  bool TakeLeft(std::vector<std::string>* tags, bool* all);
  void Repaired();

 private:
  bool OpenHeld(int flags, bool exclusive);

  std::string path_;
  std::string name_;  // this writer's line in the mark
  int fd_ = -1;
  ByteRangeLock lock_;
};

}  // namespace xbase

#endif  // QX_XBASE_WRITE_MARK_H_
