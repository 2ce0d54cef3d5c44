#pragma once

#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace web {

// Role is the base of the abstract role types (the session role, the routes role, the route
// role): a value registered under any key can be found by a role it implements.
class Role {
 public:
  virtual ~Role() = default;
};

// TypeKey names a type by its type_info, with the hash of the type's name worked out once, so
// that finding a key compares names only when the hashes agree.
struct TypeKey {
  const std::type_info* info;
  std::size_t hash;

  bool operator==(const TypeKey& other) const {
    return this == &other || (hash == other.hash && *info == *other.info);
  }
};

template <class T>
const TypeKey& KeyOf() {
  static const TypeKey key{&typeid(T), typeid(T).hash_code()};
  return key;
}

class ServiceRegistry;

// ServiceEntry is one entry of a registry: a key, the value registered under it, and the same
// value seen as a Role when its key type is one.
struct ServiceEntry {
  const TypeKey* key;
  void* value;  // nullptr where an entry stands for "nothing under this key"
  Role* role;
};

// Provision is a value a step or the router provided to a request's registry for as long as
// the provider's scope lasts. When it ends, its key holds again what it held before (the value
// it shadowed, or nothing), so that no lookup finds the value once its provider has returned.
// Provisions end in the reverse order of their making, as the scopes that hold them do.
class [[nodiscard]] Provision final {
 public:
  Provision(Provision&& other) noexcept
      : registry_(std::exchange(other.registry_, nullptr)),
        index_(other.index_),
        shadowed_(other.shadowed_) {}
  Provision(const Provision&) = delete;
  Provision& operator=(const Provision&) = delete;
  Provision& operator=(Provision&&) = delete;
  inline ~Provision();

 private:
  friend class ServiceRegistry;

  Provision(ServiceRegistry& registry, std::size_t index, ServiceEntry shadowed)
      : registry_(&registry), index_(index), shadowed_(shadowed) {}

  ServiceRegistry* registry_;  // nullptr once moved from
  std::size_t index_;          // where the entry was made; checked before use
  ServiceEntry shadowed_;
};

// ServiceRegistry maps types to values for one request or for the whole application. Values are
// not owned, but for those given with Keep: a value provided for the registry's life must outlive
// it, and one provided for a scope (ProvideScoped) is withdrawn when its Provision ends.
class ServiceRegistry {
 public:
  explicit ServiceRegistry(const ServiceRegistry* parent = nullptr) : parent_(parent) {}
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;
  // Kept values go first, newest first: nothing reads an entry while they go.
  ~ServiceRegistry() {
    while (kept_ != nullptr) {
      KeptNode* next = kept_->next;
      if (kept_->in_room) {
        kept_->~KeptNode();
      } else {
        delete kept_;
      }
      kept_ = next;
    }
  }

  // Provide registers the value under its own type for the registry's life, replacing an
  // earlier value of that key.
  template <class T>
  void Provide(T& value) {
    ProvideAs<T>(value);
  }

  // ProvideAs registers the value under the type Key (a role it implements, or its own type)
  // for the registry's life.
  template <class Key, class T>
  void ProvideAs(T& value) {
    Put(EntryOf<Key>(value));
  }

  // Keep moves the value into the registry, which owns it until it goes away, and provides it
  // under its own type for the registry's life: per-request state of a step that the steps after
  // it read, without the step running them inside its own call.
  template <class T>
  T& Keep(T value) {
    T& kept = Hold<T>(std::move(value));
    Provide(kept);
    return kept;
  }

  // Hold makes a T of the arguments that the registry owns until it goes away, without
  // providing it: per-request state that must outlive the step that made it (a callback of the
  // response holds it) while the step provides it for its own scope only.
  template <class T, class... Args>
  T& Hold(Args&&... args) {
    using Node = KeptValue<T>;
    Node* node = nullptr;
    if constexpr (sizeof(Node) <= kRoom && alignof(Node) <= alignof(std::max_align_t)) {
      std::size_t at = (room_used_ + alignof(Node) - 1) / alignof(Node) * alignof(Node);
      if (at + sizeof(Node) <= kRoom) {
        node = new (room_ + at) Node(true, std::forward<Args>(args)...);
        room_used_ = at + sizeof(Node);
      }
    }
    if (node == nullptr) node = new Node(false, std::forward<Args>(args)...);
    node->next = kept_;
    kept_ = node;
    return node->value;
  }

