#include "xbase/cdx_index.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

#include "xbase/cdx_page.h"
#include "xbase/error.h"
#include "xbase/locks.h"
#include "xbase/write_mark.h"

namespace xbase {

namespace {

using cdx::Entry;
using cdx::kHeaderSize;
using cdx::kNoPage;
using cdx::kPageSize;
using cdx::Node;

using PageBytes = std::array<uint8_t, kPageSize>;

constexpr int kMaxDepth = 32;  // far beyond any real tree
constexpr uint32_t kReadAhead = 16 * kPageSize;
constexpr size_t kMaxCachedPages = 65536;  // 32 MB of pages per index file
constexpr size_t kMaxTags = 1000;

// Header fields (file header and tag headers alike).
constexpr int kRootAt = 0, kFreeAt = 4, kVersionAt = 8, kKeyLengthAt = 12, kOptionsAt = 14,
              kSignatureAt = 15, kOrderAt = 502, kTotalPoolAt = 504, kForPoolAt = 506,
              kKeyPoolAt = 510, kPoolStart = 512;
constexpr uint8_t kOptUnique = 0x01, kOptCandidate = 0x04, kOptFor = 0x08, kOptCompact = 0x20,
                  kOptCompound = 0x40, kOptTagList = 0x80;

std::string SysError() { return std::strerror(errno); }

int CompareBytes(std::string_view a, std::string_view b) {
  // Eight bytes at a time, each group compared as one big-endian number:
  // keys often share long heads (item codes, dates).
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

uint64_t g_stop_before_page_write = 0;  // 0: never

bool NoLink(uint32_t page) { return page == kNoPage || page == 0; }

int CompareEntry(std::string_view e_key, uint32_t e_recno, std::string_view key, uint32_t recno) {
  int c = CompareBytes(e_key, key);
  if (c != 0) return c;
  return e_recno < recno ? -1 : (e_recno > recno ? 1 : 0);
}

int CompareEntry(const Entry& e, std::string_view key, uint32_t recno) {
  return CompareEntry(e.key, e.recno, key, recno);
}

// The key's first bytes against a (possibly shorter) prefix.
int ComparePrefix(std::string_view key, std::string_view prefix) {
  return CompareBytes(key.substr(0, prefix.size()), prefix);
}

struct TagMeta {
  uint32_t offset = 0;   // of the tag header
  int key_length = 0;
  uint8_t fill = ' ';
  char type = 'C';
  bool decided = true;  // false: an empty tag whose keys have not told yet
  uint32_t fresh_leaf = 0;  // the last leaf a change decoded afresh (CdxFileImpl::KeepFresh)
  uint64_t fresh_change = 0;  // and the change that did
};

// Doubles of everyday magnitude (dates, prices, counts) start with these
// bytes; a text key practically never does, every one of a page's at once.
bool NumberHead(unsigned char head) {
  return (head >= 0x3C && head <= 0x40) || head == 0x80 || head == 0x81 || (head >= 0xBF && head <= 0xC3);
}

// A whole key as the table layer hands it over. The same rule as GuessType
// applies to stored keys, so that a handle opened later decides alike.
bool LooksNumeric(std::string_view key) {
  if (key.size() != 8) return false;
  for (char c : key)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return NumberHead(static_cast<unsigned char>(key[0]));
}

// Values by page, in a vector indexed by page number: every step of a
// descent looks pages up, and this costs no hashing.
template <typename T>
class PageMap {
 public:
  // Both look at no slot while the map holds nothing (a change's own maps,
  // most of the time): the slots span the file, and each look is a miss.
  T* Find(uint32_t page) {
    const size_t i = page / kPageSize;
    return !filled_.empty() && i < slots_.size() && slots_[i] ? &slots_[i] : nullptr;
  }
  T& Put(uint32_t page, T value) {
    const size_t i = page / kPageSize;
    if (i >= slots_.size()) slots_.resize(i + 1);
    if (!slots_[i]) {
      if (filled_.size() >= 2 * slots_.size()) Compact();
      filled_.push_back(uint32_t(i));
    }
    slots_[i] = std::move(value);
    return slots_[i];
  }
  void Erase(uint32_t page) {
    const size_t i = page / kPageSize;
    if (!filled_.empty() && i < slots_.size()) slots_[i] = T();
  }
  void Clear() {
    for (uint32_t i : filled_) slots_[i] = T();
    filled_.clear();
  }
  // At least the number of pages held.
  size_t size() const { return filled_.size(); }
  // Drops the values `drop` picks.
  template <typename Drop>
  void EraseIf(const Drop& drop) {
    Compact();
    size_t kept = 0;
    for (uint32_t i : filled_) {
      if (drop(slots_[i])) slots_[i] = T();
      else filled_[kept++] = i;
    }
    filled_.resize(kept);
  }

 private:
  // Pages erased and put again are listed twice: list each once.
  void Compact() {
    filled_.clear();
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i]) filled_.push_back(uint32_t(i));
  }

  std::vector<T> slots_;
  std::vector<uint32_t> filled_;  // slots that may hold a value
};

// A leaf and a place in it, as a walk or a search leaves it.
using NodeRef = std::shared_ptr<const Node>;
using LeafRef = std::shared_ptr<const cdx::Leaf>;

struct Position {
  uint32_t page = 0;
  LeafRef leaf;
  long index = 0;  // may be -1 or leaf.entries.size(): before / after this leaf
};

// A node on the way down. Only the nodes a change reaches are copied
// (CdxFileImpl::Changing).
struct PathItem {
  uint32_t page;
  NodeRef shared;
  size_t index;  // entry leading down (interior) or where the change happened (leaf)
  Node copy;
  bool copied = false;
  bool fresh = false;  // a leaf decoded for this change, kept by no one

  const Node& View() const { return copied ? copy : *shared; }
};

class CdxFileImpl;

class CursorImpl : public CdxFile::Cursor {
 public:
  CursorImpl(CdxFileImpl* file, int meta, bool descending, Position pos, uint32_t version);
  bool Valid() const override { return valid_; }
  std::string_view key() const override { return pos_.leaf->key(size_t(pos_.index)); }
  uint32_t recno() const override { return pos_.leaf->recno(size_t(pos_.index)); }
  void Next() override;

 private:
  void Settle();  // moves across leaves until on an entry or past the end

  CdxFileImpl* file_;
  int meta_;
  bool descending_;
  Position pos_;
  uint32_t version_;
  bool valid_ = false;
  uint64_t hops_ = 0;
};

class CdxFileImpl : public CdxFile {
 public:
  CdxFileImpl(std::string path, int fd, bool writable)
      : path_(std::move(path)), fd_(fd), writable_(writable), mark_(path_) {}
  ~CdxFileImpl() override {
    if (in_txn_) Rollback();
    lock_.Release();
    ::close(fd_);
  }
  CdxFileImpl(const CdxFileImpl&) = delete;
  CdxFileImpl& operator=(const CdxFileImpl&) = delete;

  void Load();

