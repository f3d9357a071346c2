// The identifier index: every identifier that is not a reserved word, keyed
// by its first 20 characters upper-cased, with the numbers of the lines it
// occurs on, in source order.
//
// A hash table holds each key in its slot (open addressing, linear probing,
// at most three quarters full); the report sorts the distinct keys once at
// the end, so nothing depends on the order in which keys first occur. The
// line numbers of a key are a stream of base-128 varints, each the
// difference to the line before (0 for another occurrence on the same
// line), kept in blocks of that key that double in size up to 4 KiB; the
// first block also holds the form in which the key was first written (which
// of its letters were small).
//
// A table is built by one thread. The run in one thread uses the run's
// table (Index()); a run in several threads gives each chunk of the source a
// table of its own and merges them in key order for the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Qrf {

inline constexpr size_t MaxKeyLength = 20;

// Bytes from the start of an identifier handed to IdentTable::EndIdent that
// may be read: the key is taken from them in one piece.
inline constexpr size_t IdentReadSlack = 32;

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
  void EndIdent(const unsigned char* text, size_t length, uint32_t line) {
    const Key key = MakeKey(text, length);
    IdentSlot* slot = Find(key);
    if (slot) {
      if (slot->tail) AddRef(*slot, line);
    } else {
      NewKey(key, text, length, line);
    }
  }

  // True when an allocation failed (with OnNoMemory::Note); the table then
  // ignores every later occurrence.
  bool Failed() const { return failed_; }

  // The number of distinct keys that are not reserved words, and the
  // greatest length among them (0 to 20).
  size_t KeyCount() const { return keyCount_; }
  uint16_t MaxKeyLen() const { return maxKeyLen_; }

  // The slots of the keys that are not reserved words, in ascending key order
  // (unsigned bytes; a key that begins another is the smaller).
  std::vector<const IdentSlot*> SortedSlots() const;

 private:
  struct Key {
    uint64_t k0, k1;
    uint32_t k2;
    uint32_t caseBits;  // bit i: character i was a small letter
    uint64_t hash;
  };
  static Key MakeKey(const unsigned char* text, size_t length);

  IdentSlot* Find(const Key& key) const {
    for (size_t i = (key.hash >> shift_) & mask_;; i = (i + 1) & mask_) {
      IdentSlot& slot = slots_[i];
      if (slot.k0 == key.k0 && slot.k1 == key.k1 && slot.k2 == key.k2) return &slot;
      if (slot.k0 == 0) return nullptr;
    }
  }

  // One more line number for a known key.
  void AddRef(IdentSlot& slot, uint32_t line);

  void NewKey(const Key& key, const unsigned char* text, size_t length, uint32_t line);
  bool Grow();
  void AddRefSlowly(IdentSlot& slot, uint32_t delta);
  unsigned char* NewBlock(unsigned cls);
  void NoMemory();

  IdentSlot* slots_ = nullptr;
  size_t mask_ = 0;   // slot count - 1
  int shift_ = 63;    // the hash's top bits pick the slot: 64 - log2(slot count)
  size_t used_ = 0;   // occupied slots, reserved words included
  size_t keyCount_ = 0;
  uint16_t maxKeyLen_ = 0;
  bool failed_ = false;
  OnNoMemory onNoMemory_;
  // Blocks come from chunks of 1 MiB that each hold blocks of one size class.
  std::vector<unsigned char*> chunks_;
  unsigned char* next_[9] = {};   // the next free block of each class
  unsigned char* limit_[9] = {};  // the end of that class's current chunk
};

// A key of a slot: its text, its length, and the first 20 characters of the
// identifier as first written (`out` gets the key's length of characters).
std::string KeyTextOf(const IdentSlot& slot);
size_t KeyLengthOf(const IdentSlot& slot);
void IdentTextOf(const IdentSlot& slot, char out[MaxKeyLength]);

// The line numbers of one key, in order. One reader serves many keys.
class LineReader {
 public:
  // Starts on the key of `slot`.
  void Start(const IdentSlot& slot);
  // The next line number; false when there is none.
  bool Next(uint32_t& line) {
    if (pos_ == end_ && !NextBlock()) return false;
    unsigned char byte = *pos_++;
    if (byte < 0x80) {
      line_ += byte;
      line = line_;
      return true;
    }
    return NextSlowly(byte, line);
  }
  // The number of line numbers of the key of `slot` (counted, not decoded).
  static size_t Count(const IdentSlot& slot);

 private:
  bool NextBlock();
  bool NextSlowly(unsigned char first, uint32_t& line);
  std::vector<const unsigned char*> blocks_;  // still to read, the next last
  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  const unsigned char* tail_ = nullptr;
  uint32_t line_ = 0;
};

// The table of the run in one thread.
IdentTable& Index();

// The greatest key length of the run (0 to 20), set when the listing ends.
inline uint16_t MaxIdentLen = 0;

// Empties the index of the run and gives back its memory.
void ResetIndex();

// The scanner has ended the identifier `ident` (as written in the source)
// on line LineNo: unless it is a reserved word, its occurrence is entered
// into the run's index.
void EndIdent(std::string_view ident);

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

}  // namespace Qrf
