#include "engine/index.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "console/pages.h"
#include "engine/reserved.h"
#include "pc/fault.h"

namespace Qrf {
namespace {

constexpr unsigned MaxClass = 8;  // blocks of 16 << class bytes: 16 to 4096
constexpr size_t FirstTableSize = 1024;

IdentSlot emptySlot{};  // what a table without keys probes

inline const unsigned char* BlockOf(const unsigned char* inBlock, unsigned cls) {
  return reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(inBlock) &
                                                ~(uintptr_t{BlockSize(cls)} - 1));
}

// Base-128, low groups first: the high bit of a byte says that more follow.
inline unsigned char* PutVarint(unsigned char* p, uint32_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<unsigned char>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<unsigned char>(value);
  return p;
}

// Tables of at least 2 MiB are mapped on their own, aligned to 2 MiB and
// marked for huge pages: the probes of a large table, scattered over it,
// then miss the address cache far less often. Smaller ones come from malloc.
constexpr size_t HugePage = size_t{2} << 20;

void* AllocateSlots(size_t bytes) {
  if (bytes < HugePage) return std::malloc(bytes);
  unsigned char* slots = Console::MapPages(bytes, HugePage);
  if (slots) Console::AskForHugePages(slots, bytes);
  return slots;
}

void FreeSlots(void* slots, size_t bytes) {
  if (bytes < HugePage) {
    std::free(slots);
  } else {
    Console::UnmapPages(slots, bytes);
  }
}

}  // namespace

IdentTable::IdentTable(OnNoMemory onNoMemory) : onNoMemory_(onNoMemory) {
  slots_ = &emptySlot;
}

IdentTable::~IdentTable() {
  Clear();
}

void IdentTable::Clear() {
  if (slots_ != &emptySlot) FreeSlots(slots_, (mask_ + 1) * sizeof(IdentSlot));
  slots_ = &emptySlot;
  mask_ = 0;
  shift_ = 63;
  used_ = keyCount_ = 0;
  maxKeyLen_ = 0;
  failed_ = false;
  for (Key& key : pending_) key.length = 0;
  for (const auto& [slab, bytes] : slabs_) Console::UnmapPages(slab, bytes);
  slabs_.clear();
  slabNext_ = slabEnd_ = nullptr;
  std::fill(std::begin(next_), std::end(next_), nullptr);
  std::fill(std::begin(limit_), std::end(limit_), nullptr);
}

void IdentTable::NoMemory() {
  if (onNoMemory_ == OnNoMemory::RunError) Pc::RunError(203, "AddRef");
  failed_ = true;
}

// Chunks come from slabs of SlabChunks, each one mapping of the process's
// memory (in a run in threads every mapping and unmapping holds up the
// other threads' page faults for a moment); where a slab finds no room, a
// chunk alone.
constexpr size_t SlabChunks = 16;

unsigned char* IdentTable::NewChunk() {
  if (slabNext_ == slabEnd_) {
    size_t bytes = SlabChunks * ChunkSize;
    unsigned char* slab = Console::MapPages(bytes, ChunkSize);
    if (!slab) {
      bytes = ChunkSize;
      slab = Console::MapPages(bytes, ChunkSize);
    }
    if (!slab) return nullptr;
    try {
      slabs_.push_back({slab, bytes});
    } catch (...) {
      Console::UnmapPages(slab, bytes);
      return nullptr;
    }
    slabNext_ = slab;
    slabEnd_ = slab + bytes;
  }
  unsigned char* chunk = slabNext_;
  slabNext_ += ChunkSize;
  return chunk;
}

unsigned char* IdentTable::NewBlock(unsigned cls) {
  const size_t size = BlockSize(cls);
  if (next_[cls] == limit_[cls]) {
    unsigned char* chunk = NewChunk();
    if (!chunk) {
      NoMemory();
      return nullptr;
    }
    chunk[0] = static_cast<unsigned char>(cls);
    next_[cls] = chunk + std::max<size_t>(size, 16);  // behind the chunk's class byte
    limit_[cls] = chunk + ChunkSize;
  }
  unsigned char* block = next_[cls];
  next_[cls] += size;
  return block;
}