  const std::string& path() const override { return path_; }
  const std::vector<TagInfo>& tags() const override { return tags_; }
  int FindTag(std::string_view name) const override {
    for (size_t i = 0; i < tags_.size(); ++i) {
      const std::string& n = tags_[i].name;
      if (n.size() == name.size() &&
          std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
          }))
        return int(i);
    }
    return -1;
  }

  std::unique_ptr<Cursor> First(int tag) override;
  std::unique_ptr<Cursor> Seek(int tag, std::string_view key) override;

  void Begin() override;
  void Insert(int tag, std::string_view key, uint32_t recno) override;
  void Remove(int tag, std::string_view key, uint32_t recno) override;
  void Commit() override;
  void Rollback() override;
  void Rebuild(int tag, std::vector<std::pair<std::string, uint32_t>> entries) override;

  char KeyType(int tag) const override {
    int meta = MetaOf(tag);
    if (!meta_[size_t(meta)].decided) {
      // Another handle may have written the first keys since.
      auto* self = const_cast<CdxFileImpl*>(this);
      ReadGuard guard(self);
      self->Decide(meta);
    }
    return meta_[size_t(meta)].type;
  }
  void SetKeyType(int tag, char type) override {
    TagMeta& m = meta_[MetaOf(tag)];
    m.type = type == 'C' ? 'C' : type;
    m.fill = type == 'C' ? ' ' : 0;
    m.decided = true;
    DropDecoded();
  }
  std::string CheckTag(int tag) override;
  uint64_t KeyCount(int tag) override;
  bool TakeLeftMark(std::vector<int>* tags) override {
    std::vector<std::string> names;
    bool all = false;
    if (!writable_ || !mark_.TakeLeft(&names, &all)) return false;
    tags->clear();
    for (const std::string& name : names) {
      const int tag = FindTag(name);
      if (tag < 0) all = true;
      else tags->push_back(tag);
    }
    if (all) {
      tags->clear();
      for (size_t t = 0; t < tags_.size(); ++t) tags->push_back(int(t));
    }
    // Pages the interrupted writer wrote before its header may sit in other
    // programs' caches under the version they show: a new version makes
    // them read again, whether or not a tag needs rebuilding.
    Begin();
    MutablePage(0);
    Commit();
    return true;
  }
  void LeftMarkRepaired() override { mark_.Repaired(); }

  // --- used by cursors ---------------------------------------------------
  // Holds the shared index lock while pages are read from the disk, unless a
  // lock or a read from the cache (Reading) is already under way.
  class ReadGuard {
   public:
    explicit ReadGuard(CdxFileImpl* f) : f_(f) {
      if (!f_->lock_.held() && !f_->from_cache_) {
        f_->AcquireLock(false);
        taken_ = true;
        try {
          f_->Refresh();
        } catch (...) {
          f_->ReleaseLock();
          throw;
        }
      }
    }
    ~ReadGuard() {
      if (taken_) f_->ReleaseLock();
    }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

   private:
    CdxFileImpl* f_;
    bool taken_ = false;
  };

  // Runs a read. When every page it needs is cached and the header shows the
  // version and free list they were read under, it runs without the lock: a
  // writer writes the header last, so those pages are the file as last
  // committed (pages a writer is adding meanwhile are not reached from them). A page missing from the cache sends the read, from the
  // start, to the locked path, and later reads straight there until one
  // finds every page cached. `op` must leave no trace when it throws.
  template <typename Op>
  void Reading(const Op& op);
  struct CacheMiss {};

  uint32_t version() const { return version_; }
  Node LoadNode(int meta, uint32_t page) { return *NodeAt(meta, page); }
  // Decoded pages are kept while the file's version holds; pages changed by
  // the open change are decoded afresh.
  NodeRef NodeAt(int meta, uint32_t page);
  // The leaf at a page in the form reads use; null when the page is not a
  // leaf. Kept like decoded pages.
  LeafRef LeafAt(int meta, uint32_t page);
  void DropDecoded() {
    decoded_.Clear();
    leaves_.Clear();
    room_page_ = 0;
  }
  // First entry (in ascending order) for which `after` holds; `after` must be
  // false for a prefix of the tag's entries and true for the rest.
  template <typename After>
  Position Find(int meta, const After& after);
  uint64_t MaxHops() const { return file_size_ / kPageSize + 1; }
  [[noreturn]] void Damaged(int meta, uint32_t page, const std::string& why) const;
  std::string TagLabel(int meta) const {
    return meta == 0 ? std::string("lista de tags") : "tag " + tags_[size_t(meta - 1)].name;
  }

 private:
  int MetaOf(int tag) const {
    if (tag < 0 || size_t(tag) >= tags_.size())
      throw Error("Índice " + path_ + ": tag inexistente (" + std::to_string(tag) + ")");
    return tag + 1;
  }
  void AcquireLock(bool exclusive);
  void ReleaseLock();
  void Refresh();
  uint64_t FileSize() const;
  bool Covers(uint64_t end);
  bool CacheCurrent();
  const uint8_t* GetPage(uint32_t page, int meta, bool header = false);
  uint8_t* MutablePage(uint32_t page);
  // The open change's bytes of a page, null when it has not changed it. A
  // change of a few pages lists them only in dirty_: found by a scan, not
  // in a table the size of the file.
  static constexpr size_t kDirtyScan = 8;
  PageBytes* Dirty(uint32_t page) {
    if (dirty_.size() <= kDirtyScan) {
      for (const auto& [at, bytes] : dirty_)
        if (at == page) return bytes;
      return nullptr;
    }
    PageBytes** d = dirty_at_.Find(page);
    return d != nullptr ? *d : nullptr;
  }
  // The decoded form kept for a page: the change's own for a page it changed.
  NodeRef* Decoded(uint32_t page) {
    return in_txn_ && Dirty(page) != nullptr ? kept_.Find(page) : decoded_.Find(page);
  }
  uint32_t RootOf(int meta);
  void SetRoot(int meta, uint32_t root);
  void Store(int meta, uint32_t page, const Node& node);
  // As Store, and the node serves later reads as this page's decoded form.
  void StoreKept(int meta, uint32_t page, Node node);
  // The decoded form of a page already written this change.
  void Keep(uint32_t page, Node node);
  // Whether a leaf decoded afresh for a change stays decoded: when an
  // earlier change of the tag decoded it afresh last (appends meet one leaf
  // again and again; edits, random leaves).
  bool KeepFresh(int meta, uint32_t page) {
    TagMeta& m = meta_[size_t(meta)];
    const bool again = m.fresh_leaf == page && m.fresh_change != changes_;
    m.fresh_leaf = page;
    m.fresh_change = changes_;
    return again;
  }
  // Sets the link at `at` of `page`, which must hold `expected`.
  void PatchLink(uint32_t page, int at, uint32_t expected, uint32_t value, int meta);
  uint32_t Allocate();
  void Free(uint32_t page);
  void RequireWritable(int meta);
  cdx::Key PadKey(int meta, std::string_view key) const;
  // The path to the leaf where (key, recno) is or goes, in descent_.
  std::vector<PathItem>& Descend(int meta, std::string_view key, uint32_t recno);
  Node& Changing(PathItem& item);
  // `shift`: the leaf at the bottom gained (1) or lost (-1) the entry at
  // its item's index.
  void FixUp(int meta, std::vector<PathItem>& path, int shift);
  std::vector<Node> Split(int meta, Node& node);
  void CollectPages(int meta, uint32_t page, int depth, std::vector<uint32_t>* pages, std::set<uint32_t>* seen);
  std::string CheckNode(int meta, uint32_t page, int depth, int* leaf_depth, std::set<uint32_t>* seen,
                        std::vector<uint32_t>* leaves, Entry* previous, bool* have_previous, Entry* max_out);
  char GuessType(int meta);
  void Decide(int meta, std::string_view first_key = {});
  void WriteAll(const uint8_t* data, size_t size, off_t at);
  void ClearChange();

  std::string path_;
  int fd_;
  bool writable_;
  WriteMark mark_;  // set before the first change of this handle
  std::vector<TagInfo> tags_;
  std::vector<TagMeta> meta_;  // [0] is the tag list, [i + 1] is tags_[i]

  // What the cached pages were read under.
  uint32_t version_ = 0;
  uint32_t free_head_ = 0;
  uint64_t file_size_ = 0;
  bool size_known_ = false;
  PageMap<std::unique_ptr<PageBytes>> cache_;
  std::vector<uint8_t> read_buffer_;
  PageMap<NodeRef> decoded_;  // dropped with cache_
  PageMap<LeafRef> leaves_;    // with decoded_
  ByteRangeLock lock_;  // the index lock, while a read or a change holds it
  bool from_cache_ = false;  // a read inside Reading without the lock
  bool cache_cold_ = true;   // the last locked read had to read pages
  uint64_t page_reads_ = 0;

  // The open change: pages as they will be written, and the original state.
  bool in_txn_ = false;
  std::vector<std::pair<uint32_t, PageBytes*>> dirty_;  // in the order first changed
  PageMap<PageBytes*> dirty_at_;
  std::vector<std::unique_ptr<PageBytes>> page_pool_;  // dirty_'s buffers, kept for the next change
  size_t pool_used_ = 0;
  PageMap<NodeRef> kept_;  // decoded forms of pages in dirty_
  std::vector<std::pair<uint32_t, const PageBytes*>> before_;  // Commit's undo
  std::vector<PathItem> descent_;  // Descend's, kept for the next change
  Node leaf_room_;  // a leaf decoded for a change; its entries' room is reused
  // The page the last descent's leaf (lent to leaf_room_ by the next
  // descent) holds decoded as the open change has written it; 0 when none.
  // Any other write of that page clears it (MutablePage).
  uint32_t room_page_ = 0;
  uint64_t changes_ = 0;  // Begin calls
  std::vector<Entry> fixup_refs_;  // FixUp's, kept for the next change
  std::set<uint32_t> allocated_;  // pages taken this change, to catch a looping free list
  std::set<uint32_t> freed_;      // pages given up this change
  uint32_t txn_free_head_ = 0;
  uint64_t txn_file_size_ = 0;
};

// ---------------------------------------------------------------------------

[[noreturn]] void CdxFileImpl::Damaged(int meta, uint32_t page, const std::string& why) const {
  char where[32];
  std::snprintf(where, sizeof where, "0x%X", page);
  // A change met it: refused before anything was written, so the damage
  // does not spread; only a rebuild mends it.
  const std::string advice = in_txn_ ? "; nada foi gravado: reconstrua o índice (xbase-tool reindex)" : "";
  throw Error("Arquivo de índice danificado: " + path_ + " (" + TagLabel(meta) + ", página " + where +
              ": " + why + ")" + advice);
}

void CdxFileImpl::AcquireLock(bool exclusive) { lock_.AcquireIndex(fd_, exclusive, path_); }

void CdxFileImpl::ReleaseLock() { lock_.Release(); }

// Another program's committed change shows as a new version or free list:
// then nothing cached can be trusted.
// The file's size is read again only then: a committed change that grows
// the file advances the version too (a pointer past the size known is
// looked at again before it is called damaged: Covers).
void CdxFileImpl::Refresh() {
  uint8_t head[12];
  ssize_t got = ::pread(fd_, head, sizeof head, 0);
  if (got != ssize_t(sizeof head))
    throw Error("Índice " + path_ + ": não foi possível ler o cabeçalho" + (got < 0 ? " (" + SysError() + ")" : ""));
  uint32_t version = cdx::Be32(head + kVersionAt);
  uint32_t free_head = cdx::Le32(head + kFreeAt);
  if (size_known_ && version == version_ && free_head == free_head_) return;
  const uint64_t size = FileSize();
  if (version != version_ || free_head != free_head_ || size != file_size_) {
    cache_.Clear();
    DropDecoded();
  }
  version_ = version;
  free_head_ = free_head;
  file_size_ = size;
  size_known_ = true;
}

