// Encoding and decoding of single CDX pages (512 bytes), independent of any
// file: the compact leaf form and the interior form.
//
// Leaf: 24-byte header, then one packed little-endian integer per entry
// (record number, duplicate count, trailing count, in that bit order), the
// key bytes stored from the end of the page backwards. A key keeps only the
// bytes after those it shares with the previous key (duplicate count) and
// before its trailing fill bytes (trailing count): blanks for character
// keys, zeros for numeric and date keys.
// Interior: 12-byte header, then per entry the full key, the record number
// and the child page offset, both big-endian.
#ifndef QX_XBASE_CDX_PAGE_H_
#define QX_XBASE_CDX_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::cdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kHeaderSize = 1024;     // a tag header spans two pages
inline constexpr int kMaxKeyLength = 240;
inline constexpr int kLeafSpace = kPageSize - 24;   // entries and keys of a leaf
inline constexpr int kInteriorSpace = kPageSize - 12;
inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;  // sibling pointer "none"

enum NodeAttr : uint16_t { kAttrRoot = 1, kAttrLeaf = 2 };

// A key's bytes. Keys up to kInline bytes (those of the shop's tags) are
// held in place, so copying or decoding a node allocates once, not per key;
// a decoded leaf's entries are small enough to keep many leaves decoded.
class Key {
 public:
  Key() = default;
  Key(std::string_view bytes) { assign(bytes.data(), bytes.size()); }
  Key(const std::string& bytes) : Key(std::string_view(bytes)) {}
  Key(const Key& other) {
    if (other.OnHeap()) {
      assign(other.u_.heap, other.size_);
    } else {
      u_ = other.u_;  // a constant size copies fastest
      size_ = other.size_;
    }
  }
  Key(Key&& other) noexcept { Take(other); }
  Key& operator=(const Key& other) {
    if (this == &other) return *this;
    if (other.OnHeap() || OnHeap()) {
      assign(other.data(), other.size());
    } else {
      u_ = other.u_;
      size_ = other.size_;
    }
    return *this;
  }
  Key& operator=(Key&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }
  ~Key() { Free(); }

  const char* data() const { return OnHeap() ? u_.heap : u_.bytes; }
  size_t size() const { return size_; }
  char operator[](size_t i) const { return data()[i]; }
  operator std::string_view() const { return {data(), size_}; }
  friend bool operator==(const Key& a, const Key& b) { return std::string_view(a) == std::string_view(b); }

  void assign(const char* bytes, size_t n);
  void append(const char* bytes, size_t n);
  void append(size_t n, char c);
  // Room for n bytes, the key's size from now on, to be written in place.
  char* prepare(size_t n) {
    if (n > capacity_) Reserve(n);
    size_ = uint32_t(n);
    return writable();
  }

 private:
  static constexpr uint32_t kInline = 40;
  bool OnHeap() const { return capacity_ > kInline; }
  char* writable() { return OnHeap() ? u_.heap : u_.bytes; }
  void Reserve(size_t n);
  void Free() {
    if (OnHeap()) delete[] u_.heap;
    capacity_ = kInline;
  }
  // REQUIRES: this holds no heap bytes.
  void Take(Key& other) {
    u_ = other.u_;  // the bytes, or the pointer to them
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.size_ = 0;
    other.capacity_ = kInline;
  }

  union Storage {
    char bytes[kInline];
    char* heap;
  } u_ = {};
  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;  // above kInline: the bytes are on the heap
};

struct Entry {
  Key key;              // always key_length bytes
  uint32_t recno = 0;
  uint32_t child = 0;   // interior entries only: page offset of the subtree
};

struct Node {
  bool leaf = true;
  bool root = false;
  uint32_t left = kNoPage;
  uint32_t right = kNoPage;
  std::vector<Entry> entries;  // ascending by (key, recno); an interior
                               // entry holds its subtree's last key
};

using Page = std::span<const uint8_t, kPageSize>;
using MutablePage = std::span<uint8_t, kPageSize>;

// A leaf as reads need it: the keys side by side, the record numbers apart.
struct Leaf {
  uint32_t left = kNoPage;
  uint32_t right = kNoPage;
  size_t count = 0;
  size_t key_length = 0;
  std::unique_ptr<char[]> keys;  // count * key_length bytes
  std::unique_ptr<uint32_t[]> recnos;

  std::string_view key(size_t i) const { return {keys.get() + i * key_length, key_length}; }
  uint32_t recno(size_t i) const { return recnos[i]; }
};

// Decodes a page of a tag with the given key length (1..kMaxKeyLength) and
// fill byte. Returns false with a description of the first fault when the
// page cannot be a valid node; never reads outside `page`.
bool DecodeNode(Page page, int key_length, uint8_t fill, Node* node, std::string* fault);
// The same for a leaf page, into the form reads use; false also when the
// page is not a leaf.
bool DecodeLeaf(Page page, int key_length, uint8_t fill, Leaf* leaf, std::string* fault);

// Bytes of kLeafSpace a leaf holding `entries` needs (entries and keys).
int LeafBytes(const std::vector<Entry>& entries, size_t begin, size_t end, int key_length,
              uint8_t fill);
inline int InteriorCapacity(int key_length) { return kInteriorSpace / (key_length + 8); }
// The same, entry by entry.
std::vector<int> LeafEntryBytes(const std::vector<Entry>& entries, size_t begin, size_t end, int key_length,
                                uint8_t fill);
bool NodeFits(const Node& node, int key_length, uint8_t fill);

// REQUIRES: NodeFits(node). Writes the whole page.
void EncodeNode(const Node& node, int key_length, uint8_t fill, MutablePage page);
// A leaf, when it fits: the bytes of kLeafSpace it takes; -1 when it does
// not fit, and the page then holds nothing of use. `unchanged`: how many
// leading entries the page already holds as this node has them; with
// `shift` 1 or -1, the page holds the node as it was before one entry was
// inserted or removed there, and the entries after the change keep their
// bytes too (a change in a leaf encodes one or two entries).
int EncodeLeafIfFits(const Node& node, int key_length, uint8_t fill, MutablePage page, size_t unchanged = 0,
                     int shift = 0);

// Little- and big-endian helpers on raw bytes (inline: every step over a
// page uses them).
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i));
}

}  // namespace xbase::cdx

#endif  // QX_XBASE_CDX_PAGE_H_
