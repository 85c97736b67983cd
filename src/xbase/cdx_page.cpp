#include "xbase/cdx_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace xbase::cdx {

void Key::Reserve(size_t n) {
  if (n <= capacity_) return;
  char* bigger = new char[n];
  std::memcpy(bigger, data(), size_);
  Free();
  u_.heap = bigger;
  capacity_ = uint32_t(n);
}

void Key::assign(const char* bytes, size_t n) {
  Reserve(n);
  if (n > 0) std::memmove(writable(), bytes, n);
  size_ = uint32_t(n);
}

void Key::append(const char* bytes, size_t n) {
  Reserve(size_ + n);
  std::memcpy(writable() + size_, bytes, n);
  size_ += uint32_t(n);
}

void Key::append(size_t n, char c) {
  Reserve(size_ + n);
  std::memset(writable() + size_, c, n);
  size_ += uint32_t(n);
}

namespace {

struct LeafBits {
  int count_bits;   // duplicate and trailing counts each
  int recno_bits;
  int bytes;        // per entry
};

// Counts need to hold the key length itself (an all-blank key trails it all).
// Three bytes per entry at least, as the reference files use; more when the
// page holds record numbers that do not fit.
LeafBits BitsFor(int key_length, uint32_t max_recno) {
  LeafBits b;
  b.count_bits = std::bit_width(unsigned(key_length));
  int need = std::bit_width(max_recno) + 2 * b.count_bits;
  b.bytes = std::max(3, (need + 7) / 8);
  b.recno_bits = 8 * b.bytes - 2 * b.count_bits;
  if (b.recno_bits > 32) b.recno_bits = 32;
  return b;
}

// Both run on every entry of a leaf each time it is sized or written: eight
// bytes at a time.
uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int Trailing(std::string_view key, uint8_t fill) {
  int n = int(key.size());
  int t = 0;
  const uint64_t fills = 0x0101010101010101ull * fill;
  while (t + 8 <= n && Load64(key.data() + n - t - 8) == fills) t += 8;
  while (t < n && uint8_t(key[n - 1 - t]) == fill) ++t;
  return t;
}

int Duplicate(std::string_view prev, std::string_view key, int limit) {
  int d = 0;
  while (d + 8 <= limit) {
    const uint64_t diff = Load64(prev.data() + d) ^ Load64(key.data() + d);
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little) return d + std::countr_zero(diff) / 8;
      break;
    }
    d += 8;
  }
  while (d < limit && prev[d] == key[d]) ++d;
  return d;
}

// A leaf entry's packed integer (`bytes` of them, little-endian), read in
// one load where the page allows.
inline uint64_t LoadPacked(const uint8_t* at, int bytes, const uint8_t* page_end) {
  if (std::endian::native == std::endian::little && at + 8 <= page_end) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    return bytes == 8 ? v : v & ((uint64_t(1) << (8 * bytes)) - 1);
  }
  uint64_t v = 0;
  for (int b = 0; b < bytes; ++b) v |= uint64_t(at[b]) << (8 * b);
  return v;
}

uint32_t MaxRecno(const std::vector<Entry>& entries, size_t begin, size_t end) {
  uint32_t m = 0;
  for (size_t i = begin; i < end; ++i) m = std::max(m, entries[i].recno);
  return m;
}

template <typename Each>
void ForEachLeafEntry(const std::vector<Entry>& entries, size_t begin, size_t end, int key_length, uint8_t fill,
                      Each each) {
  LeafBits bits = BitsFor(key_length, MaxRecno(entries, begin, end));
  for (size_t i = begin; i < end; ++i) {
    int trail = Trailing(entries[i].key, fill);
    int dup = i == begin ? 0 : Duplicate(entries[i - 1].key, entries[i].key, key_length - trail);
    each(bits.bytes + key_length - dup - trail);
  }
}

}  // namespace

int LeafBytes(const std::vector<Entry>& entries, size_t begin, size_t end, int key_length,
              uint8_t fill) {
  int total = 0;
  ForEachLeafEntry(entries, begin, end, key_length, fill, [&](int bytes) { total += bytes; });
  return total;
}

std::vector<int> LeafEntryBytes(const std::vector<Entry>& entries, size_t begin, size_t end, int key_length,
                                uint8_t fill) {
  std::vector<int> out;
  out.reserve(end - begin);
  ForEachLeafEntry(entries, begin, end, key_length, fill, [&](int bytes) { out.push_back(bytes); });
  return out;
}