uint64_t CdxFileImpl::FileSize() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw Error("Índice " + path_ + ": " + SysError());
  return uint64_t(st.st_size);
}

// Whether a page that lies past the size known is inside the file after all.
// Only another program that grows the file without advancing the version
// makes it so; a change of ours under way then gives up, as the pages it
// took at the end may be that program's.
bool CdxFileImpl::Covers(uint64_t end) {
  if (from_cache_) throw CacheMiss{};  // the locked path looks
  const uint64_t size = FileSize();
  if (size == file_size_) return false;
  if (in_txn_ && txn_file_size_ != file_size_)
    throw Error("Índice " + path_ + ": alterado por outro programa sem nova versão; nada foi gravado, tente novamente");
  file_size_ = size;
  if (in_txn_) txn_file_size_ = size;
  return end <= size;
}

bool CdxFileImpl::CacheCurrent() {
  if (cache_.size() == 0) return false;
  uint8_t head[12];
  if (::pread(fd_, head, sizeof head, 0) != ssize_t(sizeof head)) return false;  // the locked path tells
  return cdx::Be32(head + kVersionAt) == version_ && cdx::Le32(head + kFreeAt) == free_head_;
}

template <typename Op>
void CdxFileImpl::Reading(const Op& op) {
  if (lock_.held() || from_cache_) {
    op();
    return;
  }
  if (!cache_cold_ && CacheCurrent()) {
    from_cache_ = true;
    try {
      op();
      from_cache_ = false;
      return;
    } catch (const CacheMiss&) {
      from_cache_ = false;
    } catch (...) {
      from_cache_ = false;
      throw;
    }
  }
  ReadGuard guard(this);
  const uint64_t reads = page_reads_;
  op();
  cache_cold_ = page_reads_ != reads;
}

const uint8_t* CdxFileImpl::GetPage(uint32_t page, int meta, bool header) {
  if (in_txn_) {
    if (PageBytes* d = Dirty(page)) return d->data();
  }
  const uint64_t end = uint64_t(page) + kPageSize;
  if (page % kPageSize != 0 || (page < kHeaderSize && !header) ||
      (end > (in_txn_ ? txn_file_size_ : file_size_) && !Covers(end)))
    Damaged(meta, page, "ponteiro de página fora do arquivo");
  if (auto* c = cache_.Find(page)) return (*c)->data();
  if (from_cache_) throw CacheMiss{};
  ++page_reads_;
  // The pages around it come along, under the same lock and version: a
  // tag's pages lie together (a rebuild writes them in key order), so the
  // next seeks find them cached. Pages this change adds are not read.
  if (cache_.size() >= kMaxCachedPages) {
    cache_.Clear();
    DropDecoded();
  }
  const uint64_t start = page - page % kReadAhead;
  const uint64_t stop = std::max<uint64_t>(std::min<uint64_t>(start + kReadAhead, file_size_), end);
  read_buffer_.resize(stop - start);
  ssize_t got = ::pread(fd_, read_buffer_.data(), read_buffer_.size(), off_t(start));
  if (got < 0) throw Error("Índice " + path_ + ": erro de leitura (" + SysError() + ")");
  if (uint64_t(got) < end - start) Damaged(meta, page, "arquivo truncado");
  for (uint64_t at = start; at + kPageSize <= start + uint64_t(got); at += kPageSize) {
    if (cache_.Find(uint32_t(at)) != nullptr) continue;
    auto bytes = std::make_unique<PageBytes>();
    std::memcpy(bytes->data(), read_buffer_.data() + (at - start), kPageSize);
    cache_.Put(uint32_t(at), std::move(bytes));
  }
  return (*cache_.Find(page))->data();
}

uint8_t* CdxFileImpl::MutablePage(uint32_t page) {
  if (page == room_page_) room_page_ = 0;
  if (PageBytes* d = Dirty(page)) return d->data();
  const uint8_t* src = uint64_t(page) + kPageSize <= file_size_ ? GetPage(page, 0, true) : nullptr;
  if (pool_used_ == page_pool_.size()) page_pool_.push_back(std::make_unique<PageBytes>());
  PageBytes* bytes = page_pool_[pool_used_++].get();
  if (src != nullptr) std::memcpy(bytes->data(), src, kPageSize);
  else bytes->fill(0);
  dirty_.emplace_back(page, bytes);
  if (dirty_.size() == kDirtyScan + 1) {
    for (const auto& [at, b] : dirty_) dirty_at_.Put(at, b);
  } else if (dirty_.size() > kDirtyScan) {
    dirty_at_.Put(page, bytes);
  }
  return bytes->data();
}

NodeRef CdxFileImpl::NodeAt(int meta, uint32_t page) {
  if (!meta_[size_t(meta)].decided) Decide(meta);
  const bool changing = in_txn_ && Dirty(page) != nullptr;
  if (NodeRef* hit = changing ? kept_.Find(page) : decoded_.Find(page)) return *hit;
  const TagMeta& m = meta_[size_t(meta)];
  const uint8_t* bytes = GetPage(page, meta);
  auto node = std::make_shared<Node>();
  std::string fault;
  if (!cdx::DecodeNode(cdx::Page(bytes, kPageSize), m.key_length, m.fill, node.get(), &fault))
    Damaged(meta, page, fault);
  if (!changing) {
    if (decoded_.size() >= 8192) {
      // Bounds memory on huge tags: half the leaves go, the interior nodes
      // every change passes through stay.
      bool odd = false;
      decoded_.EraseIf([&](const NodeRef& n) { return n->leaf && (odd = !odd); });
    }
    decoded_.Put(page, node);
  }
  return node;
}

LeafRef CdxFileImpl::LeafAt(int meta, uint32_t page) {
  if (!meta_[size_t(meta)].decided) Decide(meta);
  const bool changing = in_txn_ && Dirty(page) != nullptr;
  if (!changing) {
    if (LeafRef* hit = leaves_.Find(page)) return *hit;
  }
  const TagMeta& m = meta_[size_t(meta)];
  const uint8_t* bytes = GetPage(page, meta);
  if ((cdx::Le16(bytes) & cdx::kAttrLeaf) == 0 || cdx::Le16(bytes) > 3) return nullptr;
  auto leaf = std::make_shared<cdx::Leaf>();
  std::string fault;
  if (!cdx::DecodeLeaf(cdx::Page(bytes, kPageSize), m.key_length, m.fill, leaf.get(), &fault)) Damaged(meta, page, fault);
  if (!changing) {
    if (leaves_.size() >= 8192) {  // bounds memory on huge tags
      bool odd = false;
      leaves_.EraseIf([&](const LeafRef&) { return odd = !odd; });
    }
    leaves_.Put(page, leaf);
  }
  return leaf;
}

uint32_t CdxFileImpl::RootOf(int meta) {
  return cdx::Le32(GetPage(meta_[size_t(meta)].offset, meta, true) + kRootAt);
}

void CdxFileImpl::SetRoot(int meta, uint32_t root) {
  cdx::PutLe32(MutablePage(meta_[size_t(meta)].offset) + kRootAt, root);
}

void CdxFileImpl::Store(int meta, uint32_t page, const Node& node) {
  const TagMeta& m = meta_[size_t(meta)];
  cdx::EncodeNode(node, m.key_length, m.fill, cdx::MutablePage(MutablePage(page), kPageSize));
  kept_.Erase(page);
}

void CdxFileImpl::StoreKept(int meta, uint32_t page, Node node) {
  Store(meta, page, node);
  Keep(page, std::move(node));
}

void CdxFileImpl::Keep(uint32_t page, Node node) { kept_.Put(page, std::make_shared<Node>(std::move(node))); }

void CdxFileImpl::PatchLink(uint32_t page, int at, uint32_t expected, uint32_t value, int meta) {
  // Validates the pointer, and that the neighbour links back, before
  // anything is changed: a chain that does not is what turns into a cycle.
  if (cdx::Le32(GetPage(page, meta) + at) != expected) Damaged(meta, page, "encadeamento de folhas incorreto");
  cdx::PutLe32(MutablePage(page) + at, value);
  kept_.Erase(page);
}

// Free pages are chained through their first four bytes; 0 ends the chain
// (the reference files keep 0 in an empty list's head).
uint32_t CdxFileImpl::Allocate() {
  uint32_t page;
  if (txn_free_head_ != 0 && txn_free_head_ != kNoPage) {
    page = txn_free_head_;
    const uint8_t* bytes = GetPage(page, 0);
    uint32_t next = cdx::Le32(bytes);
    if (next != 0 && next != kNoPage &&
        (next % kPageSize != 0 || next < kHeaderSize || (next >= txn_file_size_ && !Covers(uint64_t(next) + kPageSize))))
      Damaged(0, page, "lista de páginas livres inválida");
    if (!allocated_.insert(page).second) Damaged(0, page, "lista de páginas livres em ciclo");
    freed_.erase(page);
    txn_free_head_ = next;
  } else {
    page = uint32_t(txn_file_size_);
    if (txn_file_size_ + kPageSize > 0x7FFFFE00u)
      throw Error("Índice " + path_ + ": o arquivo atingiu o tamanho máximo");
    txn_file_size_ += kPageSize;
    allocated_.insert(page);
  }
  uint8_t* bytes = MutablePage(page);
  std::memset(bytes, 0, kPageSize);
  kept_.Erase(page);
  return page;
}

