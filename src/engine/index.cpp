#include "engine/index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/process.h"
#include "engine/reserved.h"
#include "engine/runstate.h"

namespace Qrf {
namespace {

constexpr size_t ChunkSize = size_t{1} << 20;
constexpr unsigned MaxClass = 8;  // blocks of 16 << class bytes: 16 to 4096
constexpr size_t BlockHeader = 8;
constexpr size_t FirstTableSize = 1024;

IdentSlot emptySlot{};  // what a table without keys probes

inline size_t BlockSize(unsigned cls) {
  return size_t{16} << cls;
}

// Every chunk begins with the size class of its blocks.
inline unsigned ClassOf(const unsigned char* inBlock) {
  return *reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(inBlock) &
                                                 ~(uintptr_t{ChunkSize} - 1));
}

inline const unsigned char* BlockOf(const unsigned char* inBlock, unsigned cls) {
  return reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(inBlock) &
                                                ~(uintptr_t{BlockSize(cls)} - 1));
}

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Every character of the key reaches the top bits that pick the slot.
inline uint64_t HashOf(uint64_t k0, uint64_t k1, uint32_t k2) {
  uint64_t h = (k0 ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 29) ^ k1) * 0x94D049BB133111EBull;
  h = (h ^ (h >> 32) ^ k2) * 0x9E3779B97F4A7C15ull;
  return h;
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

}  // namespace

IdentTable::Key IdentTable::MakeKey(const unsigned char* text, size_t length) {
  const uint32_t n = static_cast<uint32_t>(std::min(length, MaxKeyLength));
  Key key;
#if defined(__SSE2__)
  // The first 32 bytes; those beyond the key's length become zero, small
  // letters capitals.
  const __m128i index0 = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i index1 = _mm_add_epi8(index0, _mm_set1_epi8(16));
  const __m128i count = _mm_set1_epi8(static_cast<char>(n));
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
  a = _mm_and_si128(a, _mm_cmpgt_epi8(count, index0));
  b = _mm_and_si128(b, _mm_cmpgt_epi8(count, index1));
  const __m128i twentyFive = _mm_set1_epi8(25);
  const __m128i fromA0 = _mm_sub_epi8(a, _mm_set1_epi8('a'));
  const __m128i fromA1 = _mm_sub_epi8(b, _mm_set1_epi8('a'));
  const __m128i small0 = _mm_cmpeq_epi8(_mm_min_epu8(fromA0, twentyFive), fromA0);
  const __m128i small1 = _mm_cmpeq_epi8(_mm_min_epu8(fromA1, twentyFive), fromA1);
  const __m128i bit5 = _mm_set1_epi8(0x20);
  a = _mm_sub_epi8(a, _mm_and_si128(small0, bit5));
  b = _mm_sub_epi8(b, _mm_and_si128(small1, bit5));
  key.k0 = static_cast<uint64_t>(_mm_cvtsi128_si64(a));
  key.k1 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a)));
  key.k2 = static_cast<uint32_t>(_mm_cvtsi128_si32(b));
  key.caseBits = static_cast<uint32_t>(_mm_movemask_epi8(small0)) |
                 (static_cast<uint32_t>(_mm_movemask_epi8(small1)) << 16);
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
  key.k0 = Load64(bytes);
  key.k1 = Load64(bytes + 8);
  std::memcpy(&key.k2, bytes + 16, 4);
#endif
  key.hash = HashOf(key.k0, key.k1, key.k2);
  return key;
}

IdentTable::IdentTable(OnNoMemory onNoMemory) : onNoMemory_(onNoMemory) {
  slots_ = &emptySlot;
}

IdentTable::~IdentTable() {
  Clear();
}

void IdentTable::Clear() {
  if (slots_ != &emptySlot) std::free(slots_);
  slots_ = &emptySlot;
  mask_ = 0;
  shift_ = 63;
  used_ = keyCount_ = 0;
  maxKeyLen_ = 0;
  failed_ = false;
  for (unsigned char* chunk : chunks_) std::free(chunk);
  chunks_.clear();
  std::fill(std::begin(next_), std::end(next_), nullptr);
  std::fill(std::begin(limit_), std::end(limit_), nullptr);
}

