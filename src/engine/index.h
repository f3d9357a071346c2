// The identifier index: every identifier that is not a reserved word, keyed
// by its first 20 characters upper-cased (keys.h), with the numbers of the
// lines it occurs on, in source order (the line store, linestore.h).
//
// A hash table holds each key in its slot (open addressing, linear probing,
// at most three quarters full), with the tail of the key's stream of line
// numbers; the report sorts the distinct keys once at the end, so nothing
// depends on the order in which keys first occur.
//
// A table is built by one thread. The run in one thread uses the run's
// table (Index()); a run in several threads gives each chunk of the source a
// table of its own and merges them in key order for the report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/keys.h"
#include "engine/linestore.h"

namespace Qrf {

// Bytes from the start of an identifier handed to IdentTable::EndIdent that
// may be read: the key is taken from them in one piece.
inline constexpr size_t IdentReadSlack = 32;

// Every character of the key reaches the top bits that pick the slot: the
// words beyond the first are multiplied apart, so the three products take
// no longer than one, and by odd constants that an instruction holds as a
// 32-bit immediate (sign-extended), which need no register of their own.
inline uint64_t HashOfKey(uint64_t k0, uint64_t k1, uint32_t k2) {
  return (k0 ^ (k1 * 0xFFFFFFFF9E3779B1ull) ^ (uint64_t{k2} * 0xFFFFFFFF85EBCA77ull)) *
         0x9E3779B97F4A7C15ull;
}

// One slot of the table, 32 bytes. The key's characters as read from memory,
// zero-padded (no identifier character is zero, so the padding marks the
// length); k0 == 0 marks an empty slot.
struct IdentSlot {
  uint64_t k0, k1;      // characters 0-15
  uint32_t k2;          // characters 16-19
  uint32_t lastLine;    // the line of the last occurrence so far
  unsigned char* tail;  // where the next difference goes; null for a reserved word
};

class IdentTable {
 public:
  // What a failed allocation does: the run-time error report at once (the
  // run in one thread), or a failure noted for the caller (a worker thread,
  // which stops and leaves the report to the main thread).
  enum class OnNoMemory { RunError, Note };

  explicit IdentTable(OnNoMemory onNoMemory = OnNoMemory::RunError);
  ~IdentTable();
  IdentTable(const IdentTable&) = delete;
  IdentTable& operator=(const IdentTable&) = delete;

  // Empties the table and gives back its memory.
  void Clear();

  // The scanner has ended the identifier `text` (`length` characters as
  // written, IdentReadSlack bytes readable from its start) on `line`: a new
  // key is looked up among the reserved words once and remembered either
  // way; unless it is one, AddRef enters the occurrence. Lines never
  // decrease from one call to the next.
  //
  // The occurrence waits in a queue of two halves while its slot is fetched
  // into the cache: each time one half is full, the occurrences of the other
  // (the older ones) are entered, in one loop outside the scanner's. Drain
  // enters what waits, and must come before the table is read.
  void EndIdent(const unsigned char* text, size_t length, uint32_t line) {
    Key* place = pendingPlace_;
    place->home = &slots_[MakeKey(*place, text, length, line) >> shift_];
    __builtin_prefetch(place->home);
    pendingPlace_ = ++place;
    if (place == halfEnd_) HalfFull();
  }
  void Drain();

  // True when an allocation failed (with OnNoMemory::Note); the table then
  // ignores every later occurrence.
  bool Failed() const { return failed_; }

  // The number of distinct keys that are not reserved words, and the
  // greatest length among them (0 to 20).
  size_t KeyCount() const { return keyCount_; }
  uint16_t MaxKeyLen() const { return maxKeyLen_; }

  // The keys that are not reserved words, in ascending key order (unsigned
  // bytes; a key that begins another is the smaller).
  std::vector<SortedKey> SortedKeys() const;

  // The same, made in the table's own slots, which a key as the report reads
  // it fills exactly: no second copy of the keys. Afterwards the table holds
  // only these (and their line numbers) until it is cleared.
  std::span<const SortedKey> TakeSortedKeys();

 private:
  // An occurrence as it waits in the queue: only what its entry needs.
  struct Key {
    uint64_t k0, k1;
    uint32_t k2;
    uint32_t caseBits;  // bit i: character i was a small letter
    uint32_t line;      // of the occurrence
    // The key's home slot; null for a place of the queue not used since the
    // table was cleared.
    IdentSlot* home = nullptr;
  };
  // Makes the occurrence's key in `key` (all but its home slot): the key's
  // hash.
  static uint64_t MakeKey(Key& key, const unsigned char* text, size_t length, uint32_t line);

  void Enter(const Key& key) {
    IdentSlot* free;
    if (IdentSlot* slot = Find(key, free)) {
      if (slot->tail) AddRef(*slot, key.line);
    } else {
      NewKey(key, free);
    }
  }

  // A key found beyond its home slot changes places with the key there,
  // which stays in its run of slots: the keys in use most stay at home. A
  // key not found would go to `free`, the free slot that ended the search.
  IdentSlot* Find(const Key& key, IdentSlot*& free) {
    IdentSlot* slot = key.home;
    if (slot->k0 == key.k0 && slot->k1 == key.k1 && slot->k2 == key.k2) return slot;
    free = slot;
    if (slot->k0 == 0) return nullptr;
    for (size_t i = (static_cast<size_t>(slot - slots_) + 1) & mask_;; i = (i + 1) & mask_) {
      IdentSlot& other = slots_[i];
      if (other.k0 == key.k0 && other.k1 == key.k1 && other.k2 == key.k2) {
        std::swap(other, *slot);
        return slot;
      }
      free = &other;
      if (other.k0 == 0) return nullptr;
    }
  }