void CdxFileImpl::Free(uint32_t page) {
  uint8_t* bytes = MutablePage(page);
  std::memset(bytes, 0, kPageSize);
  cdx::PutLe32(bytes, txn_free_head_);
  txn_free_head_ = page;
  allocated_.erase(page);
  freed_.insert(page);
  kept_.Erase(page);
}

// ---------------------------------------------------------------------------
// Opening

void CdxFileImpl::Load() {
  ReadGuard guard(this);
  if (file_size_ < kHeaderSize + kPageSize)
    throw Error("Arquivo de índice inválido ou truncado: " + path_);
  uint8_t header[kPageSize];
  if (::pread(fd_, header, kPageSize, 0) != ssize_t(kPageSize))
    throw Error("Arquivo de índice ilegível: " + path_);
  uint8_t options = header[kOptionsAt];
  if (cdx::Le16(header + kKeyLengthAt) != 10 || (options & (kOptCompact | kOptCompound)) != (kOptCompact | kOptCompound))
    throw Error("Não é um arquivo de índice composto (CDX): " + path_);
  meta_.assign(1, TagMeta{0, 10, ' ', 'C'});

  std::vector<std::pair<std::string, uint32_t>> list;
  CursorImpl walk(this, 0, false, Find(0, [](std::string_view, uint32_t) { return true; }), version_);
  for (; walk.Valid(); walk.Next()) {
    if (list.size() >= kMaxTags) Damaged(0, RootOf(0), "lista de tags longa demais");
    std::string name(walk.key());
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    list.emplace_back(name, walk.recno());
  }
  for (const auto& listed : list) {
    const std::string& name = listed.first;
    const uint32_t offset = listed.second;
    TagInfo info;
    info.name = name;
    if (offset % kPageSize != 0 || offset < kHeaderSize || uint64_t(offset) + kHeaderSize > file_size_)
      throw Error("Arquivo de índice danificado: " + path_ + " (tag " + name + ": cabeçalho fora do arquivo)");
    uint8_t th[kHeaderSize];
    if (::pread(fd_, th, kHeaderSize, off_t(offset)) != ssize_t(kHeaderSize))
      throw Error("Arquivo de índice ilegível: " + path_);
    auto bad = [&](const std::string& why) {
      return Error("Arquivo de índice danificado: " + path_ + " (tag " + name + ": " + why + ")");
    };
    int key_length = cdx::Le16(th + kKeyLengthAt);
    if (key_length < 1 || key_length > cdx::kMaxKeyLength)
      throw bad("tamanho de chave inválido (" + std::to_string(key_length) + ")");
    uint8_t opt = th[kOptionsAt];
    info.key_length = key_length;
    info.unique = (opt & kOptUnique) != 0;
    info.candidate = (opt & kOptCandidate) != 0;
    info.descending = cdx::Le16(th + kOrderAt) == 1;
    int key_pool = cdx::Le16(th + kKeyPoolAt);
    int for_pool = cdx::Le16(th + kForPoolAt);
    if (key_pool > int(kHeaderSize - kPoolStart) || key_pool + for_pool > int(kHeaderSize - kPoolStart))
      throw bad("expressões além do cabeçalho");
    const char* pool = reinterpret_cast<const char*>(th + kPoolStart);
    info.key_expression.assign(pool, strnlen(pool, size_t(key_pool > 0 ? key_pool : kHeaderSize - kPoolStart)));
    if (info.key_expression.empty()) throw bad("expressão de chave vazia");
    if ((opt & kOptFor) != 0 && for_pool > 0)
      info.for_expression.assign(pool + key_pool, strnlen(pool + key_pool, size_t(for_pool)));
    // A collation other than machine order is named in the reserved area.
    std::string_view reserved(reinterpret_cast<const char*>(th + 24), kOrderAt - 24);
    for (size_t i = 0; i + 4 <= reserved.size(); ++i) {
      size_t n = 0;
      while (i + n < reserved.size() && std::isupper(static_cast<unsigned char>(reserved[i + n]))) ++n;
      if (n >= 4) {
        info.machine_collation = reserved.substr(i, n) == "MACHINE";
        break;
      }
      i += n;
    }
    tags_.push_back(info);
    meta_.push_back(TagMeta{offset, key_length, ' ', 'C'});
    meta_.back().decided = false;
    Decide(int(meta_.size() - 1));
  }
}

// Numeric and date keys are 8 bytes; the encoded doubles almost always hold
// control bytes, character keys practically never. '?' for a tag without
// keys. The table layer confirms the type with SetKeyType.
char CdxFileImpl::GuessType(int meta) {
  const int key_length = meta_[size_t(meta)].key_length;
  if (key_length != 8) return 'C';
  uint32_t page = RootOf(meta);
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    // Decoded with two different fill bytes, the keys differ exactly in the
    // bytes a leaf left out; interior keys are whole.
    const uint8_t* bytes = GetPage(page, meta);
    Node low, high;
    std::string fault;
    if (!cdx::DecodeNode(cdx::Page(bytes, kPageSize), key_length, 0x00, &low, &fault) ||
        !cdx::DecodeNode(cdx::Page(bytes, kPageSize), key_length, 0xFF, &high, &fault))
      Damaged(meta, page, fault);
    if (depth == 0 && low.leaf && low.entries.empty()) return '?';
    bool all_number_heads = !low.entries.empty();
    for (size_t i = 0; i < low.entries.size(); ++i) {
      for (size_t b = 0; b < size_t(key_length); ++b)
        if (low.entries[i].key[b] == high.entries[i].key[b] && static_cast<unsigned char>(low.entries[i].key[b]) < 0x20)
          return 'N';
      all_number_heads &= NumberHead(static_cast<unsigned char>(low.entries[i].key[0]));
    }
    if (low.leaf || low.entries.empty())
      return all_number_heads ? 'N' : 'C';
    page = low.entries[0].child;
  }
  return 'C';
}

// Every handle on the file must decode a tag with the same fill byte, so an
// empty tag stays undecided until its first key shows, in the file or in
// the first key written.
void CdxFileImpl::Decide(int meta, std::string_view first_key) {
  TagMeta& m = meta_[size_t(meta)];
  if (m.decided) return;
  char type = GuessType(meta);
  if (type == '?') {
    if (first_key.empty()) return;
    type = LooksNumeric(first_key) ? 'N' : 'C';
  }
  m.type = type;
  m.fill = type == 'C' ? ' ' : 0;
  m.decided = true;
  DropDecoded();
}

// ---------------------------------------------------------------------------
// Reading

template <typename After>
Position CdxFileImpl::Find(int meta, const After& after) {
  uint32_t page = RootOf(meta);
  for (int depth = 0;; ++depth) {
    if (depth >= kMaxDepth) Damaged(meta, page, "árvore profunda demais (ciclo?)");
    // An interior node already decoded is used in place (no count taken:
    // nothing changes the decoded pages before its child is known).
    const Node* interior = nullptr;
    if (!in_txn_ || Dirty(page) == nullptr) {
      if (NodeRef* hit = decoded_.Find(page); hit != nullptr && !(*hit)->leaf) interior = hit->get();
    }
    NodeRef held;
    if (interior == nullptr) {
      if (LeafRef leaf = LeafAt(meta, page)) {
        size_t lo = 0, hi = leaf->count;
        while (lo < hi) {
          const size_t mid = (lo + hi) / 2;
          if (after(leaf->key(mid), leaf->recno(mid))) hi = mid;
          else lo = mid + 1;
        }
        Position pos;
        pos.page = page;
        pos.index = long(lo);
        pos.leaf = std::move(leaf);
        return pos;
      }
      held = NodeAt(meta, page);
      interior = held.get();
    }
    const Node& node = *interior;
    if (node.leaf || node.entries.empty()) Damaged(meta, page, "página interna vazia");
    auto it = std::partition_point(node.entries.begin(), node.entries.end(),
                                   [&](const Entry& e) { return !after(e.key, e.recno); });
    if (it == node.entries.end()) --it;
    page = it->child;
  }
}

CursorImpl::CursorImpl(CdxFileImpl* file, int meta, bool descending, Position pos, uint32_t version)
    : file_(file), meta_(meta), descending_(descending), pos_(std::move(pos)), version_(version) {
  Settle();
}

void CursorImpl::Settle() {
  for (;;) {
    long size = long(pos_.leaf->count);
    if (pos_.index >= 0 && pos_.index < size) {
      valid_ = true;
      return;
    }
    uint32_t next = pos_.index < 0 ? pos_.leaf->left : pos_.leaf->right;
    if ((pos_.index < 0) != descending_ || next == kNoPage || next == 0) {
      // Past the end in the walk's direction, or a step the wrong way that
      // only a damaged tree asks for.
      valid_ = false;
      return;
    }
    if (++hops_ > file_->MaxHops()) file_->Damaged(meta_, next, "folhas encadeadas em ciclo");
    CdxFileImpl::ReadGuard guard(file_);
    LeafRef leaf = file_->LeafAt(meta_, next);
    if (!leaf) file_->Damaged(meta_, next, "encadeamento de folhas aponta para página interna");
    pos_.leaf = std::move(leaf);
    pos_.page = next;
    pos_.index = descending_ ? long(pos_.leaf->count) - 1 : 0;
  }
}

