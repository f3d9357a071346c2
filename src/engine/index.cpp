#include "engine/index.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "console/process.h"
#include "engine/reserved.h"
#include "engine/runstate.h"
#include "pc/fault.h"

namespace Qrf {
namespace {

// Storage that hands out runs of objects from large chunks and keeps them
// until reset; a failed chunk allocation is run-time error 203.
template <class T>
class Pool {
 public:
  static constexpr size_t ChunkSize = 1 << 16;
  // `count` (at most ChunkSize) adjacent objects.
  T* New(size_t count = 1) {
    if (capacity_ - used_ < count) Grow();
    T* run = chunks_.back().get() + used_;
    used_ += count;
    return run;
  }
  void Clear() {
    chunks_.clear();
    used_ = capacity_ = 0;
  }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  void Grow() {
    T* chunk = static_cast<T*>(std::aligned_alloc(64, ChunkSize * sizeof(T)));
    if (!chunk) Pc::RunError(203, "AddRef");
    chunks_.emplace_back(chunk);
    capacity_ = ChunkSize;
    used_ = 0;
  }
  std::vector<std::unique_ptr<T[], Free>> chunks_;
  size_t used_ = 0, capacity_ = 0;
};

struct Key {
  uint64_t words[3];  // the key's 20 characters, zero-padded to 24
  uint8_t length;
};

inline uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline uint64_t RotateLeft64(uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

// Every bit of the key reaches the low bits that pick the slot: keys often
// differ only in their last characters.
inline uint64_t HashOf(const Key& key) {
  uint64_t h = key.words[0] * 0x9E3779B97F4A7C15ull;
  h ^= RotateLeft64(key.words[1] * 0xC2B2AE3D27D4EB4Full, 31);
  h ^= RotateLeft64(key.words[2] * 0x165667B19E3779F9ull, 17);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// Key order: byte by byte as unsigned values; the zero padding makes a key
// that begins another the smaller.
inline bool KeyLess(const IdentNode* a, const IdentNode* b) {
  for (size_t offset = 0; offset < sizeof a->Key; offset += 8) {
    const uint64_t x = __builtin_bswap64(Word(a->Key + offset));
    const uint64_t y = __builtin_bswap64(Word(b->Key + offset));
    if (x != y) return x < y;
  }
  return false;
}

inline bool SameKey(const IdentNode* node, const Key& key) {
  return Word(node->Key) == key.words[0] && Word(node->Key + 8) == key.words[1] &&
         Word(node->Key + 16) == key.words[2];
}

// Open addressing, linear probing, at most half full.
class KeyTable {
 public:
  IdentNode* Find(const Key& key, uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      IdentNode* node = slots_[i];
      if (!node) return nullptr;
      if (SameKey(node, key)) return node;
    }
  }
  void Insert(IdentNode* node, uint64_t hash) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place(node, hash);
    ++count_;
  }
  void Clear() {
    std::vector<IdentNode*>().swap(slots_);
    count_ = 0;
    mask_ = 0;
  }
  size_t Count() const { return count_; }

 private:
  static uint64_t HashOfNode(const IdentNode* node) {
    return HashOf(
        Key{{Word(node->Key), Word(node->Key + 8), Word(node->Key + 16)}, node->KeyLength});
  }
  void Place(IdentNode* node, uint64_t hash) {
    size_t i = hash & mask_;
    while (slots_[i]) i = (i + 1) & mask_;
    slots_[i] = node;
  }
  void Grow() {
    std::vector<IdentNode*> old;
    old.swap(slots_);
    const size_t size = old.empty() ? 1024 : old.size() * 2;
    try {
      slots_.assign(size, nullptr);
    } catch (const std::bad_alloc&) {
      Pc::RunError(203, "AddRef");
    }
    mask_ = size - 1;
    for (IdentNode* node : old)
      if (node) Place(node, HashOfNode(node));
  }
  std::vector<IdentNode*> slots_;
  size_t count_ = 0, mask_ = 0;
};

struct IndexStore {
  Pool<IdentNode> nodes;
  Pool<RefEntry> refs;
  KeyTable table;
  size_t treeSize = 0;
};

IndexStore& Store() {
  static IndexStore store;
  return store;
}

// The key of an identifier: its first 20 characters upper-cased, zero-padded.
// With `padded`, the 24 bytes from the start of `ident` may be read: the key
// is then loaded a word at a time.
Key MakeKey(std::string_view ident, bool padded = false) {
  Key key{{0, 0, 0}, static_cast<uint8_t>(std::min(ident.size(), MaxKeyLength))};
  if (padded) {
    for (size_t i = 0, start = 0; start < key.length; ++i, start += 8) {
      key.words[i] = Word(ident.data() + start);
      if (key.length < start + 8) key.words[i] &= (uint64_t{1} << (8 * (key.length - start))) - 1;
    }
  } else {
    std::memcpy(key.words, ident.data(), key.length);
  }
  for (uint64_t& word : key.words) {
    // Eight bytes at once: those from 61h to 7Ah (a to z) lose their 20h bit.
    constexpr uint64_t High = 0x8080808080808080ull;
    const uint64_t atLeastA = (word | High) - 0x6161616161616161ull;
    const uint64_t beyondZ = (word | High) - 0x7B7B7B7B7B7B7B7Bull;
    const uint64_t small = atLeastA & ~beyondZ & ~word & High;
    word ^= small >> 2;
  }
  return key;
}

constexpr uint16_t FirstRefBlock = 2;
constexpr uint16_t MaxRefBlock = 256;

// A reference for `node`: the next place of its block, or a new block.
RefEntry* NewRef(IdentNode* node) {
  RefEntry* ref;
  if (node->RefsLeft > 0) {
    ref = node->LastRef + 1;
    --node->RefsLeft;
  } else {
    ref = Store().refs.New(node->NextBlock);
    node->RefsLeft = static_cast<uint16_t>(node->NextBlock - 1);
    node->NextBlock = std::min<uint16_t>(node->NextBlock * 2, MaxRefBlock);
  }
  *ref = RefEntry{LineNo, PageNo, nullptr};
  return ref;
}

IdentNode* NewNode(const Key& key, std::string_view ident, bool reserved) {
  IdentNode* node = Store().nodes.New();
  std::memcpy(node->Key, key.words, sizeof node->Key);
  std::memset(node->Ident, 0, sizeof node->Ident);
  std::memcpy(node->Ident, ident.data(), key.length);
  node->KeyLength = key.length;
  node->Balance = 0;
  node->Reserved = reserved;
  node->RefsLeft = 0;
  node->NextBlock = FirstRefBlock;
  node->FirstRef = node->LastRef = reserved ? nullptr : NewRef(node);
  node->Lower = node->Higher = nullptr;
  return node;
}

inline void AppendRef(IdentNode* node) {
  RefEntry* ref = NewRef(node);
  node->LastRef->Next = ref;
  node->LastRef = ref;
}

// Rotations of the subtree at `link`; they return nothing and keep the
// balance factors right for the insertion cases that call them.
void RotateLeft(IdentNode*& link) {
  IdentNode* top = link;
  IdentNode* right = top->Higher;
  top->Higher = right->Lower;
  right->Lower = top;
  link = right;
}

void RotateRight(IdentNode*& link) {
  IdentNode* top = link;
  IdentNode* left = top->Lower;
  top->Lower = left->Higher;
  left->Higher = top;
  link = left;
}

// Restores the AVL shape at `link`, whose balance has reached -2 or +2
// after an insertion below it.
void Rebalance(IdentNode*& link) {
  IdentNode* top = link;
  if (top->Balance > 0) {
    IdentNode* right = top->Higher;
    if (right->Balance >= 0) {  // right-right
      RotateLeft(link);
      top->Balance = right->Balance = 0;
    } else {  // right-left
      IdentNode* middle = right->Lower;
      RotateRight(top->Higher);
      RotateLeft(link);
      top->Balance = middle->Balance > 0 ? -1 : 0;
      right->Balance = middle->Balance < 0 ? 1 : 0;
      middle->Balance = 0;
    }
  } else {
    IdentNode* left = top->Lower;
    if (left->Balance <= 0) {  // left-left
      RotateRight(link);
      top->Balance = left->Balance = 0;
    } else {  // left-right
      IdentNode* middle = left->Higher;
      RotateLeft(top->Lower);
      RotateRight(link);
      top->Balance = middle->Balance < 0 ? 1 : 0;
      left->Balance = middle->Balance > 0 ? -1 : 0;
      middle->Balance = 0;
    }
  }
}

// Inserts `node`, whose key is not in the tree, below `root`. The links
// walked are kept on an explicit stack; an AVL tree of any size that memory
// can hold is far less than 96 deep.
void InsertNode(IdentNode*& root, IdentNode* node) {
  IdentNode** path[96];
  int depth = 0;
  IdentNode** link = &root;
  while (*link) {
    path[depth++] = link;
    link = KeyLess(node, *link) ? &(*link)->Lower : &(*link)->Higher;
  }
  *link = node;
  ++Store().treeSize;
  // Walk back up: each parent leans towards the side that grew until a
  // parent levels out or has to be rotated.
  IdentNode* child = node;
  while (depth > 0) {
    IdentNode** parentLink = path[--depth];
    IdentNode* parent = *parentLink;
    parent->Balance += parent->Higher == child ? 1 : -1;
    if (parent->Balance == 0) return;
    if (parent->Balance == 2 || parent->Balance == -2) {
      Rebalance(*parentLink);
      return;
    }
    child = parent;
  }
}

}  // namespace

void ResetIndex() {
  IndexRoot = nullptr;
  MaxIdentLen = 0;
  IndexStore& store = Store();
  store.nodes.Clear();
  store.refs.Clear();
  store.table.Clear();
  store.treeSize = 0;
}

size_t IndexSize() {
  return Store().treeSize;
}

namespace {

void Enter(IdentNode*& link, std::string_view ident, bool mayBeReserved, bool padded = false) {
  const Key key = MakeKey(ident, padded);
  const uint64_t hash = HashOf(key);
  IndexStore& store = Store();
  if (IdentNode* node = store.table.Find(key, hash)) {
    if (!node->Reserved) AppendRef(node);
    return;
  }
  // A new key. Keys of reserved words are remembered too, so each is looked
  // up in the table of reserved words only once: a key of 20 characters
  // stands for identifiers of 20 or more, which are never reserved, and a
  // shorter key is the whole identifier.
  const bool reserved = mayBeReserved && IsReserved(ident);
  IdentNode* node = NewNode(key, ident, reserved);
  store.table.Insert(node, hash);
  if (reserved) return;
  if (key.length > MaxIdentLen) MaxIdentLen = key.length;
  InsertNode(link, node);
}

}  // namespace

void EndIdent(std::string_view ident) {
  Enter(IndexRoot, ident, true);
}

void EndIdentPadded(std::string_view ident) {
  Enter(IndexRoot, ident, true, true);
}

void AddRef(IdentNode*& link, std::string_view ident) {
  Enter(link, ident, false);
}

}  // namespace Qrf