bool NodeFits(const Node& node, int key_length, uint8_t fill) {
  if (!node.leaf) return int(node.entries.size()) <= InteriorCapacity(key_length);
  return LeafBytes(node.entries, 0, node.entries.size(), key_length, fill) <= kLeafSpace;
}

namespace {

void EncodeHead(const Node& node, uint8_t* p) {
  PutLe16(p, uint16_t((node.leaf ? kAttrLeaf : 0) | (node.root ? kAttrRoot : 0)));
  PutLe16(p + 2, uint16_t(node.entries.size()));
  PutLe32(p + 4, node.left);
  PutLe32(p + 8, node.right);
}

}  // namespace

void EncodeNode(const Node& node, int key_length, uint8_t fill, MutablePage page) {
  if (node.leaf) {
    EncodeLeafIfFits(node, key_length, fill, page);
    return;
  }
  std::fill(page.begin(), page.end(), uint8_t(0));
  uint8_t* p = page.data();
  EncodeHead(node, p);
  {
    uint8_t* e = p + 12;
    for (const Entry& entry : node.entries) {
      std::memcpy(e, entry.key.data(), size_t(key_length));
      PutBe32(e + key_length, entry.recno);
      PutBe32(e + key_length + 4, entry.child);
      e += key_length + 8;
    }
  }
}

int EncodeLeafIfFits(const Node& node, int key_length, uint8_t fill, MutablePage page, size_t unchanged, int shift) {
  uint8_t* p = page.data();
  const size_t n = node.entries.size();
  const LeafBits bits = BitsFor(key_length, MaxRecno(node.entries, 0, n));
  const uint64_t count_mask = (uint64_t(1) << bits.count_bits) - 1;
  const size_t old_count = Le16(p + 2);
  uint8_t* info = p + 24;
  int key_end = int(kPageSize);
  // The stored bytes of the page's i-th entry, as its packed integer says.
  auto old_stored = [&](size_t i) {
    const uint64_t v = LoadPacked(p + 24 + i * size_t(bits.bytes), bits.bytes, p + kPageSize);
    return key_length - int((v >> bits.recno_bits) & count_mask) -
           int((v >> (bits.recno_bits + bits.count_bits)) & count_mask);
  };
  size_t from = 0;  // the first entry to encode
  size_t to = n;    // entries [to, n) are the page's own, moved as one block
  int suffix_top = 0, suffix_bottom = 0;  // their keys' bytes in the page
  // The page holds this node as it was before one entry was inserted
  // (shift 1) or removed (shift -1) at `unchanged`, in the same layout: the
  // entries before that place stay as they are (only their keys' place is
  // counted), and from the second entry after it on (the first one's shared
  // head may change) they keep their bytes, moved.
  if ((unchanged > 0 || shift != 0) && unchanged <= old_count && (Le16(p) & kAttrLeaf) != 0 &&
      p[20] == bits.recno_bits && p[21] == bits.count_bits && p[22] == bits.count_bits && p[23] == bits.bytes &&
      (shift == 0 || old_count + size_t(shift) == n)) {
    for (; from < unchanged; ++from) key_end -= old_stored(from);
    info += from * size_t(bits.bytes);
    const size_t kept_from = unchanged + (shift > 0 ? 1 : 2);  // in the page's numbering
    if (shift != 0 && kept_from < old_count) {
      to = kept_from + size_t(shift);
      suffix_top = key_end;
      for (size_t i = unchanged; i < kept_from; ++i) suffix_top -= old_stored(i);
      suffix_bottom = suffix_top;
      for (size_t i = kept_from; i < old_count; ++i) suffix_bottom -= old_stored(i);
    }
  }
  struct Encoded {
    uint64_t v;
    int stored;
    const char* key;  // the bytes after the shared head
  };
  auto encode = [&](size_t i) {
    const std::string_view key(node.entries[i].key.data(), size_t(key_length));
    const int trail = Trailing(key, fill);
    const int dup = i == 0 ? 0 : Duplicate(node.entries[i - 1].key, key, key_length - trail);
    return Encoded{uint64_t(node.entries[i].recno) | uint64_t(dup) << bits.recno_bits |
                       uint64_t(trail) << (bits.recno_bits + bits.count_bits),
                   key_length - dup - trail, key.data() + dup};
  };
  if (to < n) {
    // At most two entries between the kept ones: sized first, the kept
    // block moved to its place, then they are written.
    Encoded middle[2];
    int middle_bytes = 0;
    for (size_t i = from; i < to; ++i) {
      middle[i - from] = encode(i);
      middle_bytes += middle[i - from].stored;
    }
    const int suffix_length = suffix_top - suffix_bottom;
    const int new_bottom = key_end - middle_bytes - suffix_length;
    const size_t info_end = 24 + n * size_t(bits.bytes);
    if (new_bottom < int(info_end)) return -1;
    std::memmove(p + 24 + to * size_t(bits.bytes), p + 24 + (to - size_t(shift)) * size_t(bits.bytes),
                 (n - to) * size_t(bits.bytes));
    std::memmove(p + new_bottom, p + suffix_bottom, size_t(suffix_length));
    for (size_t i = from; i < to; ++i) {
      const Encoded& e = middle[i - from];
      for (int b = 0; b < bits.bytes; ++b) info[b] = uint8_t(e.v >> (8 * b));
      info += bits.bytes;
      key_end -= e.stored;
      std::memcpy(p + key_end, e.key, size_t(e.stored));
    }
    info = p + info_end;
    key_end = new_bottom;
  } else {
    for (size_t i = from; i < n; ++i) {
      const Encoded e = encode(i);
      if (key_end - e.stored < info + bits.bytes - p) return -1;
      if (std::endian::native == std::endian::little && info + 8 <= p + key_end - e.stored) {
        std::memcpy(info, &e.v, 8);  // the bytes past this entry's are written over next
      } else {
        for (int b = 0; b < bits.bytes; ++b) info[b] = uint8_t(e.v >> (8 * b));
      }
      info += bits.bytes;
      key_end -= e.stored;
      std::memcpy(p + key_end, e.key, size_t(e.stored));
    }
  }
  std::memset(p, 0, 24);
  EncodeHead(node, p);
  PutLe32(p + 14, uint32_t((uint64_t(1) << bits.recno_bits) - 1));
  p[18] = uint8_t(count_mask);
  p[19] = uint8_t(count_mask);
  p[20] = uint8_t(bits.recno_bits);
  p[21] = uint8_t(bits.count_bits);
  p[22] = uint8_t(bits.count_bits);
  p[23] = uint8_t(bits.bytes);
  const int free_bytes = int(key_end - (info - p));
  std::memset(info, 0, size_t(free_bytes));
  PutLe16(p + 12, uint16_t(free_bytes));
  return kLeafSpace - free_bytes;
}

