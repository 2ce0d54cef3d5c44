#pragma once

#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <type_traits>
#include <typeinfo>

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

// ServiceRegistry maps types to values for one request or for the whole application. Values are
// not owned: whoever registers a value keeps it alive while the registry is in use.
class ServiceRegistry {
 public:
  explicit ServiceRegistry(const ServiceRegistry* parent = nullptr) : parent_(parent) {}
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;

  // Provide registers the value under its own type, replacing an earlier value of that key.
  template <class T>
  void Provide(T& value) {
    ProvideAs<T>(value);
  }

  // ProvideAs registers the value under the type Key (a role it implements, or its own type).
  template <class Key, class T>
  void ProvideAs(T& value) {
    static_assert(std::is_base_of_v<Key, T> || std::is_same_v<Key, T>);
    Key& as_key = value;
    Role* role = nullptr;
    if constexpr (std::is_base_of_v<Role, Key>) role = &as_key;
    Put(KeyOf<Key>(), const_cast<std::remove_const_t<Key>*>(&as_key), role);
  }

  // Lookup finds the value registered under exactly T; failing that, when T is a role, any value
  // that implements it; then asks the parent by the same rules. nullptr when there is none.
  template <class T>
  T* Lookup() const {
    for (const ServiceRegistry* registry = this; registry; registry = registry->parent_) {
      if (void* exact = registry->Find(KeyOf<T>())) return static_cast<T*>(exact);
      if constexpr (std::is_base_of_v<Role, T>) {
        for (const Entry& entry : registry->entries_) {
          if (entry.role == nullptr) continue;
          if (T* found = dynamic_cast<T*>(entry.role)) return found;
        }
      }
    }
    return nullptr;
  }

 private:
  struct Entry {
    const TypeKey* key;
    void* value;
    Role* role;  // the same value seen as a Role, when its key type is one
  };

  void Put(const TypeKey& key, void* value, Role* role);
  void* Find(const TypeKey& key) const;

  const ServiceRegistry* parent_;
  boost::container::small_vector<Entry, 8> entries_;
};

}  // namespace web
