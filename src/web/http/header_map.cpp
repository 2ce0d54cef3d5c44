#include "web/http/header_map.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <tuple>
#include <utility>

#include "base/ascii.h"

namespace web {

namespace {

// CaseTable gives each byte as the first letter of a word (row 1) and as a later one (row 0):
// letters, which differ from their other case in bit 0x20 alone, take their case; the rest stay.
// token tells whether the byte may stand in a field name (RFC 9110 section 5.6.2's tchar).
struct CaseTable {
  char as[2][256];
  bool token[256];
};

constexpr CaseTable MakeCaseTable() {
  CaseTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
    table.as[0][byte] = letter ? static_cast<char>(byte | 0x20) : c;
    table.as[1][byte] = letter ? static_cast<char>(byte & ~0x20) : c;
    table.token[byte] = letter || (byte >= '0' && byte <= '9');
  }
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) {
    table.token[static_cast<unsigned char>(c)] = true;
  }
  return table;
}

// One look-up a byte: every name added to a header map is put in this form.
constexpr CaseTable kCase = MakeCaseTable();

// Canonicalise writes the canonical form of name to out, which has room for it and may be where
// the name lies, and reports whether the name is a valid field name.
bool Canonicalise(std::string_view name, char* out) {
  bool token = !name.empty();
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto byte = static_cast<unsigned char>(name[i]);
    // A letter starts a word after a "-", which reads the same written or not: the choice does
    // not wait on the case of the byte before.
    bool first = i == 0 || name[i - 1] == '-';
    out[i] = kCase.as[first][byte];
    token &= kCase.token[byte];
  }
  return token;
}

// FreeBlocks is the thread's stack of given-back field blocks. It is trivially destructible,
// so that it can still be read while the thread's other objects go; BlocksReaper empties it when
// the thread ends and closes it, after which blocks go straight back to the heap.
struct FreeBlocks {
  struct Block {
    Block* next;
  };
  Block* top = nullptr;
  std::size_t count = 0;
  bool closed = false;
};

// At most this many blocks (half a KiB each) wait per thread.
constexpr std::size_t kKeptBlocks = 16;
constexpr std::size_t kBlockBytes = kFirstFieldRoom * sizeof(HeaderField);

thread_local constinit FreeBlocks free_blocks;

struct BlocksReaper {
  ~BlocksReaper() {
    while (free_blocks.top != nullptr) {
      FreeBlocks::Block* next = free_blocks.top->next;
      ::operator delete(free_blocks.top);
      free_blocks.top = next;
    }
    free_blocks.count = 0;
    free_blocks.closed = true;
  }
};

}  // namespace

void* TakeFieldBlock() {
  if (FreeBlocks::Block* block = free_blocks.top) {
    free_blocks.top = block->next;
    --free_blocks.count;
    return block;
  }
  return ::operator new(kBlockBytes);
}

void GiveFieldBlock(void* block) noexcept {
  if (free_blocks.closed || free_blocks.count == kKeptBlocks) {
    ::operator delete(block);
    return;
  }
  // The reaper is made with the thread's first given-back block, so it runs before it ends.
  thread_local BlocksReaper reaper;
  (void)reaper;
  free_blocks.top = ::new (block) FreeBlocks::Block{free_blocks.top};
  ++free_blocks.count;
}

bool IsValidFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!kCase.token[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string key(name.size(), '\0');
  Canonicalise(name, key.data());
  return key;
}

std::size_t HeaderMap::Count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields_.begin(), fields_.end(),
                    [&](const Field& field) { return base::EqualFold(field.first, name); }));
}

std::vector<std::string_view> HeaderMap::Values(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const Field& field : fields_) {
    if (base::EqualFold(field.first, name)) values.emplace_back(field.second);
  }
  return values;
}

void HeaderMap::Set(std::string_view name, std::string_view value) {
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [&](const Field& field) { return base::EqualFold(field.first, name); });
  if (it == fields_.end()) {
    Add(name, value);
    return;
  }
  // The first match keeps its place and only later ones are erased: setting A in A, B, A leaves A,
  // B.
  it->second.assign(value);
  fields_.erase(
      std::remove_if(it + 1, fields_.end(),
                     [&](const Field& field) { return base::EqualFold(field.first, name); }),
      fields_.end());
}

void HeaderMap::Add(std::string_view name, std::string_view value) {
  // Room for a typical set at once instead of growing field by field.
  if (fields_.capacity() == 0) fields_.reserve(8);
  // Both texts are copied where the field is made, and the name is put in its canonical form
  // where it lies.
  Field& field = fields_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                                      std::forward_as_tuple(value));
  if (!Canonicalise(field.first, field.first.data())) invalid_names_ = true;
}

void HeaderMap::Del(std::string_view name) {
  fields_.erase(
      std::remove_if(fields_.begin(), fields_.end(),
                     [&](const Field& field) { return base::EqualFold(field.first, name); }),
      fields_.end());
}

}  // namespace web