void CursorImpl::Next() {
  if (!valid_) return;
  long size = long(pos_.leaf->count);
  long step = descending_ ? -1 : 1;
  if (pos_.index + step >= 0 && pos_.index + step < size) {
    pos_.index += step;
    return;
  }
  const Position here_pos = pos_;
  const uint32_t here_version = version_;
  const uint64_t here_hops = hops_;
  file_->Reading([&] {
    try {
      if (file_->version() != version_) {
        // The tree changed under us: find where this entry's successor is now.
        const std::string here(key());
        const uint32_t here_recno = recno();
        version_ = file_->version();
        if (descending_) {
          pos_ = file_->Find(meta_, [&](std::string_view k, uint32_t r) { return CompareEntry(k, r, here, here_recno) >= 0; });
          pos_.index -= 1;
        } else {
          pos_ = file_->Find(meta_, [&](std::string_view k, uint32_t r) { return CompareEntry(k, r, here, here_recno) > 0; });
        }
      } else {
        pos_.index += step;
      }
      Settle();
    } catch (const CdxFileImpl::CacheMiss&) {
      pos_ = here_pos;  // tried again under the lock
      version_ = here_version;
      hops_ = here_hops;
      valid_ = true;
      throw;
    }
  });
}

std::unique_ptr<CdxFile::Cursor> CdxFileImpl::First(int tag) {
  int meta = MetaOf(tag);
  std::unique_ptr<Cursor> cursor;
  Reading([&] {
    bool desc = tags_[size_t(tag)].descending;
    Position pos = Find(meta, [desc](std::string_view, uint32_t) { return !desc; });
    if (desc) pos.index -= 1;
    cursor = std::make_unique<CursorImpl>(this, meta, desc, std::move(pos), version_);
  });
  return cursor;
}

std::unique_ptr<CdxFile::Cursor> CdxFileImpl::Seek(int tag, std::string_view key) {
  int meta = MetaOf(tag);
  std::unique_ptr<Cursor> cursor;
  Reading([&] {
    bool desc = tags_[size_t(tag)].descending;
    std::string_view prefix = key.substr(0, size_t(meta_[size_t(meta)].key_length));
    Position pos;
    if (desc) {
      pos = Find(meta, [&](std::string_view k, uint32_t) { return ComparePrefix(k, prefix) > 0; });
      pos.index -= 1;
    } else {
      pos = Find(meta, [&](std::string_view k, uint32_t) { return ComparePrefix(k, prefix) >= 0; });
    }
    cursor = std::make_unique<CursorImpl>(this, meta, desc, std::move(pos), version_);
  });
  return cursor;
}

