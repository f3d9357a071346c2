#include "engine/linestore.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/pages.h"

namespace Qrf {
namespace {

constexpr unsigned MaxClass = 8;  // blocks of 16 << class bytes: 16 to 4096

// Arenas come from slabs of SlabArenas, each one mapping; where a slab finds
// no room, an arena alone.
constexpr size_t SlabArenas = 16;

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

}  // namespace

LineStore::~LineStore() {
  Clear();
}

void LineStore::Clear() {
  for (const auto& [slab, bytes] : slabs_) Console::UnmapPages(slab, bytes);
  slabs_.clear();
  slabNext_ = slabEnd_ = nullptr;
  std::fill(std::begin(next_), std::end(next_), nullptr);
  std::fill(std::begin(limit_), std::end(limit_), nullptr);
}

unsigned char* LineStore::NewArena() {
  if (slabNext_ == slabEnd_) {
    size_t bytes = SlabArenas * ArenaSize;
    unsigned char* slab = Console::MapPages(bytes, ArenaSize);
    if (!slab) {
      bytes = ArenaSize;
      slab = Console::MapPages(bytes, ArenaSize);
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
  unsigned char* arena = slabNext_;
  slabNext_ += ArenaSize;
  return arena;
}

unsigned char* LineStore::NewBlock(unsigned cls) {
  const size_t size = BlockSize(cls);
  if (next_[cls] == limit_[cls]) {
    unsigned char* arena = NewArena();
    if (!arena) return nullptr;
    arena[0] = static_cast<unsigned char>(cls);
    next_[cls] = arena + std::max<size_t>(size, 16);  // behind the arena's class byte
    limit_[cls] = arena + ArenaSize;
  }
  unsigned char* block = next_[cls];
  next_[cls] += size;
  return block;
}

unsigned char* LineStore::NewStream(uint32_t smallLetters) {
  unsigned char* block = NewBlock(0);
  if (!block) return nullptr;
  // The first block's header: the letters that were small, and bit 0 set
  // (a link to an earlier block, which every later block has, is even).
  const uint64_t header = (uint64_t{smallLetters} << 1) | 1;
  std::memcpy(block, &header, sizeof header);
  return block + BlockHeader;
}

// At the end of a 16-byte piece, or a difference of more than one byte: the
// varint in one store of eight bytes where the block has room for them (the
// bytes beyond the tail are written again later).
unsigned char* LineStore::AppendSlowly(unsigned char* tail, uint32_t delta) {
  const unsigned cls = ClassOf(tail - 1);
  const unsigned char* end = BlockOf(tail - 1, cls) + BlockSize(cls);
  if (end - tail < 8) return AppendAcross(tail, delta);
  unsigned char bytes[8] = {};
  const size_t count = static_cast<size_t>(PutVarint(bytes, delta) - bytes);
  std::memcpy(tail, bytes, sizeof bytes);
  return tail + count;
}

// Near the end of a block: the varint byte by byte, in a new block where
// this one is full (the reader takes a block's bytes to its end, and a
// number may run on from one block into the next).
unsigned char* LineStore::AppendAcross(unsigned char* tail, uint32_t delta) {
  unsigned char bytes[5];
  const size_t count = static_cast<size_t>(PutVarint(bytes, delta) - bytes);
  for (size_t k = 0; k < count; ++k) {
    const unsigned cls = ClassOf(tail - 1);
    const unsigned char* block = BlockOf(tail - 1, cls);
    if (tail == block + BlockSize(cls)) {
      unsigned char* next = NewBlock(std::min(cls + 1, MaxClass));
      if (!next) return nullptr;
      const uint64_t link = reinterpret_cast<uintptr_t>(block);
      std::memcpy(next, &link, sizeof link);
      tail = next + BlockHeader;
    }
    *tail++ = bytes[k];
  }
  return tail;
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

namespace {

#if defined(__SSE2__)
// Sixteen ones between sixteen zeros on either side: loaded from an offset,
// the bytes of a piece from a place on, or before one.
alignas(16) constexpr unsigned char OnesBetweenZeros[48] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
#endif

// The bytes below 80h in [from, to), both inside one block: each varint
// ends with one. With SSE2, sixteen bytes at a time from the aligned piece
// that holds `from` (a block is aligned to 16 and a whole number of such
// pieces, so no read leaves it), each byte below 80h a one, the bytes
// outside the span masked off, the ones summed.
size_t LastBytesIn(const unsigned char* from, const unsigned char* to) {
#if defined(__SSE2__)
  const auto start = reinterpret_cast<uintptr_t>(from);
  const auto stop = reinterpret_cast<uintptr_t>(to);
  const auto piecesOf = [](size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(OnesBetweenZeros + offset));
  };
  const __m128i none = _mm_set1_epi8(-1), zero = _mm_setzero_si128();
  __m128i sums = zero;
  __m128i keep = piecesOf(16 - (start & 15));  // the bytes from `from` on
  for (uintptr_t piece = start & ~uintptr_t{15}; piece < stop; piece += 16) {
    if (stop - piece < 16) keep = _mm_and_si128(keep, piecesOf(32 - (stop - piece)));
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(piece));
    const __m128i last = _mm_and_si128(_mm_cmpgt_epi8(bytes, none), keep);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(last, zero));
    keep = piecesOf(16);
  }
  return static_cast<size_t>(_mm_cvtsi128_si64(sums) +
                             _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#else
  size_t count = 0;
  for (const unsigned char* p = from; p < to; ++p) count += *p < 0x80;
  return count;
#endif
}

}  // namespace

size_t LineReader::Count(const unsigned char* lines) {
  if (!lines) return 0;
  size_t count = 0;
  const unsigned char* end = lines;
  const unsigned char* block = lines - 1;
  for (;;) {
    block = BlockOf(block, ClassOf(block));
    count += LastBytesIn(block + BlockHeader, end);
    uint64_t header;
    std::memcpy(&header, block, sizeof header);
    if (header & 1) break;
    block = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(header));
    end = block + BlockSize(ClassOf(block));
  }
  return count;
}

}  // namespace Qrf