bool IdentTable::Grow() {
  const size_t oldCount = slots_ == &emptySlot ? 0 : mask_ + 1;
  const size_t count = oldCount ? oldCount * 2 : FirstTableSize;
  auto* slots = static_cast<IdentSlot*>(AllocateSlots(count * sizeof(IdentSlot)));
  if (!slots) {
    NoMemory();
    return false;
  }
  // Written before it is read: a fresh page read first is the zero page,
  // and writing it then costs every processor of the process a flush of
  // its address cache. (The barrier keeps the compiler from making the
  // allocation and the zeroing one calloc, which would not write.)
  asm volatile("" : : "r"(slots) : "memory");
  std::memset(static_cast<void*>(slots), 0, count * sizeof(IdentSlot));
  const size_t mask = count - 1;
  const int shift = 64 - __builtin_ctzll(count);
  for (size_t i = 0; i < oldCount; ++i) {
    const IdentSlot& slot = slots_[i];
    if (slot.k0 == 0) continue;
    size_t j = (HashOfKey(slot.k0, slot.k1, slot.k2) >> shift) & mask;
    while (slots[j].k0 != 0) j = (j + 1) & mask;
    slots[j] = slot;
  }
  if (slots_ != &emptySlot) FreeSlots(slots_, oldCount * sizeof(IdentSlot));
  slots_ = slots;
  mask_ = mask;
  shift_ = shift;
  return true;
}

void IdentTable::NewKey(const Key& key) {
  if (failed_) return;
  if ((used_ + 1) * 4 > (mask_ + 1) * 3 && !Grow()) return;
  // A key of 20 characters stands for identifiers of 20 or more, which are
  // never reserved; a shorter key is the whole identifier, upper-cased.
  const bool reserved = key.length <= ReservedWordCapacity && IsReservedKey(key.k0, key.k1);
  size_t i = (key.hash >> shift_) & mask_;
  while (slots_[i].k0 != 0) i = (i + 1) & mask_;
  IdentSlot& slot = slots_[i];
  ++used_;
  slot.k0 = key.k0;
  slot.k1 = key.k1;
  slot.k2 = key.k2;
  slot.lastLine = 0;
  slot.tail = nullptr;
  if (reserved) return;
  unsigned char* block = NewBlock(0);
  if (!block) {
    // The slot stays, as if a reserved word: nothing more is entered.
    return;
  }
  // The first block's header: the letters that were small, and bit 0 set
  // (a link to an earlier block, which every later block has, is even).
  const uint64_t header = (uint64_t{key.caseBits} << 1) | 1;
  std::memcpy(block, &header, sizeof header);
  slot.tail = block + BlockHeader;
  ++keyCount_;
  const uint16_t keyLength = static_cast<uint16_t>(std::min<uint32_t>(key.length, MaxKeyLength));
  if (keyLength > maxKeyLen_) maxKeyLen_ = keyLength;
  AddRef(slot, key.line);
}

// Near the end of a block: the varint byte by byte, in a new block where
// this one is full.
void IdentTable::AddRefSlowly(IdentSlot& slot, uint32_t delta) {
  unsigned char bytes[5];
  const size_t count = static_cast<size_t>(PutVarint(bytes, delta) - bytes);
  {
    unsigned char* tail = slot.tail;
    const unsigned cls = ClassOf(tail - 1);
    if (BlockOf(tail - 1, cls) + BlockSize(cls) - tail >= static_cast<ptrdiff_t>(count)) {
      std::memcpy(tail, bytes, count);
      slot.tail = tail + count;
      return;
    }
  }
  for (size_t k = 0; k < count; ++k) {
    unsigned char* tail = slot.tail;
    const unsigned cls = ClassOf(tail - 1);
    const unsigned char* block = BlockOf(tail - 1, cls);
    if (tail == block + BlockSize(cls)) {
      if (failed_) return;
      unsigned char* next = NewBlock(std::min(cls + 1, MaxClass));
      if (!next) return;
      const uint64_t link = reinterpret_cast<uintptr_t>(block);
      std::memcpy(next, &link, sizeof link);
      tail = next + BlockHeader;
    }
    *tail++ = bytes[k];
    slot.tail = tail;
  }
}