void IdentTable::NoMemory() {
  if (onNoMemory_ == OnNoMemory::RunError) Console::RunError(203, "AddRef");
  failed_ = true;
}

unsigned char* IdentTable::NewBlock(unsigned cls) {
  const size_t size = BlockSize(cls);
  if (next_[cls] == limit_[cls]) {
    void* memory = std::aligned_alloc(ChunkSize, ChunkSize);
    if (!memory) {
      NoMemory();
      return nullptr;
    }
    try {
      chunks_.push_back(static_cast<unsigned char*>(memory));
    } catch (...) {
      std::free(memory);
      NoMemory();
      return nullptr;
    }
    unsigned char* chunk = static_cast<unsigned char*>(memory);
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
  auto* slots = static_cast<IdentSlot*>(std::calloc(count, sizeof(IdentSlot)));
  if (!slots) {
    NoMemory();
    return false;
  }
  const size_t mask = count - 1;
  const int shift = 64 - __builtin_ctzll(count);
  for (size_t i = 0; i < oldCount; ++i) {
    const IdentSlot& slot = slots_[i];
    if (slot.k0 == 0) continue;
    size_t j = (HashOf(slot.k0, slot.k1, slot.k2) >> shift) & mask;
    while (slots[j].k0 != 0) j = (j + 1) & mask;
    slots[j] = slot;
  }
  if (slots_ != &emptySlot) std::free(slots_);
  slots_ = slots;
  mask_ = mask;
  shift_ = shift;
  return true;
}

void IdentTable::NewKey(const Key& key, const unsigned char* text, size_t length, uint32_t line) {
  if (failed_) return;
  if ((used_ + 1) * 4 > (mask_ + 1) * 3 && !Grow()) return;
  // A key of 20 characters stands for identifiers of 20 or more, which are
  // never reserved; a shorter key is the whole identifier.
  // Only the bytes that may be read are looked at: an identifier longer than
  // that is longer than every reserved word either way.
  const bool reserved = IsReserved(
      std::string_view(reinterpret_cast<const char*>(text), std::min(length, IdentReadSlack)));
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
  const uint16_t keyLength = static_cast<uint16_t>(std::min(length, MaxKeyLength));
  if (keyLength > maxKeyLen_) maxKeyLen_ = keyLength;
  AddRef(slot, line);
}

void IdentTable::AddRef(IdentSlot& slot, uint32_t line) {
  const uint32_t delta = line - slot.lastLine;
  slot.lastLine = line;
  unsigned char* tail = slot.tail;
  const unsigned cls = ClassOf(tail - 1);
  const size_t used = (reinterpret_cast<uintptr_t>(tail - 1) & (BlockSize(cls) - 1)) + 1;
  if (BlockSize(cls) - used >= 5) {
    slot.tail = PutVarint(tail, delta);
  } else {
    AddRefSlowly(slot, delta);
  }
}

// Near the end of a block: the varint byte by byte, in a new block where
// this one is full.
void IdentTable::AddRefSlowly(IdentSlot& slot, uint32_t delta) {
  unsigned char bytes[5];
  const size_t count = static_cast<size_t>(PutVarint(bytes, delta) - bytes);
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

std::vector<const IdentSlot*> IdentTable::SortedSlots() const {
  // The keys as big-endian words compare as their bytes do; bucketed by the
  // first two characters, then sorted within each bucket.
  struct Record {
    uint64_t a, b;
    uint64_t c;  // characters 16-19, then the slot's index
  };
  std::vector<Record> records;
  records.reserve(keyCount_);
  const size_t count = slots_ == &emptySlot ? 0 : mask_ + 1;
  for (size_t i = 0; i < count; ++i) {
    const IdentSlot& slot = slots_[i];
    if (slot.k0 == 0 || !slot.tail) continue;
    records.push_back({__builtin_bswap64(slot.k0), __builtin_bswap64(slot.k1),
                       (uint64_t{__builtin_bswap32(slot.k2)} << 32) | i});
  }
  std::vector<uint32_t> starts(65537, 0);
  for (const Record& r : records) ++starts[(r.a >> 48) + 1];
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<Record> sorted(records.size());
  {
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (const Record& r : records) sorted[next[r.a >> 48]++] = r;
  }
  records.clear();
  records.shrink_to_fit();
  auto less = [](const Record& x, const Record& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    return x.c < y.c;  // the keys differ, so the index never decides
  };
  for (size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
    if (starts[bucket + 1] - starts[bucket] > 1)
      std::sort(sorted.begin() + starts[bucket], sorted.begin() + starts[bucket + 1], less);
  }
  std::vector<const IdentSlot*> result;
  result.reserve(sorted.size());
  for (const Record& r : sorted) result.push_back(&slots_[r.c & 0xFFFFFFFFu]);
  return result;
}

size_t KeyLengthOf(const IdentSlot& slot) {
  unsigned char bytes[20];
  std::memcpy(bytes, &slot.k0, 8);
  std::memcpy(bytes + 8, &slot.k1, 8);
  std::memcpy(bytes + 16, &slot.k2, 4);
  size_t n = 0;
  while (n < MaxKeyLength && bytes[n]) ++n;
  return n;
}

std::string KeyTextOf(const IdentSlot& slot) {
  char text[24];
  std::memcpy(text, &slot.k0, 8);
  std::memcpy(text + 8, &slot.k1, 8);
  std::memcpy(text + 16, &slot.k2, 4);
  return std::string(text, KeyLengthOf(slot));
}

void IdentTextOf(const IdentSlot& slot, char out[MaxKeyLength]) {
  std::memcpy(out, &slot.k0, 8);
  std::memcpy(out + 8, &slot.k1, 8);
  std::memcpy(out + 16, &slot.k2, 4);
  // The first block's header holds which letters were small.
  const unsigned char* block = slot.tail - 1;
  uint64_t header;
  for (;;) {
    block = BlockOf(block, ClassOf(block));
    std::memcpy(&header, block, sizeof header);
    if (header & 1) break;
    block = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(header));
  }
  const uint32_t smallLetters = static_cast<uint32_t>(header >> 1);
  for (size_t i = 0; i < MaxKeyLength; ++i)
    if (smallLetters & (1u << i)) out[i] = static_cast<char>(out[i] | 0x20);
}

void LineReader::Start(const IdentSlot& slot) {
  blocks_.clear();
  tail_ = slot.tail;
  line_ = 0;
  pos_ = end_ = nullptr;
  if (!tail_) return;
  const unsigned char* block = tail_ - 1;
  for (;;) {
    block = BlockOf(block, ClassOf(block));
    blocks_.push_back(block);
    uint64_t header;
    std::memcpy(&header, block, sizeof header);
    if (header & 1) break;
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

size_t LineReader::Count(const IdentSlot& slot) {
  if (!slot.tail) return 0;
  // Every varint ends with a byte below 80h.
  size_t count = 0;
  const unsigned char* end = slot.tail;
  const unsigned char* block = slot.tail - 1;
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
  MaxIdentLen = 0;
}

void EndIdent(std::string_view ident) {
  unsigned char padded[IdentReadSlack] = {};
  std::memcpy(padded, ident.data(), std::min(ident.size(), sizeof padded));
  Index().EndIdent(padded, ident.size(), LineNo);
  MaxIdentLen = Index().MaxKeyLen();
}

size_t IndexSize() {
  return Index().KeyCount();
}

std::vector<IndexEntry> IndexEntries() {
  std::vector<IndexEntry> entries;
  LineReader reader;
  for (const IdentSlot* slot : Index().SortedSlots()) {
    IndexEntry entry;
    entry.Key = KeyTextOf(*slot);
    char ident[MaxKeyLength];
    IdentTextOf(*slot, ident);
    entry.Ident.assign(ident, entry.Key.size());
    reader.Start(*slot);
    for (uint32_t line; reader.Next(line);) entry.Lines.push_back(line);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace Qrf