  // One more line number for a known key: its difference to the last one
  // behind the key's other differences.
  void AddRef(IdentSlot& slot, uint32_t line) {
    const uint32_t delta = line - slot.lastLine;
    slot.lastLine = line;
    if (unsigned char* tail = lines_.Append(slot.tail, delta)) {
      slot.tail = tail;
    } else {
      NoMemory();
    }
  }

  // A half of the queue is full: the occurrences in the other half, if it
  // holds any, are entered, and the places there are free.
  [[gnu::noinline]] void HalfFull();
  // The start of the half that is not being filled.
  Key* OtherHalf() { return halfEnd_ == pending_ + PendingHalf ? halfEnd_ : pending_; }
  void NewKey(const Key& key, IdentSlot* free);
  bool Grow();
  void NoMemory();

  IdentSlot* slots_ = nullptr;
  size_t mask_ = 0;  // slot count - 1
  // The hash's top bits pick the slot: 64 - log2(slot count), and 63 for
  // the two empty slots of a table without keys.
  int shift_ = 63;
  size_t used_ = 0;  // occupied slots, reserved words included
  size_t keyCount_ = 0;
  uint16_t maxKeyLen_ = 0;
  bool failed_ = false;
  OnNoMemory onNoMemory_;
  LineStore lines_;  // the keys' line numbers
  // An occurrence waits for 64 to 127 others: its slot has come from memory
  // by then, and each entering loop runs twice as long as with halves of 32.
  static constexpr unsigned PendingHalf = 64;
  Key pending_[2 * PendingHalf];
  Key* pendingPlace_ = pending_;           // the place of the next occurrence
  Key* halfEnd_ = pending_ + PendingHalf;  // the end of its half
  bool halfWaits_ = false;                 // the other half holds occurrences
};

// The table of the run in one thread.
IdentTable& Index();

// Empties the index of the run and gives back its memory.
void ResetIndex();

// The identifier `ident` (as written in the source) ended on `line`: unless
// it is a reserved word, its occurrence is entered into the run's index at
// once. For tests and benchmarks, which enter identifiers without a scanner.
void EndIdent(std::string_view ident, uint32_t line);

// The number of distinct keys in the run's index.
size_t IndexSize();

// An entry of the index as a reader sees it.
struct IndexEntry {
  std::string Key;    // upper-cased, up to 20 characters
  std::string Ident;  // as first written
  std::vector<uint32_t> Lines;
};
// The entries of the run's index in ascending key order.
std::vector<IndexEntry> IndexEntries();

// Bytes FFh then zeros: the 16 bytes from KeepFirst + 32 - n keep the
// first n bytes of 16 and clear the rest (n from -16 to 32).
alignas(64) inline constexpr unsigned char KeepFirst[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline uint64_t IdentTable::MakeKey(Key& key, const unsigned char* text, size_t length,
                                    uint32_t line) {
  const uint32_t n = static_cast<uint32_t>(std::min(length, MaxKeyLength));
  key.line = line;
#if defined(__SSE2__)
  // The first 20 bytes; those beyond the key's length become zero. Of the
  // identifier characters only the small letters lie above 60h: those lose
  // their 20h bit, and they are the letters the case bits name.
  const unsigned char* keep = KeepFirst + 32 - n;
  const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep)));
  const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16)));
  const __m128i above = _mm_set1_epi8(0x60), bit5 = _mm_set1_epi8(0x20);
  const __m128i small0 = _mm_cmpgt_epi8(a, above);
  const __m128i small1 = _mm_cmpgt_epi8(b, above);
  const __m128i upper0 = _mm_xor_si128(a, _mm_and_si128(small0, bit5));
  const __m128i upper1 = _mm_xor_si128(b, _mm_and_si128(small1, bit5));
  static_assert(offsetof(Key, k1) == offsetof(Key, k0) + 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&key.k0), upper0);
  const auto k0 = static_cast<uint64_t>(_mm_cvtsi128_si64(upper0));
  const auto k1 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(upper0, upper0)));
  const auto k2 = static_cast<uint32_t>(_mm_cvtsi128_si32(upper1));
  key.k2 = k2;
  key.caseBits = static_cast<uint32_t>(_mm_movemask_epi8(small0)) |
                 (static_cast<uint32_t>(_mm_movemask_epi8(small1)) << 16);
  return HashOfKey(k0, k1, k2);
#else
  unsigned char bytes[24] = {};
  key.caseBits = 0;
  for (uint32_t i = 0; i < n; ++i) {
    unsigned char c = text[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 32);
      key.caseBits |= 1u << i;
    }
    bytes[i] = c;
  }
  std::memcpy(&key.k0, bytes, 8);
  std::memcpy(&key.k1, bytes + 8, 8);
  std::memcpy(&key.k2, bytes + 16, 4);
  return HashOfKey(key.k0, key.k1, key.k2);
#endif
}

}  // namespace Qrf