namespace {

// The characters in a big-endian word: those before its first zero byte.
inline uint32_t CharactersIn(uint64_t word, uint32_t size) {
  return word == 0 ? 0 : size - static_cast<uint32_t>(__builtin_ctzll(word)) / 8;
}

SortedKey SortedKeyOf(const IdentSlot& slot) {
  SortedKey key;
  key.hi = __builtin_bswap64(slot.k0);
  key.mid = __builtin_bswap64(slot.k1);
  key.low = __builtin_bswap32(slot.k2);
  key.length = key.low   ? 16 + CharactersIn(key.low, 4)
               : key.mid ? 8 + CharactersIn(key.mid, 8)
                         : CharactersIn(key.hi, 8);
  key.lines = slot.tail;
  return key;
}

}  // namespace

std::vector<SortedKey> IdentTable::SortedKeys() const {
  std::vector<SortedKey> keys;
  keys.reserve(keyCount_);
  const size_t count = slots_ == &emptySlot ? 0 : mask_ + 1;
  for (size_t i = 0; i < count; ++i) {
    const IdentSlot& slot = slots_[i];
    if (slot.k0 == 0 || !slot.tail) continue;
    keys.push_back(SortedKeyOf(slot));
  }
  SortKeys(keys);
  return keys;
}

namespace {

// Sorts keys where they stand: by their first two characters into buckets,
// each key swapped straight into its bucket's next free place, then each
// bucket by the whole key. Identifiers mostly begin with a letter or the
// underscore and one of 37 characters, so the buckets are small.
void SortInPlace(SortedKey* keys, size_t n) {
  if (n < 256) {
    std::sort(keys, keys + n);
    return;
  }
  std::vector<uint32_t> next(65536 + 1, 0), end(65536);
  for (size_t i = 0; i < n; ++i) ++next[(keys[i].hi >> 48) + 1];
  for (size_t b = 1; b <= 65536; ++b) next[b] += next[b - 1];
  for (size_t b = 0; b < 65536; ++b) end[b] = next[b + 1];
  for (size_t b = 0; b < 65536; ++b) {
    while (next[b] < end[b]) {
      SortedKey& key = keys[next[b]];
      const size_t home = key.hi >> 48;
      if (home == b) {
        ++next[b];
      } else {
        std::swap(key, keys[next[home]++]);
      }
    }
  }
  size_t start = 0;
  for (size_t b = 0; b < 65536; ++b) {
    if (end[b] - start > 1) std::sort(keys + start, keys + end[b]);
    start = end[b];
  }
}

}  // namespace

std::span<const SortedKey> IdentTable::TakeSortedKeys() {
  static_assert(sizeof(SortedKey) == sizeof(IdentSlot) && alignof(SortedKey) <= alignof(IdentSlot));
  if (slots_ == &emptySlot) return {};
  // Each key moves to a place at or before its slot, so no slot is
  // overwritten before it is read.
  auto* keys = reinterpret_cast<SortedKey*>(slots_);
  size_t n = 0;
  for (size_t i = 0; i <= mask_; ++i) {
    const IdentSlot slot = slots_[i];
    if (slot.k0 == 0 || !slot.tail) continue;
    keys[n++] = SortedKeyOf(slot);
  }
  SortInPlace(keys, n);
  used_ = 0;
  return {keys, n};
}

void SortKeys(std::vector<SortedKey>& keys) {
  SortInPlace(keys.data(), keys.size());
}

void SortedKey::Text(char out[MaxKeyLength]) const {
  const uint64_t a = __builtin_bswap64(hi), b = __builtin_bswap64(mid);
  const uint32_t c = __builtin_bswap32(low);
  std::memcpy(out, &a, 8);
  std::memcpy(out + 8, &b, 8);
  std::memcpy(out + 16, &c, 4);
}

namespace {

// For each eight bits of a key's small letters, the 20h bits of their
// characters, eight bytes at a time.
constexpr std::array<uint64_t, 256> MakeSmallLetterBits() {
  std::array<uint64_t, 256> bits{};
  for (size_t b = 0; b < 256; ++b)
    for (size_t i = 0; i < 8; ++i)
      if (b & (size_t{1} << i)) bits[b] |= uint64_t{0x20} << (8 * i);
  return bits;
}
constexpr std::array<uint64_t, 256> SmallLetterBits = MakeSmallLetterBits();

}  // namespace

