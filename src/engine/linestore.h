// The line store: the numbers of the lines each key of the index occurs on,
// in source order. A key's numbers are a stream of base-128 varints, each
// the difference to the line before (0 for another occurrence on the same
// line), kept in blocks of that key that double in size up to 4 KiB; the
// first block's header also holds the form in which the key was first
// written (which of its letters were small). A stream is known by its tail,
// the place where its next byte goes.
//
// A block is 16 << class bytes, behind a header of 8 (a link to the key's
// block before, or in its first block the case bits); blocks are carved from
// arenas of 1 MiB that each hold blocks of one class and begin with it, and
// the arenas from slabs of 16, each one mapping of the host's memory (in a
// run in threads every mapping and unmapping holds up the other threads'
// page faults for a moment). A store is filled by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Qrf {

inline constexpr size_t ArenaSize = size_t{1} << 20;
inline constexpr size_t BlockHeader = 8;

inline size_t BlockSize(unsigned cls) {
  return size_t{16} << cls;
}

// The class of the block that holds the byte at `inBlock`.
inline unsigned ClassOf(const unsigned char* inBlock) {
  return *reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(inBlock) &
                                                 ~(uintptr_t{ArenaSize} - 1));
}

class LineStore {
 public:
  LineStore() = default;
  ~LineStore();
  LineStore(const LineStore&) = delete;
  LineStore& operator=(const LineStore&) = delete;

  // Gives back every block.
  void Clear();

  // A new, empty stream for a key whose letters `smallLetters` (bit i for
  // character i) were small where it was first written: its tail, or null
  // when there is no memory.
  unsigned char* NewStream(uint32_t smallLetters);

  // Appends `delta` to the stream whose tail is `tail`: the new tail, or
  // null when it needed a new block and there was no memory. Most
  // differences are below 128, one byte, and most others below 16384 or
  // 2097152, two or three: written at once unless they would reach the end
  // of a 16-byte piece (where a block may end).
  unsigned char* Append(unsigned char* tail, uint32_t delta) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(tail) & 15;
    if (delta < 0x80 && at != 0) {
      *tail = static_cast<unsigned char>(delta);
      return tail + 1;
    }
    if (delta < 0x4000 && at - 1 < 14) {
      tail[0] = static_cast<unsigned char>(delta | 0x80);
      tail[1] = static_cast<unsigned char>(delta >> 7);
      return tail + 2;
    }
    if (delta < 0x200000 && at - 1 < 13) {
      tail[0] = static_cast<unsigned char>(delta | 0x80);
      tail[1] = static_cast<unsigned char>((delta >> 7) | 0x80);
      tail[2] = static_cast<unsigned char>(delta >> 14);
      return tail + 3;
    }
    return AppendSlowly(tail, delta);
  }

 private:
  unsigned char* AppendSlowly(unsigned char* tail, uint32_t delta);
  [[gnu::noinline]] unsigned char* AppendAcross(unsigned char* tail, uint32_t delta);
  unsigned char* NewBlock(unsigned cls);
  unsigned char* NewArena();

  std::vector<std::pair<unsigned char*, size_t>> slabs_;
  unsigned char* slabNext_ = nullptr;  // the next arena of the last slab
  unsigned char* slabEnd_ = nullptr;
  unsigned char* next_[9] = {};   // the next free block of each class
  unsigned char* limit_[9] = {};  // the end of that class's current arena
};

// Fetches the last block of a stream into the cache, and, once that is at
// hand, the block before it: a reader that goes through many keys asks for
// them some keys ahead.
void PrefetchLines(const unsigned char* lines);
void PrefetchEarlierLines(const unsigned char* lines);

// The line numbers of one stream, in order. One reader serves many streams.
class LineReader {
 public:
  // Starts on the stream whose tail is `lines`.
  void Start(const unsigned char* lines);
  // Which letters of the key were small where it was first written (bit i
  // for character i); known from Start on.
  uint32_t SmallLetters() const { return smallLetters_; }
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
  // The bytes of the next block of the stream (a number may run on from one
  // block into the next); false when there are no more. For a reader that
  // decodes the numbers itself, instead of Next.
  bool NextRun(const unsigned char*& begin, const unsigned char*& end) {
    if (blocks_.empty()) return false;
    const unsigned char* block = blocks_.back();
    blocks_.pop_back();
    begin = block + BlockHeader;
    end = blocks_.empty() ? tail_ : block + BlockSize(ClassOf(block));
    return true;
  }
  // The number of line numbers of a stream (counted, not decoded).
  static size_t Count(const unsigned char* lines);

 private:
  bool NextBlock();
  bool NextSlowly(unsigned char first, uint32_t& line);
  std::vector<const unsigned char*> blocks_;  // still to read, the next last
  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  const unsigned char* tail_ = nullptr;
  uint32_t line_ = 0;
  uint32_t smallLetters_ = 0;
};

}  // namespace Qrf
