#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/ascii.h"

namespace web {

// CanonicalHeaderKey returns the name with the first letter and every letter after a hyphen in
// upper case and the rest in lower case ("content-type" gives "Content-Type").
std::string CanonicalHeaderKey(std::string_view name);

// IsValidFieldName reports whether the name is a token, the only form a field name may take.
bool IsValidFieldName(std::string_view name);

// HeaderField is one field of a header map: its canonical name and its value.
using HeaderField = std::pair<std::string, std::string>;

// kFirstFieldRoom is how many fields a header map makes room for at its first field.
inline constexpr std::size_t kFirstFieldRoom = 8;

// TakeFieldBlock returns storage for kFirstFieldRoom fields, one the thread was given back when
// it has one; GiveFieldBlock hands such storage back. Every request makes two maps (its own and
// its response's), so the next request's maps reuse the last one's storage instead of the heap's.
void* TakeFieldBlock();
void GiveFieldBlock(void* block) noexcept;

// FieldAllocator is the allocator of a header map's fields: the first room of a map comes from
// the thread's given-back blocks, any other size from the heap.
template <class T>
struct FieldAllocator {
  using value_type = T;
  FieldAllocator() = default;
  template <class U>
  FieldAllocator(const FieldAllocator<U>&) {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t count) {
    if constexpr (std::is_same_v<T, HeaderField>) {
      if (count == kFirstFieldRoom) return static_cast<T*>(TakeFieldBlock());
    }
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* storage, std::size_t count) noexcept {
    if constexpr (std::is_same_v<T, HeaderField>) {
      if (count == kFirstFieldRoom) return GiveFieldBlock(storage);
    }
    std::allocator<T>().deallocate(storage, count);
  }
  friend bool operator==(const FieldAllocator&, const FieldAllocator&) { return true; }
};

// HeaderMap holds header fields in the order they were added; names match without regard to
// case and are stored in canonical form.
class HeaderMap {
 public:
  using Field = HeaderField;
  using FieldList = std::vector<Field, FieldAllocator<Field>>;

  // Get returns the first value of the field, or an empty text when it is absent.
  std::string_view Get(std::string_view name) const {
    const std::string* value = Find(name);
    return value ? std::string_view(*value) : std::string_view();
  }
  // Find returns the first value of the field, or nullptr when it is absent. Inline: a request
  // asks for a dozen fields that are mostly absent, each a short scan.
  const std::string* Find(std::string_view name) const {
    for (const Field& field : fields_) {
      if (base::EqualFold(field.first, name)) return &field.second;
    }
    return nullptr;
  }
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // Count returns how many values the field has.
  std::size_t Count(std::string_view name) const;
  // Values returns every value of the field in order.
  std::vector<std::string_view> Values(std::string_view name) const;

  // Set replaces every value of the field by the one value.
  void Set(std::string_view name, std::string_view value);
  // Add appends one more value for the field.
  void Add(std::string_view name, std::string_view value);
  // Del removes every value of the field.
  void Del(std::string_view name);
  void Clear() {
    fields_.clear();
    invalid_names_ = false;
  }

  const FieldList& Fields() const { return fields_; }
  bool Empty() const { return fields_.empty(); }
  // MayHoldInvalidNames is false when every name added since the map was made or cleared is a
  // valid field name (a token), so that a writer of the fields need not check them one by one.
  bool MayHoldInvalidNames() const { return invalid_names_; }

 private:
  FieldList fields_;
  bool invalid_names_ = false;
};

}  // namespace web
