#pragma once
// "--name value" and "--flag" command-line options of the benchmark programs.

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace bv::bench {

class Options {
 public:
  // Options start at argv[first]; a name followed by another name (or nothing) is
  // a flag.
  Options(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) {
      std::string name = argv[i];
      if (!name.starts_with("--")) throw std::runtime_error("unexpected argument " + name);
      name.erase(0, 2);
      if (i + 1 < argc && !std::string(argv[i + 1]).starts_with("--"))
        values_[name] = argv[++i];
      else
        values_[name] = "";
    }
  }

  bool Has(const std::string& name) const { return values_.contains(name); }
  std::string Text(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) throw std::runtime_error("missing --" + name);
    return found->second;
  }
  std::string Text(const std::string& name, const std::string& fallback) const {
    return Has(name) ? Text(name) : fallback;
  }
  long long Number(const std::string& name, long long fallback) const {
    return Has(name) ? std::stoll(Text(name)) : fallback;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace bv::bench
