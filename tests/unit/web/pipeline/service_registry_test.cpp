#include "web/pipeline/service_registry.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace web {
namespace {

class Store : public Role {
 public:
  virtual std::string Name() const = 0;
};
class NamedStore final : public Store {
 public:
  explicit NamedStore(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }

 private:
  std::string name_;
};

// Seen names what the registry gives for int and for the Store role.
std::string Seen(const ServiceRegistry& registry) {
  const int* number = registry.Lookup<int>();
  const Store* store = registry.Lookup<Store>();
  return (number ? std::to_string(*number) : "none") + "/" + (store ? store->Name() : "none");
}

// A scoped provision holds for its scope, then gives its key back what it held before: the
// value it shadowed, or nothing.
TEST(Provision, EndsWithItsScope) {
  ServiceRegistry parent;
  ServiceRegistry registry(&parent);
  int for_life = 1, outer = 2, inner = 3;
  NamedStore parents_store("parent's"), outer_store("outer"), inner_store("inner");
  parent.ProvideAs<Store>(parents_store);
  EXPECT_EQ(Seen(registry), "none/parent's");
  {
    Provision outer_number = registry.ProvideScoped<int>(outer);
    Provision outer_role = registry.ProvideScoped<Store>(outer_store);
    EXPECT_EQ(Seen(registry), "2/outer");
    {
      Provision inner_number = registry.ProvideScoped<int>(inner);
      Provision inner_role = registry.ProvideScoped<Store>(inner_store);
      EXPECT_EQ(Seen(registry), "3/inner") << "the inner provisions shadow the outer ones";
    }
    EXPECT_EQ(Seen(registry), "2/outer") << "the shadowed values are back";
  }
  EXPECT_EQ(Seen(registry), "none/parent's") << "withdrawn: the parent's answers again";

  registry.Provide(for_life);
  {
    Provision scoped = registry.ProvideScoped<int>(outer);
    EXPECT_EQ(Seen(registry), "2/parent's");
  }
  EXPECT_EQ(Seen(registry), "1/parent's") << "a value for the registry's life is restored too";
}

TEST(Provision, MovedProvisionEndsOnce) {
  ServiceRegistry registry;
  int first = 1, second = 2;
  Provision outer = registry.ProvideScoped<int>(first);
  {
    std::optional<Provision> held;
    held.emplace(registry.ProvideScoped<int>(second));
    Provision moved(std::move(*held));
    held.reset();  // the moved-from provision withdraws nothing
    EXPECT_EQ(Seen(registry), "2/none");
  }
  EXPECT_EQ(Seen(registry), "1/none");
}

// Counted counts its destructions, but for those of moved-from copies.
struct Counted {
  int value;
  int* destroyed;
  Counted(int v, int* d) : value(v), destroyed(d) {}
  Counted(Counted&& other) noexcept
      : value(other.value), destroyed(std::exchange(other.destroyed, nullptr)) {}
  ~Counted() {
    if (destroyed) ++*destroyed;
  }
};

// A kept value is the registry's: found by its type while the registry lives, each one destroyed
// once with it, and a later one of the same type is what a lookup finds.
TEST(ServiceRegistryKeep, OwnsWhatItKeepsUntilItGoes) {
  int destroyed = 0;
  {
    ServiceRegistry registry;
    registry.Keep(Counted(1, &destroyed));
    registry.Keep(Counted(2, &destroyed));
    const Counted* found = registry.Lookup<Counted>();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, 2) << "Lookup after two Keeps; want the newer";
    EXPECT_EQ(destroyed, 0) << "destroyed while the registry lives";
  }
  EXPECT_EQ(destroyed, 2) << "destroyed with the registry";
}

// More values than the registry holds in its own room, and one larger than that room, are kept
// (and destroyed) alike, each intact while the registry lives.
TEST(ServiceRegistryKeep, KeepsBeyondItsOwnRoom) {
  struct Large {
    Counted counted;
    std::array<char, 512> bytes{};
  };
  int destroyed = 0;
  {
    ServiceRegistry registry;
    std::vector<Counted*> kept;
    for (int i = 0; i < 12; ++i) kept.push_back(&registry.Keep(Counted(i, &destroyed)));
    Large& large = registry.Keep(Large{Counted(100, &destroyed)});
    large.bytes.fill('x');
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i]->value, static_cast<int>(i)) << "kept value " << i;
    }
    ASSERT_NE(registry.Lookup<Large>(), nullptr);
    EXPECT_EQ(registry.Lookup<Large>()->counted.value, 100);
    EXPECT_EQ(registry.Lookup<Counted>()->value, 11) << "want the newest";
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 13) << "every kept value destroyed once with the registry";
}

// A held value is owned as a kept one is, made in place of its arguments, but provided to no
// one: only its maker's scoped provision makes it found.
TEST(ServiceRegistryKeep, HoldsWithoutProviding) {
  int destroyed = 0;
  {
    ServiceRegistry registry;
    Counted& held = registry.Hold<Counted>(7, &destroyed);
    EXPECT_EQ(registry.Lookup<Counted>(), nullptr) << "Lookup of a held value; want none";
    {
      Provision provided = registry.ProvideScoped<Counted>(held);
      EXPECT_EQ(registry.Lookup<Counted>(), &held);
    }
    EXPECT_EQ(registry.Lookup<Counted>(), nullptr) << "after its provision ended";
    EXPECT_EQ(held.value, 7);
    EXPECT_EQ(destroyed, 0) << "destroyed while the registry lives";
  }
  EXPECT_EQ(destroyed, 1) << "destroyed once with the registry";
}

}  // namespace
}  // namespace web