uint64_t CdxFileImpl::KeyCount(int tag) {
  int meta = MetaOf(tag);
  ReadGuard guard(this);
  uint64_t n = 0;
  CursorImpl walk(this, meta, false, Find(meta, [](std::string_view, uint32_t) { return true; }), version_);
  for (; walk.Valid(); walk.Next()) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Writing

void CdxFileImpl::Begin() {
  if (!writable_) throw Error("Índice " + path_ + " aberto somente para leitura");
  if (in_txn_) throw Error("Índice " + path_ + ": alteração já iniciada");
  if (!mark_.held()) {
    std::vector<std::string> names;
    for (const TagInfo& t : tags_) names.push_back(t.name);
    mark_.Set(names);
  }
  AcquireLock(true);
  try {
    Refresh();
  } catch (...) {
    ReleaseLock();
    throw;
  }
  in_txn_ = true;
  ++changes_;
  ClearChange();
  allocated_.clear();
  freed_.clear();
  txn_free_head_ = free_head_;
  txn_file_size_ = file_size_;
}

void CdxFileImpl::Rollback() {
  if (!in_txn_) return;
  ClearChange();
  allocated_.clear();
  freed_.clear();
  in_txn_ = false;
  ReleaseLock();
}

void CdxFileImpl::WriteAll(const uint8_t* data, size_t size, off_t at) {
  if (g_stop_before_page_write != 0 && --g_stop_before_page_write == 0) ::raise(SIGKILL);
  while (size > 0) {
    ssize_t n = ::pwrite(fd_, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error("Índice " + path_ + ": erro de gravação (" + SysError() + ")");
    data += n;
    size -= size_t(n);
    at += n;
  }
}

void CdxFileImpl::ClearChange() {
  room_page_ = 0;
  dirty_.clear();
  dirty_at_.Clear();
  kept_.Clear();
  pool_used_ = 0;
  if (page_pool_.size() > 256) page_pool_.resize(256);  // after a rebuild
}

void CdxFileImpl::Commit() {
  if (!in_txn_) throw Error("Índice " + path_ + ": nenhuma alteração iniciada");
  if (dirty_.empty()) {
    Rollback();
    return;
  }
  uint8_t* header = MutablePage(0);
  uint32_t new_version = version_ + 1;
  cdx::PutLe32(header + kFreeAt, txn_free_head_);
  cdx::PutBe32(header + kVersionAt, new_version);
  // What the pages held, to put back if a write fails half way: the cached
  // copy (a changed page was read through the cache under this lock, and the
  // cache changes only after the writes), else the page read again.
  std::vector<std::pair<uint32_t, const PageBytes*>>& before = before_;
  before.clear();
  std::vector<PageBytes> reread;
  for (const auto& [page, bytes] : dirty_) {
    if (uint64_t(page) + kPageSize > file_size_) continue;
    if (auto* c = cache_.Find(page)) {
      before.emplace_back(page, c->get());
      continue;
    }
    if (reread.capacity() == 0) reread.reserve(dirty_.size());  // `before` points into it
    PageBytes& old = reread.emplace_back();
    if (::pread(fd_, old.data(), kPageSize, off_t(page)) != ssize_t(kPageSize)) {
      Rollback();
      throw Error("Índice " + path_ + ": erro de leitura (" + SysError() + ")");
    }
    before.emplace_back(page, &old);
  }
  try {
    // New pages before the pages that point to them; a tag's root pointer
    // after the pages rewritten in place; pages given up after the pages
    // that pointed to them; the header (root of the tag list, free list,
    // version) last: a reader sees the change only once it is whole, and a
    // crash part way leaves no pointer to a page not yet written, nor a new
    // root over pages still as they were.
    auto tag_header = [&](uint32_t page) {
      return std::any_of(meta_.begin() + 1, meta_.end(), [&](const TagMeta& m) { return m.offset == page; });
    };
    std::vector<std::pair<int, const std::pair<uint32_t, PageBytes*>*>> writes;  // pass, page
    writes.reserve(dirty_.size());
    for (const auto& dirty : dirty_) {
      const uint32_t page = dirty.first;
      if (page != 0)
        writes.emplace_back(allocated_.count(page) != 0 ? 0 : freed_.count(page) != 0 ? 3 : tag_header(page) ? 2 : 1,
                            &dirty);
    }
    std::stable_sort(writes.begin(), writes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [pass, dirty] : writes) WriteAll(dirty->second->data(), kPageSize, off_t(dirty->first));
    WriteAll(header, kPageSize, 0);
  } catch (...) {
    // Best effort: the write error being thrown is what the caller sees.
    for (const auto& [page, bytes] : before)
      if (::pwrite(fd_, bytes->data(), kPageSize, off_t(page)) != ssize_t(kPageSize)) break;
    if (::ftruncate(fd_, off_t(file_size_)) != 0) size_known_ = false;
    cache_.Clear();
    DropDecoded();
    Rollback();
    throw;
  }
  for (const auto& [page, bytes] : dirty_) {
    if (auto* c = cache_.Find(page)) **c = *bytes;
    else cache_.Put(page, std::make_unique<PageBytes>(*bytes));
    if (NodeRef* kept = kept_.Find(page)) decoded_.Put(page, std::move(*kept));
    else decoded_.Erase(page);
    leaves_.Erase(page);
  }
  version_ = new_version;
  free_head_ = txn_free_head_;
  file_size_ = txn_file_size_;
  ClearChange();
  allocated_.clear();
  freed_.clear();
  in_txn_ = false;
  ReleaseLock();
}

void CdxFileImpl::RequireWritable(int meta) {
  if (!in_txn_) throw Error("Índice " + path_ + ": alteração fora de Begin/Commit");
  const TagInfo& info = tags_[size_t(meta - 1)];
  if (!info.machine_collation)
    throw Error("Índice " + path_ + ", tag " + info.name +
                ": ordenação diferente de MACHINE; o índice não pode ser atualizado");
}

cdx::Key CdxFileImpl::PadKey(int meta, std::string_view key) const {
  const TagMeta& m = meta_[size_t(meta)];
  if (key.size() > size_t(m.key_length))
    throw Error("Índice " + path_ + ", " + TagLabel(meta) + ": chave maior que " + std::to_string(m.key_length) +
                " bytes");
  cdx::Key k(key);
  k.append(size_t(m.key_length) - key.size(), char(m.fill));
  return k;
}

// On the way down, what the decoded pages show for free: the root alone is
// marked root and has no siblings; each child's last key is its parent's
// separator and its first lies past the separator before it (of the nearest
// level that has one); a leaf links to its siblings under the same parent.
// A change never builds on a tree that fails them. What they cannot see
// without reading more: a leaf's link across its parent's edge.
std::vector<PathItem>& CdxFileImpl::Descend(int meta, std::string_view key, uint32_t recno) {
  std::vector<PathItem>& path = descent_;
  // The last change's leaf lends its entries' room to this one's.
  if (!path.empty() && path.back().fresh) leaf_room_ = std::move(path.back().copy);
  path.clear();
  uint32_t page = RootOf(meta);
  const Entry* lower = nullptr;  // the subtree's keys all lie past it
  for (;;) {
    if (path.size() >= size_t(kMaxDepth)) Damaged(meta, page, "árvore profunda demais (ciclo?)");
    // A leaf not kept decoded is decoded into the room kept for it, and not
    // kept either (FixUp): changes meet random leaves, and building and then
    // dropping a shared node for each costs more than the decoding. A leaf
    // the change has just written (a removal, then an insertion in the same
    // leaf) is there already.
    NodeRef shared;
    if (NodeRef* hit = Decoded(page)) {
      shared = *hit;
    } else if (page == room_page_) {
    } else if (const uint8_t* bytes = GetPage(page, meta); (cdx::Le16(bytes) & cdx::kAttrLeaf) != 0) {
      if (!meta_[size_t(meta)].decided) Decide(meta);
      const TagMeta& m = meta_[size_t(meta)];
      std::string fault;
      room_page_ = 0;
      if (!cdx::DecodeNode(cdx::Page(bytes, kPageSize), m.key_length, m.fill, &leaf_room_, &fault))
        Damaged(meta, page, fault);
    } else {
      shared = NodeAt(meta, page);
    }
    const Node* node = shared ? shared.get() : &leaf_room_;
    if (node->root != path.empty()) Damaged(meta, page, "marca de raiz incorreta");
    if (path.empty()) {
      if (!NoLink(node->left) || !NoLink(node->right)) Damaged(meta, page, "encadeamento de folhas incorreto");
    } else {
      const PathItem& up = path.back();
      const std::vector<Entry>& seps = up.shared->entries;
      if (node->entries.empty()) Damaged(meta, page, "página vazia");
      if (up.index > 0) lower = &seps[up.index - 1];
      const Entry& sep = seps[up.index];
      if (CompareEntry(node->entries.back(), sep.key, sep.recno) != 0 ||
          (lower != nullptr && CompareEntry(node->entries.front(), lower->key, lower->recno) <= 0)) {
        char child[48];
        std::snprintf(child, sizeof child, " 0x%X", page);
        Damaged(meta, up.page, std::string("chave interna não corresponde à subárvore da página") + child);
      }
      if (node->leaf) {
        const uint32_t want_left = up.index > 0 ? seps[up.index - 1].child : node->left;
        const uint32_t want_right = up.index + 1 < seps.size() ? seps[up.index + 1].child : node->right;
        if (node->left != want_left || node->right != want_right || node->left == page || node->right == page)
          Damaged(meta, page, "encadeamento de folhas incorreto");
      }
    }
    auto it = std::partition_point(node->entries.begin(), node->entries.end(),
                                   [&](const Entry& e) { return CompareEntry(e, key, recno) < 0; });
    size_t index = size_t(it - node->entries.begin());
    if (node->leaf) {
      if (shared) path.push_back(PathItem{page, std::move(shared), index, {}, false});
      else path.push_back(PathItem{page, nullptr, index, std::move(leaf_room_), true, true});
      Changing(path.back());
      return path;
    }
    if (node->entries.empty()) Damaged(meta, page, "página interna vazia");
    if (index == node->entries.size()) --index;
    uint32_t child = node->entries[index].child;
    path.push_back(PathItem{page, std::move(shared), index, {}, false});
    page = child;
  }
}

// The node of a path item, to be changed. A decoded node that nothing else
// holds (no cursor) is taken over rather than copied: out of the decoded
// pages, its page is decoded again from its bytes unless the change commits.
Node& CdxFileImpl::Changing(PathItem& item) {
  if (item.copied) return item.copy;
  PageMap<NodeRef>& holder = Dirty(item.page) != nullptr ? kept_ : decoded_;
  if (NodeRef* held = holder.Find(item.page); held != nullptr && *held == item.shared) holder.Erase(item.page);
  if (item.shared.use_count() == 1) {
    item.copy = std::move(const_cast<Node&>(*item.shared));  // made non-const by NodeAt
  } else {
    const Node& shared = *item.shared;
    item.copy.leaf = shared.leaf;
    item.copy.root = shared.root;
    item.copy.left = shared.left;
    item.copy.right = shared.right;
    item.copy.entries.reserve(shared.entries.size() + 1);  // room for the insert that follows
    item.copy.entries.assign(shared.entries.begin(), shared.entries.end());
  }
  item.copied = true;
  return item.copy;
}

void CdxFileImpl::Insert(int tag, std::string_view key, uint32_t recno) {
  int meta = MetaOf(tag);
  RequireWritable(meta);
  Decide(meta, key);
  cdx::Key k = PadKey(meta, key);
  std::vector<PathItem>& path = Descend(meta, k, recno);
  PathItem& leaf = path.back();
  Node& node = Changing(leaf);
  if (leaf.index < node.entries.size() && CompareEntry(node.entries[leaf.index], k, recno) == 0)
    throw Error("Índice " + path_ + ", tag " + tags_[size_t(tag)].name + ": chave já presente para o registro " +
                std::to_string(recno));
  node.entries.insert(node.entries.begin() + long(leaf.index), Entry{std::move(k), recno, 0});
  FixUp(meta, path, 1);
}

void CdxFileImpl::Remove(int tag, std::string_view key, uint32_t recno) {
  int meta = MetaOf(tag);
  RequireWritable(meta);
  cdx::Key k = PadKey(meta, key);
  std::vector<PathItem>& path = Descend(meta, k, recno);
  PathItem& leaf = path.back();
  Node& node = Changing(leaf);
  if (leaf.index >= node.entries.size() || CompareEntry(node.entries[leaf.index], k, recno) != 0)
    throw Error("Índice " + path_ + ", tag " + tags_[size_t(tag)].name + ": chave do registro " +
                std::to_string(recno) + " não encontrada");
  node.entries.erase(node.entries.begin() + long(leaf.index));
  FixUp(meta, path, -1);
}

// Splits an overfull node into as few pieces as fit, the keys spread evenly;
// the node's entries move into the pieces.
std::vector<Node> CdxFileImpl::Split(int meta, Node& node) {
  const TagMeta& m = meta_[size_t(meta)];
  const size_t n = node.entries.size();
  // Sizes as in the whole node; each piece is checked on its own below.
  const std::vector<int> sizes =
      node.leaf ? cdx::LeafEntryBytes(node.entries, 0, n, m.key_length, m.fill) : std::vector<int>();
  int total = 0;
  for (int size : sizes) total += size;
  for (size_t pieces = 2; pieces <= n; ++pieces) {
    std::vector<size_t> bounds{0};
    if (node.leaf) {
      // Cut where the running size passes each share of the total.
      int running = 0;
      for (size_t i = 0; i < n && bounds.size() < pieces; ++i) {
        running += sizes[i];
        if (running * int(pieces) >= total * int(bounds.size()) && i + 1 < n) bounds.push_back(i + 1);
      }
    } else {
      for (size_t p = 1; p < pieces; ++p) bounds.push_back(n * p / pieces);
    }
    bounds.push_back(n);
    bool ok = true;
    for (size_t b = 0; b + 1 < bounds.size() && ok; ++b)
      ok = bounds[b] < bounds[b + 1] &&
           (node.leaf ? cdx::LeafBytes(node.entries, bounds[b], bounds[b + 1], m.key_length, m.fill) <= cdx::kLeafSpace
                      : int(bounds[b + 1] - bounds[b]) <= cdx::InteriorCapacity(m.key_length));
    if (!ok) continue;
    std::vector<Node> out(bounds.size() - 1);
    for (size_t b = 0; b + 1 < bounds.size(); ++b) {
      out[b].leaf = node.leaf;
      out[b].entries.reserve(bounds[b + 1] - bounds[b] + 1);
      std::move(node.entries.begin() + long(bounds[b]), node.entries.begin() + long(bounds[b + 1]),
                std::back_inserter(out[b].entries));
    }
    node.entries.clear();
    return out;
  }
  throw Error("Índice " + path_ + ": não foi possível dividir a página");  // unreachable with valid keys
}

// Writes the changed node at the bottom of `path` and carries the effect up:
// splits, emptied pages freed, small neighbours merged, interior keys kept
// equal to their subtree's last key, a new root or a shorter tree.
void CdxFileImpl::FixUp(int meta, std::vector<PathItem>& path, int shift) {
  const TagMeta& m = meta_[size_t(meta)];
  size_t level = path.size() - 1;
  std::vector<Entry>& refs = fixup_refs_;  // replace entries [from, from + count) of the parent
  for (;;) {
    PathItem& item = path[level];
    Node& node = Changing(item);
    const bool is_root = level == 0;
    // A leaf that fits is written at once: sizing it is encoding it.
    int leaf_bytes = 0;
    bool written = false;
    if (node.leaf && !node.entries.empty()) {
      node.root = is_root;
      // The page holds the node as it was before the change at item.index.
      const bool bottom = level + 1 == path.size();
      leaf_bytes = cdx::EncodeLeafIfFits(node, m.key_length, m.fill, cdx::MutablePage(MutablePage(item.page), kPageSize),
                                         bottom ? item.index : 0, bottom ? shift : 0);
      kept_.Erase(item.page);
      written = leaf_bytes >= 0;
    }
    const bool fits = node.leaf ? written || node.entries.empty()
                                : int(node.entries.size()) <= cdx::InteriorCapacity(m.key_length);
    refs.clear();
    size_t from = is_root ? 0 : path[level - 1].index;
    size_t count = 1;

    if (node.entries.empty()) {
      if (is_root) {
        node = Node{};
        node.root = true;
        Store(meta, item.page, node);
        return;
      }
      if (node.left != kNoPage && node.left != 0) PatchLink(node.left, 8, item.page, node.right, meta);
      if (node.right != kNoPage && node.right != 0) PatchLink(node.right, 4, item.page, node.left, meta);
      Free(item.page);
    } else if (!fits) {
      std::vector<Node> pieces = Split(meta, node);
      std::vector<uint32_t> pages{item.page};
      for (size_t i = 1; i < pieces.size(); ++i) pages.push_back(Allocate());
      for (size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].left = i == 0 ? node.left : pages[i - 1];
        pieces[i].right = i + 1 == pieces.size() ? node.right : pages[i + 1];
        const Entry& last = pieces[i].entries.back();
        refs.push_back(Entry{last.key, last.recno, pages[i]});
        StoreKept(meta, pages[i], std::move(pieces[i]));
      }
      if (node.right != kNoPage && node.right != 0) PatchLink(node.right, 4, item.page, pages.back(), meta);
      if (is_root) {
        Node root;
        root.leaf = false;
        root.root = true;
        root.entries = refs;
        uint32_t root_page = Allocate();
        StoreKept(meta, root_page, std::move(root));
        SetRoot(meta, root_page);
        return;
      }
    } else {
      bool merged = false;
      if (!is_root) {
        bool small = node.leaf ? leaf_bytes < cdx::kLeafSpace / 3
                               : int(node.entries.size()) < cdx::InteriorCapacity(m.key_length) / 3;
        const Node& parent = path[level - 1].View();
        if (small) {
          // Join with the right neighbour under the same parent, else the left.
          for (int side : {1, -1}) {
            size_t other_index = from + size_t(side);
            if ((side < 0 && from == 0) || other_index >= parent.entries.size()) continue;
            uint32_t other_page = parent.entries[other_index].child;
            Node other = LoadNode(meta, other_page);
            if (other.leaf != node.leaf) continue;
            Node joined;
            joined.leaf = node.leaf;
            const Node& lo = side > 0 ? node : other;
            const Node& hi = side > 0 ? other : node;
            uint32_t lo_page = side > 0 ? item.page : other_page;
            uint32_t hi_page = side > 0 ? other_page : item.page;
            joined.entries = lo.entries;
            joined.entries.insert(joined.entries.end(), hi.entries.begin(), hi.entries.end());
            if (!cdx::NodeFits(joined, m.key_length, m.fill)) continue;
            joined.left = lo.left;
            joined.right = hi.right;
            if (hi.right != kNoPage && hi.right != 0) PatchLink(hi.right, 4, hi_page, lo_page, meta);
            Free(hi_page);
            const Entry& last = joined.entries.back();
            refs.push_back(Entry{last.key, last.recno, lo_page});
            StoreKept(meta, lo_page, std::move(joined));
            from = side > 0 ? from : from - 1;
            count = 2;
            merged = true;
            break;
          }
        }
      }
      if (!merged) {
        node.root = is_root;
        if (is_root) {
          // A root with one child hands the root over to it.
          uint32_t root_page = item.page;
          Node root = std::move(node);
          int hops = 0;
          while (!root.leaf && root.entries.size() == 1 && hops++ < kMaxDepth) {
            uint32_t child_page = root.entries[0].child;
            Node child = LoadNode(meta, child_page);
            Free(root_page);
            root = std::move(child);
            root.root = true;
            root.left = root.right = kNoPage;
            root_page = child_page;
          }
          if (written && root_page == item.page) Keep(root_page, std::move(root));
          else StoreKept(meta, root_page, std::move(root));
          if (root_page != item.page) SetRoot(meta, root_page);
          return;
        }
        const Entry& last = node.entries.back();
        refs.push_back(Entry{last.key, last.recno, item.page});
        if (!written) {
          StoreKept(meta, item.page, std::move(node));
        } else if (!item.fresh || KeepFresh(meta, item.page)) {
          Keep(item.page, std::move(node));
        } else {
          room_page_ = item.page;
        }
      }
    }

    if (count == 1 && refs.size() == 1) {
      const Entry& old = path[level - 1].View().entries[from];
      if (old.key == refs[0].key && old.recno == refs[0].recno && old.child == refs[0].child) return;
    }
    Node& parent = Changing(path[level - 1]);
    parent.entries.erase(parent.entries.begin() + long(from), parent.entries.begin() + long(from + count));
    parent.entries.insert(parent.entries.begin() + long(from), refs.begin(), refs.end());
    --level;
  }
}

void CdxFileImpl::CollectPages(int meta, uint32_t page, int depth, std::vector<uint32_t>* pages,
                               std::set<uint32_t>* seen) {
  if (depth >= kMaxDepth || !seen->insert(page).second) Damaged(meta, page, "página usada duas vezes");
  Node node = LoadNode(meta, page);
  pages->push_back(page);
  if (!node.leaf)
    for (const Entry& e : node.entries) CollectPages(meta, e.child, depth + 1, pages, seen);
}

void CdxFileImpl::Rebuild(int tag, std::vector<std::pair<std::string, uint32_t>> entries) {
  int meta = MetaOf(tag);
  bool own = !in_txn_;
  if (own) Begin();
  try {
    RequireWritable(meta);
    if (!entries.empty()) Decide(meta, entries.front().first);
    const TagMeta& m = meta_[size_t(meta)];
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (auto& [key, recno] : entries) sorted.push_back(Entry{PadKey(meta, key), recno, 0});
    entries.clear();
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
      int c = CompareBytes(a.key, b.key);
      return c != 0 ? c < 0 : a.recno < b.recno;
    });
    for (size_t i = 1; i < sorted.size(); ++i)
      if (sorted[i].key == sorted[i - 1].key && sorted[i].recno == sorted[i - 1].recno)
        throw Error("Índice " + path_ + ", tag " + tags_[size_t(tag)].name + ": chave repetida para o registro " +
                    std::to_string(sorted[i].recno));

    // The old pages go to the free list, unless the old tree is too damaged
    // to tell which they are (what a reindex is for): then they stay unused.
    std::vector<uint32_t> old_pages;
    try {
      std::set<uint32_t> seen;
      CollectPages(meta, RootOf(meta), 0, &old_pages, &seen);
    } catch (const Error&) {
      old_pages.clear();
    }
    for (uint32_t page : old_pages) Free(page);

    // Leaves packed full, then each interior level over the one below.
    std::vector<Node> level;
    if (sorted.empty()) {
      level.emplace_back();
    } else {
      uint32_t max_recno = 0;
      for (const Entry& e : sorted) max_recno = std::max(max_recno, e.recno);
      size_t start = 0;
      while (start < sorted.size()) {
        // Grow the leaf while it fits; sizes only grow with more entries.
        size_t lo = start + 1, hi = std::min(sorted.size(), start + size_t(cdx::kLeafSpace / 3));
        while (lo < hi) {
          size_t mid = (lo + hi + 1) / 2;
          if (cdx::LeafBytes(sorted, start, mid, m.key_length, m.fill) <= cdx::kLeafSpace) lo = mid;
          else hi = mid - 1;
        }
        Node leaf;
        leaf.entries.assign(sorted.begin() + long(start), sorted.begin() + long(lo));
        level.push_back(std::move(leaf));
        start = lo;
      }
    }
    for (;;) {
      std::vector<uint32_t> pages;
      for (size_t i = 0; i < level.size(); ++i) pages.push_back(Allocate());
      for (size_t i = 0; i < level.size(); ++i) {
        level[i].left = i == 0 ? kNoPage : pages[i - 1];
        level[i].right = i + 1 == level.size() ? kNoPage : pages[i + 1];
        level[i].root = level.size() == 1;
        Store(meta, pages[i], level[i]);
      }
      if (level.size() == 1) {
        SetRoot(meta, pages[0]);
        break;
      }
      std::vector<Node> up;
      size_t cap = size_t(cdx::InteriorCapacity(m.key_length));
      size_t groups = (level.size() + cap - 1) / cap;
      for (size_t g = 0; g < groups; ++g) {
        Node node;
        node.leaf = false;
        for (size_t i = level.size() * g / groups; i < level.size() * (g + 1) / groups; ++i) {
          const Entry& last = level[i].entries.back();
          node.entries.push_back(Entry{last.key, last.recno, pages[i]});
        }
        up.push_back(std::move(node));
      }
      level = std::move(up);
    }
  } catch (...) {
    if (own) Rollback();
    throw;
  }
  if (own) Commit();
}