void SortedKey::Ident(uint32_t smallLetters, char out[MaxKeyLength]) const {
  const uint64_t a = __builtin_bswap64(hi) | SmallLetterBits[smallLetters & 0xFF];
  const uint64_t b = __builtin_bswap64(mid) | SmallLetterBits[(smallLetters >> 8) & 0xFF];
  const auto c =
      static_cast<uint32_t>(__builtin_bswap32(low) | SmallLetterBits[(smallLetters >> 16) & 0x0F]);
  std::memcpy(out, &a, 8);
  std::memcpy(out + 8, &b, 8);
  std::memcpy(out + 16, &c, 4);
}

void PrefetchLines(const unsigned char* lines) {
  __builtin_prefetch(lines - 1);
}

void PrefetchEarlierLines(const unsigned char* lines) {
  const unsigned char* block = BlockOf(lines - 1, ClassOf(lines - 1));
  uint64_t header;
  std::memcpy(&header, block, sizeof header);
  if (!(header & 1)) __builtin_prefetch(reinterpret_cast<const void*>(header));
}

void LineReader::Start(const unsigned char* lines) {
  blocks_.clear();
  tail_ = lines;
  line_ = 0;
  pos_ = end_ = nullptr;
  if (!tail_) return;
  const unsigned char* block = tail_ - 1;
  for (;;) {
    block = BlockOf(block, ClassOf(block));
    blocks_.push_back(block);
    uint64_t header;
    std::memcpy(&header, block, sizeof header);
    if (header & 1) {
      smallLetters_ = static_cast<uint32_t>(header >> 1);
      break;
    }
    block = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(header));
  }
}

bool LineReader::NextBlock() {
  if (blocks_.empty()) return false;
  const unsigned char* block = blocks_.back();
  blocks_.pop_back();
  pos_ = block + BlockHeader;
  end_ = blocks_.empty() ? tail_ : block + BlockSize(ClassOf(block));
  return pos_ != end_ || NextBlock();
}

bool LineReader::NextSlowly(unsigned char first, uint32_t& line) {
  uint32_t delta = first & 0x7F;
  int shift = 7;
  for (;;) {
    if (pos_ == end_ && !NextBlock()) return false;
    const unsigned char byte = *pos_++;
    delta |= static_cast<uint32_t>(byte & 0x7F) << shift;
    shift += 7;
    if (byte < 0x80) break;
  }
  line_ += delta;
  line = line_;
  return true;
}

size_t LineReader::Count(const unsigned char* lines) {
  if (!lines) return 0;
  // Every varint ends with a byte below 80h.
  size_t count = 0;
  const unsigned char* end = lines;
  const unsigned char* block = lines - 1;
  for (;;) {
    block = BlockOf(block, ClassOf(block));
    for (const unsigned char* p = block + BlockHeader; p < end; ++p) count += *p < 0x80;
    uint64_t header;
    std::memcpy(&header, block, sizeof header);
    if (header & 1) break;
    block = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(header));
    end = block + BlockSize(ClassOf(block));
  }
  return count;
}

IdentTable& Index() {
  static IdentTable table;
  return table;
}

void ResetIndex() {
  Index().Clear();
}

void EndIdent(std::string_view ident, uint32_t line) {
  unsigned char padded[IdentReadSlack] = {};
  std::memcpy(padded, ident.data(), std::min(ident.size(), sizeof padded));
  Index().EndIdent(padded, ident.size(), line);
  Index().Drain();
}

size_t IndexSize() {
  return Index().KeyCount();
}

std::vector<IndexEntry> IndexEntries() {
  std::vector<IndexEntry> entries;
  LineReader reader;
  for (const SortedKey& key : Index().SortedKeys()) {
    IndexEntry entry;
    char text[MaxKeyLength];
    key.Text(text);
    entry.Key.assign(text, key.length);
    reader.Start(key.lines);
    key.Ident(reader.SmallLetters(), text);
    entry.Ident.assign(text, key.length);
    for (uint32_t line; reader.Next(line);) entry.Lines.push_back(line);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace Qrf