namespace {

// A key's pieces are a few bytes each: moved in at most two overlapping
// loads and stores of one size, not with the string instructions a
// compiler picks for a copy of unknown size, which are slow to start and
// whose bytes the next loads of the key must wait for.
inline void CopyShort(char* dst, const char* src, size_t n) {
  auto move = [&](auto word) {
    decltype(word) head, tail;
    std::memcpy(&head, src, sizeof head);
    std::memcpy(&tail, src + n - sizeof tail, sizeof tail);
    std::memcpy(dst, &head, sizeof head);
    std::memcpy(dst + n - sizeof tail, &tail, sizeof tail);
  };
  struct Word16 {
    uint64_t a, b;
  };
  if (n > 32) std::memcpy(dst, src, n);
  else if (n >= 16) move(Word16{});
  else if (n >= 8) move(uint64_t{});
  else if (n >= 4) move(uint32_t{});
  else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

inline void FillShort(char* dst, uint8_t fill, size_t n) {
  const uint64_t fills = 0x0101010101010101ull * fill;
  if (n > 16) {
    std::memset(dst, fill, n);
  } else if (n >= 8) {
    std::memcpy(dst, &fills, 8);
    std::memcpy(dst + n - 8, &fills, 8);
  } else if (n >= 4) {
    std::memcpy(dst, &fills, 4);
    std::memcpy(dst + n - 4, &fills, 4);
  } else if (n > 0) {
    dst[0] = char(fill);
    dst[n / 2] = char(fill);
    dst[n - 1] = char(fill);
  }
}

// The entries of a leaf page, in order: `slot(i)` says where to build the
// i-th key (key_length bytes), `each(i, recno)` takes it once built. Returns
// false with the fault when the page cannot be a valid leaf.
template <typename Slot, typename Each>
bool DecodeLeafEntries(const uint8_t* p, int key_length, uint8_t fill, std::string* fault, const Slot& slot,
                       const Each& each) {
  auto fail = [&](const std::string& why) {
    *fault = why;
    return false;
  };
  const int count = Le16(p + 2);
  uint32_t recno_mask = Le32(p + 14);
  int dup_mask = p[18], trail_mask = p[19];
  int recno_bits = p[20], dup_bits = p[21], trail_bits = p[22], bytes = p[23];
  if (count == 0) return true;
  if (bytes < 1 || bytes > 8 || recno_bits > 32 || dup_bits > 8 || trail_bits > 8 ||
      recno_bits + dup_bits + trail_bits > 8 * bytes)
    return fail("folha com campos de bits inválidos");
  if (count * bytes > kLeafSpace) return fail("folha com " + std::to_string(count) + " chaves");
  const uint8_t* info = p + 24;
  int key_end = int(kPageSize);
  const int info_end = 24 + count * bytes;
  const char* previous = nullptr;
  for (int i = 0; i < count; ++i) {
    const uint64_t v = LoadPacked(info, bytes, p + kPageSize);
    info += bytes;
    int dup = int(v >> recno_bits) & dup_mask;
    int trail = int(v >> (recno_bits + dup_bits)) & trail_mask;
    if (dup + trail > key_length || (i == 0 && dup != 0))
      return fail("folha com contagens de chave inválidas");
    int stored = key_length - dup - trail;
    key_end -= stored;
    if (key_end < info_end) return fail("folha com chaves além do espaço da página");
    char* key = slot(i);
    if (previous != nullptr && previous != key) CopyShort(key, previous, size_t(dup));
    CopyShort(key + dup, reinterpret_cast<const char*>(p) + key_end, size_t(stored));
    FillShort(key + dup + stored, fill, size_t(trail));
    each(i, uint32_t(v) & recno_mask);
    previous = key;
  }
  return true;
}

// The entries a leaf page says it holds, 0 when that many cannot fit (the
// decoding then fails before it builds any).
size_t LeafRoom(const uint8_t* p) {
  const int count = Le16(p + 2), bytes = p[23];
  return bytes >= 1 && count * bytes <= kLeafSpace ? size_t(count) : 0;
}

}  // namespace

bool DecodeNode(Page page, int key_length, uint8_t fill, Node* node, std::string* fault) {
  const uint8_t* p = page.data();
  auto fail = [&](const std::string& why) {
    *fault = why;
    return false;
  };
  if (key_length < 1 || key_length > kMaxKeyLength) return fail("comprimento de chave inválido");
  uint16_t attr = Le16(p);
  if (attr > 3) return fail("atributo de página inválido (" + std::to_string(attr) + ")");
  int count = Le16(p + 2);
  node->leaf = (attr & kAttrLeaf) != 0;
  node->root = (attr & kAttrRoot) != 0;
  node->left = Le32(p + 4);
  node->right = Le32(p + 8);
  if (!node->leaf) {
    node->entries.clear();
    if (count > InteriorCapacity(key_length))
      return fail("página interna com " + std::to_string(count) + " chaves");
    node->entries.resize(size_t(count));
    const uint8_t* e = p + 12;
    for (Entry& entry : node->entries) {
      entry.key.assign(reinterpret_cast<const char*>(e), size_t(key_length));
      entry.recno = Be32(e + key_length);
      entry.child = Be32(e + key_length + 4);
      e += key_length + 8;
    }
    return true;
  }
  // Entries a node already holds are written over, not built again (a
  // change decodes its leaves into one node).
  node->entries.reserve(LeafRoom(p) + 1);  // a change inserts in place
  node->entries.resize(LeafRoom(p));
  Entry* entries = node->entries.data();
  return DecodeLeafEntries(
      p, key_length, fill, fault, [&](int i) { return entries[i].key.prepare(size_t(key_length)); },
      [&](int i, uint32_t recno) {
        entries[i].recno = recno;
        entries[i].child = 0;
      });
}

bool DecodeLeaf(Page page, int key_length, uint8_t fill, Leaf* leaf, std::string* fault) {
  const uint8_t* p = page.data();
  if (key_length < 1 || key_length > kMaxKeyLength || Le16(p) > 3 || (Le16(p) & kAttrLeaf) == 0) {
    *fault = "folha inválida";
    return false;
  }
  const size_t count = LeafRoom(p);
  leaf->left = Le32(p + 4);
  leaf->right = Le32(p + 8);
  leaf->key_length = size_t(key_length);
  leaf->count = 0;
  leaf->keys.reset(new char[count * size_t(key_length) + 1]);
  leaf->recnos.reset(new uint32_t[count + 1]);
  char* keys = leaf->keys.get();
  uint32_t* recnos = leaf->recnos.get();
  if (!DecodeLeafEntries(
          p, key_length, fill, fault, [&](int i) { return keys + size_t(i) * size_t(key_length); },
          [&](int i, uint32_t recno) { recnos[i] = recno; }))
    return false;
  leaf->count = size_t(Le16(p + 2));
  return true;
}

}  // namespace xbase::cdx
