// The identifier index: every identifier that is not a reserved word, keyed
// by its first 20 characters upper-cased, with the list of its occurrences in
// source order. A binary search tree whose in-order walk is alphabetical; it
// is kept balanced (AVL), so identifiers met in ascending order cost what
// random ones cost, and neither insertion nor the walk recurses. A hash table
// beside the tree finds the node of a known key without a walk. Nodes and
// references come from chunked pools; nothing is freed before the next reset.
#pragma once

#include <cstdint>
#include <string_view>

namespace Qrf {

inline constexpr size_t MaxKeyLength = 20;

struct RefEntry {
  uint32_t Line;   // LineNo when the identifier was ended
  uint32_t Page;   // PageNo at that moment; kept, not printed
  RefEntry* Next;  // the next occurrence of the key, or null
};

// The fields that every occurrence touches (the key, the tail of the
// reference chain, the links of the tree walk) share the node's first cache
// line.
struct alignas(64) IdentNode {
  // Key and Ident hold KeyLength characters, zero-padded to the array's end,
  // so keys compare and hash as whole words.
  char Key[24];       // the first 20 characters, upper-cased: the sort key
  RefEntry* LastRef;  // the last occurrence so far
  IdentNode* Lower;   // keys smaller than Key
  IdentNode* Higher;  // keys greater than Key
  uint8_t KeyLength;
  int8_t Balance;  // height of Higher minus height of Lower: -1, 0 or 1
  bool Reserved;   // a reserved word, known to the hash table only
  // References are stored in blocks of their own node, so the chain of one
  // identifier lies together in memory: the room behind LastRef, and the
  // size of the next block, which doubles up to a limit.
  uint16_t RefsLeft;
  uint16_t NextBlock;
  char Ident[24];      // the first 20 characters as first written
  RefEntry* FirstRef;  // the first occurrence

  std::string_view KeyText() const { return {Key, KeyLength}; }
  std::string_view IdentText() const { return {Ident, KeyLength}; }
};

// The root of the tree, and the greatest key length entered (0 to 20).
inline IdentNode* IndexRoot = nullptr;
inline uint16_t MaxIdentLen = 0;

// Empties the index and gives back its memory.
void ResetIndex();

// The scanner has ended the identifier `ident` (as written in the source)
// on line LineNo of page PageNo: unless it is a reserved word, its
// occurrence is entered.
void EndIdent(std::string_view ident);

// EndIdent for text that may be read 24 bytes from its start (the scanner's
// read buffer and CurIdent leave that room): the key is taken a word at a time.
void EndIdentPadded(std::string_view ident);

// Enters one occurrence of `ident` (not a reserved word) into the tree at
// `link`, the index's root: a new node for a new key, else a reference
// appended behind the key's last one. Running out of memory ends the run
// with run-time error 203.
void AddRef(IdentNode*& link, std::string_view ident);

// The number of distinct keys in the tree.
size_t IndexSize();

}  // namespace Qrf
