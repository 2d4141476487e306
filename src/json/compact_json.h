#pragma once
// A JSON text read straight from a system text (code page 936) into a compact,
// read-only tree: one array of nodes, strings as pieces of one buffer. Pages and
// answers are read many times more often than changed, and building the general
// tree for every one of them cost several times the page's decompression.
//
// It reads exactly what AnsiToUtf8 of the text followed by a strict JSON parse
// reads: the text ends at its first NUL, a trail byte is never taken for
// structure, numbers are held as doubles, and text that does not parse (or nests
// deeper than kMaxJsonDepth) gives nothing. Strings are held as UTF-8; a string of
// plain ASCII without escapes is the text's own bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bv {

class CompactJson {
 public:
  enum class Kind : std::uint8_t { Null, False, True, Number, String, Array, Object };
  using NodeId = std::uint32_t;
  static constexpr NodeId kNone = 0xFFFFFFFFu;
  // Longer texts are left to the general tree: every offset here is 32 bits.
  static constexpr std::size_t kMaxText = std::size_t{1} << 30;

  // Nothing when the text is not one JSON value, nests too deeply or is too long.
  static std::unique_ptr<CompactJson> Read(std::string_view text);

  CompactJson(const CompactJson&) = delete;
  CompactJson& operator=(const CompactJson&) = delete;

  NodeId Root() const { return 0; }
  Kind KindOf(NodeId node) const { return nodes_[node].kind; }
  double Number(NodeId node) const;
  std::string_view Utf8(NodeId node) const {
    return {chars_.data() + nodes_[node].payload, nodes_[node].size};
  }
  // Elements of an array; members of an object as written, repeated names included.
  std::size_t Size(NodeId node) const { return nodes_[node].size; }
  NodeId Element(NodeId array, std::size_t index) const {
    return children_[nodes_[array].payload + index];
  }
  NodeId MemberName(NodeId object, std::size_t index) const {
    return children_[nodes_[object].payload + 2 * index];
  }
  NodeId MemberValue(NodeId object, std::size_t index) const {
    return children_[nodes_[object].payload + 2 * index + 1];
  }
  // The value of the last member so named (a repeated name takes its last value),
  // or kNone.
  NodeId Member(NodeId object, std::string_view name) const;

 private:
  friend class CompactReader;
  CompactJson() = default;

  struct Node {
    Kind kind;
    std::uint32_t size;     // string bytes, array elements or object members
    std::uint64_t payload;  // number bits, offset in chars_ or in children_
  };

  std::vector<Node> nodes_;
  std::vector<NodeId> children_;  // an object's children go name, value, name, ...
  std::string chars_;             // the text itself, then the decoded strings
  // Member positions of wide objects, made by the first lookup in each: loops over
  // long arrays look the same members up again for every element.
  mutable std::unordered_map<NodeId, std::unordered_map<std::string_view, NodeId>> wide_;
};

}  // namespace bv
