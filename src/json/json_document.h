#pragma once
// A JSON value queried by path expressions ("data.dash.video[2].baseUrl").
//
// Copies share one document until one of them runs Parse, which gives that copy a
// document of its own. Texts in and out are system texts (code page 936). Input is
// only ever parsed as data. A document belongs to one thread at a time.

#include <memory>
#include <vector>

#include "net/text.h"

namespace bv {

// Type codes as TypeOf answers them.
enum class JsonType : int {
  Missing = 0,  // missing, or null
  Boolean = 1,
  Number = 2,
  Object = 4,
  Array = 5,
  String = 6,
  Other = -1,  // anything else, including a path whose parent is missing
};

// A path: member names joined by "." with "[n]" element indexes; a path that starts
// with "[" addresses an element of a root array.
using JsonPath = std::string_view;

// No document is nested deeper than this: deeper JSON text does not parse, and a
// value that would end up deeper is not stored.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Loops over outside data (pages, API answers) visit at most this many elements:
// more than any real list holds, few enough to pass in a blink.
inline constexpr int kMaxOutsideItems = 4096;

class JsonDocument {
 public:
  JsonDocument();                                     // Initialise: the root is an empty object
  JsonDocument(const JsonDocument& other) = default;  // Copy: shares the document
  JsonDocument& operator=(const JsonDocument& other) = default;
  ~JsonDocument() = default;  // Destroy

  JsonDocument Copy() const { return *this; }
  void Destroy();
  void Initialise();

  bool Parse(std::string_view text);
  Text ToText() const;
  void SetText(JsonPath path, std::string_view value, bool isJson = false);
  void SetExpression(JsonPath path, std::string_view jsonText);
  void SetNumber(JsonPath path, double value);
  double GetNumber(JsonPath path) const;
  Text GetJson(JsonPath path) const;
  Text GetText(JsonPath path, bool asJson = false) const;
  JsonDocument GetObject(JsonPath path) const;
  int Count(JsonPath path = {}) const;
  // For loops over outside data: the element count of a real array at `path`, at
  // most `cap`; 0 for anything else. Unlike Count, an object's "length" member is
  // never taken for a count.
  int ArrayCount(JsonPath path, int cap = kMaxOutsideItems) const;
  void Push(std::string_view value, JsonPath path = {}, bool raw = false);
  JsonDocument GetItemObject(int index, JsonPath path = {}) const;
  Text GetItemText(int index, JsonPath path = {}, bool asJson = false) const;
  void SetItem(int index, std::string_view value, bool raw = false);
  void RemoveItem(int index);
  void RemoveElement(JsonPath path);
  void Remove(JsonPath path);
  void Reset(JsonType type);
  void SetRoot(std::string_view value, bool raw = false);
  bool Exists(JsonPath path) const;
  std::vector<Text> Keys(JsonPath path = {}) const;
  JsonType TypeOf(JsonPath path = {}) const;
  void Clear();
  // A further reference to this document's state: a copy that shares it (and so
  // sees every change) until one of the two runs Parse.
  JsonDocument EngineObject() const { return *this; }
  // Whether this object has a document at all (false after Destroy).
  bool HasEngine() const { return static_cast<bool>(state_); }

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace bv
