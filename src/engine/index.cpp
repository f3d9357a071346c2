#include "engine/index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/pages.h"
#include "engine/reserved.h"
#include "pc/fault.h"

namespace Qrf {
namespace {

constexpr size_t FirstTableSize = 1024;

// The characters of a key, from its words as read from memory: those before
// the first zero byte.
uint32_t LengthOfKey(uint64_t k0, uint64_t k1, uint32_t k2) {
  const auto bytes = [](uint64_t word) {
    return static_cast<uint32_t>(71 - __builtin_clzll(word)) / 8;
  };
  return k2 ? 16 + bytes(k2) : k1 ? 8 + bytes(k1) : bytes(k0);
}

// What a table without keys probes: the hash's top bit picks one.
IdentSlot emptySlots[2]{};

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
  slots_ = emptySlots;
}

IdentTable::~IdentTable() {
  Clear();
}

void IdentTable::Clear() {
  if (slots_ != emptySlots) FreeSlots(slots_, (mask_ + 1) * sizeof(IdentSlot));
  slots_ = emptySlots;
  mask_ = 0;
  shift_ = 63;
  used_ = keyCount_ = 0;
  maxKeyLen_ = 0;
  failed_ = false;
  for (Key& key : pending_) key.home = nullptr;
  pendingPlace_ = pending_;
  halfEnd_ = pending_ + PendingHalf;
  halfWaits_ = false;
  lines_.Clear();
}

void IdentTable::NoMemory() {
  if (onNoMemory_ == OnNoMemory::RunError) Pc::RunError(203, "AddRef");
  failed_ = true;
}

bool IdentTable::Grow() {
  const size_t oldCount = slots_ == emptySlots ? 0 : mask_ + 1;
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
  if (slots_ != emptySlots) FreeSlots(slots_, oldCount * sizeof(IdentSlot));
  slots_ = slots;
  mask_ = mask;
  shift_ = shift;
  // The occurrences that wait have their home slots in the new table (and
  // those entered already, whose places are free, as well).
  for (Key& key : pending_) {
    if (key.home) key.home = &slots_[HashOfKey(key.k0, key.k1, key.k2) >> shift_];
  }
  return true;
}

void IdentTable::HalfFull() {
  Key* other = OtherHalf();
  if (halfWaits_) {
    for (unsigned n = 0; n < PendingHalf; ++n) Enter(other[n]);
  }
  halfWaits_ = true;
  pendingPlace_ = other;
  halfEnd_ = other + PendingHalf;
}

// The older half first, if it holds occurrences, then the places filled of
// the other.
void IdentTable::Drain() {
  if (halfWaits_) {
    Key* other = OtherHalf();
    for (unsigned n = 0; n < PendingHalf; ++n) Enter(other[n]);
  }
  for (Key* key = halfEnd_ - PendingHalf; key != pendingPlace_; ++key) Enter(*key);
  halfWaits_ = false;
  pendingPlace_ = pending_;
  halfEnd_ = pending_ + PendingHalf;
}

void IdentTable::NewKey(const Key& key, IdentSlot* free) {
  if (failed_) return;
  if ((used_ + 1) * 4 > (mask_ + 1) * 3) {
    if (!Grow()) return;
    size_t i = HashOfKey(key.k0, key.k1, key.k2) >> shift_;
    while (slots_[i].k0 != 0) i = (i + 1) & mask_;
    free = &slots_[i];
  }
  // A key with characters in its third word (17 or more) is never a
  // reserved word; a shorter key is the whole identifier, upper-cased.
  const bool reserved = key.k2 == 0 && IsReservedKey(key.k0, key.k1);
  IdentSlot& slot = *free;
  ++used_;
  slot.k0 = key.k0;
  slot.k1 = key.k1;
  slot.k2 = key.k2;
  slot.lastLine = 0;
  slot.tail = nullptr;
  if (reserved) return;
  unsigned char* tail = lines_.NewStream(key.caseBits);
  if (!tail) {
    // The slot stays, as if a reserved word: nothing more is entered.
    NoMemory();
    return;
  }
  slot.tail = tail;
  ++keyCount_;
  const uint16_t keyLength = static_cast<uint16_t>(LengthOfKey(key.k0, key.k1, key.k2));
  if (keyLength > maxKeyLen_) maxKeyLen_ = keyLength;
  AddRef(slot, key.line);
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
  const size_t count = slots_ == emptySlots ? 0 : mask_ + 1;
  for (size_t i = 0; i < count; ++i) {
    const IdentSlot& slot = slots_[i];
    if (slot.k0 == 0 || !slot.tail) continue;
    keys.push_back(SortedKeyOf(slot));
  }
  SortKeys(keys);
  return keys;
}

std::span<const SortedKey> IdentTable::TakeSortedKeys() {
  static_assert(sizeof(SortedKey) == sizeof(IdentSlot) && alignof(SortedKey) <= alignof(IdentSlot));
  if (slots_ == emptySlots) return {};
  // Each key moves to a place at or before its slot, so no slot is
  // overwritten before it is read.
  auto* keys = reinterpret_cast<SortedKey*>(slots_);
  size_t n = 0;
  for (size_t i = 0; i <= mask_; ++i) {
    const IdentSlot slot = slots_[i];
    if (slot.k0 == 0 || !slot.tail) continue;
    keys[n++] = SortedKeyOf(slot);
  }
  SortKeys({keys, n});
  used_ = 0;
  return {keys, n};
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
