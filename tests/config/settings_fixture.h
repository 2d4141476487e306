#pragma once
// Settings loaded from a config folder and environment of the test's own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace bv {

// Every variable LoadSettings reads, restored after each test; a config folder of
// the test's own.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    for (const char* name :
         {"BVSAVE_SITE_ORIGIN", "BVSAVE_API_ORIGIN", "BVSAVE_CONNECTIONS", "BVSAVE_SESSDATA",
          "BVSAVE_DOWNLOAD_FOLDER", "BVSAVE_SHORT_LINK_ORIGIN", "BVSAVE_PASSPORT_ORIGIN",
          "BVSAVE_REQUEST_INTERVAL", "BVSAVE_RISK_BACKOFF", "BVSAVE_RETRY_PAUSES",
          "XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      if (std::string_view(name).rfind("BVSAVE_", 0) == 0) unsetenv(name);
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bvsave-settings-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
  }
  ~SettingsTest() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::filesystem::remove_all(root_);
  }

  void WriteConfig(const std::filesystem::path& folder, const std::string& content) {
    std::filesystem::create_directories(folder / "bvsave");
    std::ofstream(folder / "bvsave" / "bvsave.conf") << content;
  }
  void WriteConfig(const std::string& content) { WriteConfig(root_ / "config", content); }

  std::filesystem::path root_;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace bv
