#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace conf {

// TomlTableTree records which keys and tables a document has defined, so that the decoder can
// refuse a key or a table defined twice and a table opened below a plain value. Nodes live in
// one vector and refer to their parent by index, so even a table name of thousands of parts
// involves no recursion.
class TomlTableTree {
 public:
  using NodeId = std::size_t;

  // The root table: the top level of the document.
  static constexpr NodeId kRoot = 0;

  TomlTableTree();

  // Contains reports whether table already has an entry (key, table or array of tables) named
  // key.
  bool Contains(NodeId table, const std::string& key) const;

  // DefineKey records a plain key in table; it returns false when the table already has an
  // entry of that name.
  bool DefineKey(NodeId table, const std::string& key);

  // OpenTable resolves the name parts of a [name] (is_array false) or [[name]] (is_array
  // true) header from the root, creating the tables that are missing, and returns the table
  // the header opens: for [[name]] a new element of the array. Parts that cross an array of
  // tables refer to its last element. It returns nothing when the header defines a table a
  // second time, reopens an array of tables as a table or the reverse, or crosses a plain
  // key.
  std::optional<NodeId> OpenTable(const std::vector<std::string>& parts, bool is_array);

 private:
  enum class Kind { kValue, kImplicitTable, kTable, kTableArray };

  struct Node {
    Kind kind;
    // For an array of tables: its last element, the table later headers refer to.
    NodeId last_element = kRoot;
  };

  std::optional<NodeId> Find(NodeId table, const std::string& key) const;
  NodeId Add(NodeId table, const std::string& key, Kind kind);
  NodeId AddElement(NodeId array);

  std::vector<Node> nodes_;
  std::map<std::pair<NodeId, std::string>, NodeId> children_;
};

}  // namespace conf