// ---------------------------------------------------------------------------
// Checking

std::string CdxFileImpl::CheckNode(int meta, uint32_t page, int depth, int* leaf_depth, std::set<uint32_t>* seen,
                                   std::vector<uint32_t>* leaves, Entry* previous, bool* have_previous,
                                   Entry* max_out) {
  char where[64];
  std::snprintf(where, sizeof where, "página 0x%X: ", page);
  if (depth >= kMaxDepth) return std::string(where) + "árvore profunda demais";
  if (!seen->insert(page).second) return std::string(where) + "página usada duas vezes";
  Node node = LoadNode(meta, page);
  if (node.root != (depth == 0)) return std::string(where) + "marca de raiz incorreta";
  if (node.entries.empty() && (depth > 0 || !node.leaf)) return std::string(where) + "página vazia";
  if (node.leaf) {
    if (*leaf_depth < 0) *leaf_depth = depth;
    if (*leaf_depth != depth) return std::string(where) + "folhas em profundidades diferentes";
    leaves->push_back(page);
    for (const Entry& e : node.entries) {
      if (*have_previous) {
        if (CompareEntry(e, previous->key, previous->recno) <= 0) return std::string(where) + "chaves fora de ordem";
        if (tags_[size_t(meta - 1)].unique && e.key == previous->key)
          return std::string(where) + "chave repetida em tag única";
      }
      *previous = e;
      *have_previous = true;
    }
    if (!node.entries.empty()) *max_out = node.entries.back();
    return {};
  }
  for (const Entry& e : node.entries) {
    Entry sub_max;
    std::string fault = CheckNode(meta, e.child, depth + 1, leaf_depth, seen, leaves, previous, have_previous, &sub_max);
    if (!fault.empty()) return fault;
    if (sub_max.key != e.key || sub_max.recno != e.recno)
      return std::string(where) + "chave interna difere da última chave da subárvore";
  }
  *max_out = node.entries.back();
  return {};
}

