#include "xbase/cdx_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

namespace xbase::cdx {
namespace {

using PageBytes = std::array<uint8_t, kPageSize>;

// Keys as the shop's tags hold them: shared heads, trailing blanks (and
// longer ones, held apart from the entry).
Entry RandomEntry(std::mt19937& rng, int key_length) {
  std::string key(size_t(key_length), ' ');
  const int used = int(rng() % unsigned(key_length + 1));
  for (int i = 0; i < used; ++i) key[size_t(i)] = char(i < 3 ? '7' : '0' + rng() % 3);
  return Entry{key, 1 + uint32_t(rng() % 700000), 0};
}

bool Before(const Entry& a, const Entry& b) {
  const std::string_view ka(a.key), kb(b.key);
  return ka != kb ? ka < kb : a.recno < b.recno;
}

PageBytes Full(const Node& node, int key_length) {
  PageBytes page{};
  EncodeNode(node, key_length, ' ', MutablePage(page));
  return page;
}

void ExpectDecodes(const PageBytes& page, const Node& node, int key_length, Node* into) {
  std::string fault;
  ASSERT_TRUE(DecodeNode(Page(page), key_length, ' ', into, &fault)) << fault;
  ASSERT_EQ(into->entries.size(), node.entries.size());
  Leaf leaf;
  ASSERT_TRUE(DecodeLeaf(Page(page), key_length, ' ', &leaf, &fault)) << fault;
  ASSERT_EQ(leaf.count, node.entries.size());
  for (size_t i = 0; i < node.entries.size(); ++i) {
    EXPECT_EQ(std::string_view(into->entries[i].key), std::string_view(node.entries[i].key)) << i;
    EXPECT_EQ(into->entries[i].recno, node.entries[i].recno) << i;
    EXPECT_EQ(leaf.key(i), std::string_view(node.entries[i].key)) << i;
    EXPECT_EQ(leaf.recno(i), node.entries[i].recno) << i;
  }
}

// A leaf changed at one place and encoded over the page of the leaf as it
// was (from that place on, or only around it) is the page a whole encoding
// gives, and says as a whole encoding does whether it fits; it decodes to
// its entries, also into a node that held another leaf (of another key
// length: keys held in place and apart).
TEST(CdxPage, LeafEncodedFromTheChangedEntryOnEqualsAWholeEncoding) {
  std::mt19937 rng(5);
  Node reused;
  for (int key_length : {8, 100, 24, 30}) {
    for (int round = 0; round < 300; ++round) {
      Node node;
      node.root = round % 2 == 0;
      for (;;) {
        Entry e = RandomEntry(rng, key_length);
        Node bigger = node;
        bigger.entries.push_back(e);
        std::sort(bigger.entries.begin(), bigger.entries.end(), Before);
        if (std::adjacent_find(bigger.entries.begin(), bigger.entries.end(), [](const Entry& a, const Entry& b) {
              return !Before(a, b);
            }) != bigger.entries.end())
          continue;
        if (!NodeFits(bigger, key_length, ' ') || rng() % 40 == 0) break;
        node = std::move(bigger);
      }
      const PageBytes before = Full(node, key_length);
      Node changed = node;
      size_t at;
      int shift;
      if (rng() % 2 == 0 && !node.entries.empty()) {
        at = rng() % node.entries.size();
        shift = -1;
        changed.entries.erase(changed.entries.begin() + long(at));
      } else {
        shift = 1;
        const Entry e = RandomEntry(rng, key_length);
        const auto place = std::lower_bound(changed.entries.begin(), changed.entries.end(), e, Before);
        if (place != changed.entries.end() && !Before(e, *place)) continue;  // already there
        at = size_t(place - changed.entries.begin());
        changed.entries.insert(place, e);
      }
      SCOPED_TRACE("key length " + std::to_string(key_length) + ", round " + std::to_string(round));
      // The entries before the change kept; and those after it too.
      for (int with_shift : {0, shift}) {
        PageBytes page = before;
        const int used = EncodeLeafIfFits(changed, key_length, ' ', MutablePage(page), at, with_shift);
        ASSERT_EQ(used >= 0, NodeFits(changed, key_length, ' '));
        if (used < 0) continue;
        EXPECT_EQ(used, LeafBytes(changed.entries, 0, changed.entries.size(), key_length, ' '));
        EXPECT_EQ(page, Full(changed, key_length));
        ExpectDecodes(page, changed, key_length, &reused);
      }
    }
  }
}

}  // namespace
}  // namespace xbase::cdx
