/*
 * Keeps the names a document has defined as numbered nodes, with one map from parent number and
 * name to child number. A header walks that map from the root, adding missing nodes, and yields
 * the number under which later keys are recorded. A node's kind decides whether a second mention
 * is a reuse or a conflict.
 */
#include "conf/toml_table_tree.h"

namespace conf {

TomlTableTree::TomlTableTree() : nodes_{Node{Kind::kTable}} {}

bool TomlTableTree::Contains(NodeId table, const std::string& key) const {
  return Find(table, key).has_value();
}

bool TomlTableTree::DefineKey(NodeId table, const std::string& key) {
  if (Contains(table, key)) return false;
  Add(table, key, Kind::kValue);
  return true;
}

std::optional<TomlTableTree::NodeId> TomlTableTree::OpenTable(const std::vector<std::string>& parts,
                                                              bool is_array) {
  NodeId table = kRoot;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::optional<NodeId> found = Find(table, parts[i]);
    if (!found) {
      if (!last) {
        table = Add(table, parts[i], Kind::kImplicitTable);
      } else if (is_array) {
        table = AddElement(Add(table, parts[i], Kind::kTableArray));
      } else {
        table = Add(table, parts[i], Kind::kTable);
      }
      continue;
    }
    const NodeId node = *found;
    const Kind kind = nodes_[node].kind;
    if (kind == Kind::kValue) return std::nullopt;
    if (!last) {
      // After two [[a]] headers, [a.b] lands in the second element, so b can be opened once per
      // element.
      table = kind == Kind::kTableArray ? nodes_[node].last_element : node;
      continue;
    }
    if (is_array) {
      if (kind != Kind::kTableArray) return std::nullopt;
      table = AddElement(node);
    } else {
      // A table created on the way to a deeper one may be defined once by its own header.
      if (kind != Kind::kImplicitTable) return std::nullopt;
      // [a.b] followed by [a] is accepted here; the new kind makes a second [a] fail the check
      // above.
      nodes_[node].kind = Kind::kTable;
      table = node;
    }
  }
  return table;
}

std::optional<TomlTableTree::NodeId> TomlTableTree::Find(NodeId table,
                                                         const std::string& key) const {
  auto it = children_.find({table, key});
  if (it == children_.end()) return std::nullopt;
  return it->second;
}

TomlTableTree::NodeId TomlTableTree::Add(NodeId table, const std::string& key, Kind kind) {
  const NodeId id = nodes_.size();
  nodes_.push_back(Node{kind});
  children_.emplace(std::make_pair(table, key), id);
  return id;
}

TomlTableTree::NodeId TomlTableTree::AddElement(NodeId array) {
  const NodeId id = nodes_.size();
  nodes_.push_back(Node{Kind::kTable});
  // The element has no entry in children_, so later headers reach it through this index alone.
  nodes_[array].last_element = id;
  return id;
}

}  // namespace conf