std::string CdxFileImpl::CheckTag(int tag) {
  int meta = MetaOf(tag);
  ReadGuard guard(this);
  try {
    int leaf_depth = -1;
    std::set<uint32_t> seen;
    std::vector<uint32_t> leaves;
    Entry previous, max;
    bool have_previous = false;
    std::string fault = CheckNode(meta, RootOf(meta), 0, &leaf_depth, &seen, &leaves, &previous, &have_previous, &max);
    if (!fault.empty()) return TagLabel(meta) + ", " + fault;
    for (size_t i = 0; i < leaves.size(); ++i) {
      Node leaf = LoadNode(meta, leaves[i]);
      uint32_t want_left = i == 0 ? kNoPage : leaves[i - 1];
      uint32_t want_right = i + 1 == leaves.size() ? kNoPage : leaves[i + 1];
      auto same = [](uint32_t a, uint32_t b) { return a == b || (b == kNoPage && a == 0); };
      if (!same(leaf.left, want_left) || !same(leaf.right, want_right)) {
        char where[64];
        std::snprintf(where, sizeof where, "página 0x%X: ", leaves[i]);
        return TagLabel(meta) + ", " + where + "encadeamento de folhas incorreto";
      }
    }
    return {};
  } catch (const Error& e) {
    return e.what();
  }
}

}  // namespace

// ---------------------------------------------------------------------------

std::unique_ptr<CdxFile> CdxFile::Open(const std::string& path, bool writable) {
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) throw Error("Não foi possível abrir o índice " + path + ": " + SysError());
  auto file = std::make_unique<CdxFileImpl>(path, fd, writable);
  file->Load();
  return file;
}

std::unique_ptr<CdxFile> CdxFile::Create(const std::string& path, const std::vector<TagInfo>& tags) {
  std::vector<TagInfo> sorted = tags;
  for (TagInfo& t : sorted) {
    for (char& c : t.name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (t.name.empty() || t.name.size() > 10)
      throw Error("Índice " + path + ": nome de tag inválido (" + t.name + ")");
    if (t.key_length < 1 || t.key_length > cdx::kMaxKeyLength)
      throw Error("Índice " + path + ", tag " + t.name + ": tamanho de chave inválido");
    if (t.key_expression.empty() || t.key_expression.size() + t.for_expression.size() + 2 > kHeaderSize - kPoolStart)
      throw Error("Índice " + path + ", tag " + t.name + ": expressão vazia ou longa demais");
    if (!t.machine_collation)
      throw Error("Índice " + path + ", tag " + t.name + ": só a ordenação MACHINE pode ser gravada");
  }
  std::sort(sorted.begin(), sorted.end(), [](const TagInfo& a, const TagInfo& b) { return a.name < b.name; });
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].name == sorted[i - 1].name) throw Error("Índice " + path + ": tag repetida " + sorted[i].name);

  // Layout: file header, the tag list's leaf, then each tag's header and
  // empty root leaf.
  const uint32_t list_leaf = kHeaderSize;
  uint32_t size = list_leaf + kPageSize + uint32_t(sorted.size()) * (kHeaderSize + kPageSize);
  std::vector<uint8_t> data(size, 0);
  auto header = [&](uint8_t* h, uint32_t root, int key_length, uint8_t options) {
    cdx::PutLe32(h + kRootAt, root);
    cdx::PutLe16(h + kKeyLengthAt, uint16_t(key_length));
    h[kOptionsAt] = options;
    h[kSignatureAt] = 1;
    cdx::PutLe16(h + 16, uint16_t(kHeaderSize));  // as the reference files carry
    cdx::PutLe16(h + 18, uint16_t(kPageSize));
  };
  header(data.data(), list_leaf, 10, kOptTagList | kOptCompound | kOptCompact);
  cdx::PutLe16(data.data() + kTotalPoolAt, 1);
  cdx::PutLe16(data.data() + kForPoolAt, 1);
  cdx::PutLe16(data.data() + kKeyPoolAt, 1);
  Node list;
  list.root = true;
  uint32_t at = list_leaf + kPageSize;
  for (const TagInfo& t : sorted) {
    uint8_t* h = data.data() + at;
    uint8_t options = kOptCompound | kOptCompact | (t.unique ? kOptUnique : 0) | (t.candidate ? kOptCandidate : 0) |
                      (t.for_expression.empty() ? 0 : kOptFor);
    header(h, at + kHeaderSize, t.key_length, options);
    cdx::PutLe16(h + kOrderAt, t.descending ? 1 : 0);
    uint16_t key_pool = uint16_t(t.key_expression.size() + 1);
    uint16_t for_pool = uint16_t(t.for_expression.size() + 1);
    cdx::PutLe16(h + kTotalPoolAt, key_pool);
    cdx::PutLe16(h + kForPoolAt, for_pool);
    cdx::PutLe16(h + kKeyPoolAt, key_pool);
    std::memcpy(h + kPoolStart, t.key_expression.data(), t.key_expression.size());
    std::memcpy(h + kPoolStart + key_pool, t.for_expression.data(), t.for_expression.size());
    Node empty;
    empty.root = true;
    cdx::EncodeNode(empty, t.key_length, ' ', cdx::MutablePage(h + kHeaderSize, kPageSize));
    std::string name = t.name;
    name.resize(10, ' ');
    list.entries.push_back(Entry{name, at, 0});
    at += kHeaderSize + kPageSize;
  }
  if (!cdx::NodeFits(list, 10, ' ')) throw Error("Índice " + path + ": tags demais");
  cdx::EncodeNode(list, 10, ' ', cdx::MutablePage(data.data() + list_leaf, kPageSize));

  // Written beside the target and renamed over it: a failure leaves any
  // previous file whole.
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error("Não foi possível criar o índice " + path + ": " + SysError());
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = SysError();
      ::close(fd);
      ::unlink(temp.c_str());
      throw Error("Não foi possível gravar o índice " + path + ": " + why);
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = SysError();
    ::unlink(temp.c_str());
    throw Error("Não foi possível gravar o índice " + path + ": " + why);
  }
  return Open(path, true);
}

void StopBeforePageWriteForTesting(uint64_t n) { g_stop_before_page_write = n; }

std::string EncodeNumericKey(double value) {
  if (value == 0) value = 0;  // -0 sorts with +0
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits = (bits >> 63) != 0 ? ~bits : bits ^ (uint64_t(1) << 63);
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i) key[size_t(i)] = char(bits >> (56 - 8 * i));
  return key;
}

std::string EncodeDateKey(int32_t julian_day) { return EncodeNumericKey(double(julian_day)); }

double DecodeNumericKey(std::string_view key) {
  if (key.size() != 8) throw Error("Chave numérica com " + std::to_string(key.size()) + " bytes (esperados 8)");
  uint64_t bits = 0;
  for (char c : key) bits = bits << 8 | static_cast<unsigned char>(c);
  bits = (bits >> 63) != 0 ? bits ^ (uint64_t(1) << 63) : ~bits;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace xbase