  // ProvideScoped registers the value under the type Key until the returned Provision ends,
  // which gives the key back what it held before.
  template <class Key, class T>
  Provision ProvideScoped(T& value) {
    Placed placed = Put(EntryOf<Key>(value));
    return Provision(*this, placed.index, placed.shadowed);
  }

  // Holds reports whether a value is registered under exactly the type, here or in a parent.
  bool Holds(std::type_index type) const;

  // Lookup finds the value registered under exactly T; failing that, when T is a role, any value
  // that implements it; then asks the parent by the same rules. nullptr when there is none.
  template <class T>
  T* Lookup() const {
    for (const ServiceRegistry* registry = this; registry; registry = registry->parent_) {
      if (void* exact = registry->Find(KeyOf<T>())) return static_cast<T*>(exact);
      if constexpr (std::is_base_of_v<Role, T>) {
        for (const ServiceEntry& entry : registry->entries_) {
          if (entry.role == nullptr) continue;
          if (T* found = dynamic_cast<T*>(entry.role)) return found;
        }
      }
    }
    return nullptr;
  }

 private:
  friend class Provision;

  template <class Key, class T>
  static ServiceEntry EntryOf(T& value) {
    static_assert(std::is_base_of_v<Key, T> || std::is_same_v<Key, T>);
    Key& as_key = value;
    Role* role = nullptr;
    if constexpr (std::is_base_of_v<Role, Key>) role = &as_key;
    return ServiceEntry{&KeyOf<Key>(), const_cast<std::remove_const_t<Key>*>(&as_key), role};
  }

  // Placed tells where Put set an entry and what the entry held before (a null value when
  // nothing).
  struct Placed {
    std::size_t index;
    ServiceEntry shadowed;
  };

  // Put sets the entry of its key. Inline, so that the entry and what it shadowed stay in
  // registers on the way into a Provision.
  Placed Put(ServiceEntry entry) {
    std::size_t index = IndexOf(*entry.key);
    present_ |= PresenceBit(*entry.key);
    if (index == entries_.size()) {
      entries_.push_back(entry);
      return Placed{index, ServiceEntry{entry.key, nullptr, nullptr}};
    }
    return Placed{index, std::exchange(entries_[index], entry)};
  }
  // Restore gives an entry back what a provision shadowed, or removes it.
  void Restore(std::size_t index, const ServiceEntry& shadowed);
  // Search is the key's entry, or nullptr when it has none. Most lookups of a request's
  // registry are for what its parent holds, so a key whose bit is not present is known to be
  // missing without a scan.
  const ServiceEntry* Search(const TypeKey& key) const {
    if ((present_ & PresenceBit(key)) == 0) return nullptr;
    for (const ServiceEntry& entry : entries_) {
      if (*entry.key == key) return &entry;
    }
    return nullptr;
  }
  static std::uint64_t PresenceBit(const TypeKey& key) {
    return std::uint64_t{1} << (key.hash % 64);
  }
  // IndexOf is the index of the key's entry, or the number of entries when it has none.
  std::size_t IndexOf(const TypeKey& key) const {
    const ServiceEntry* entry = Search(key);
    return entry ? static_cast<std::size_t>(entry - entries_.data()) : entries_.size();
  }
  void* Find(const TypeKey& key) const {
    const ServiceEntry* entry = Search(key);
    return entry ? entry->value : nullptr;
  }

  // What Keep and Hold were given, newest first: in the registry's own room while it lasts, so
  // that a request that keeps a small value or two and holds its session allocates nothing for
  // them.
  struct KeptNode {
    explicit KeptNode(bool room) : in_room(room) {}
    virtual ~KeptNode() = default;
    KeptNode* next = nullptr;
    bool in_room;
  };
  template <class T>
  struct KeptValue final : KeptNode {
    template <class... Args>
    explicit KeptValue(bool room, Args&&... args)
        : KeptNode(room), value(std::forward<Args>(args)...) {}
    T value;
  };
  static constexpr std::size_t kRoom = 384;

  const ServiceRegistry* parent_;
  boost::container::small_vector<ServiceEntry, 8> entries_;
  // A bit for each key that has had an entry (by its hash); kept when the entry goes.
  std::uint64_t present_ = 0;
  KeptNode* kept_ = nullptr;
  std::size_t room_used_ = 0;
  alignas(std::max_align_t) std::byte room_[kRoom];
};

Provision::~Provision() {
  if (registry_ != nullptr) registry_->Restore(index_, shadowed_);
}

}  // namespace web
