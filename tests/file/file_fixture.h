// A scratch folder for the file and pack tests, and the clean state they start from.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/file.h"
#include "platform/machine.h"
#include "tools/assetkit/assetkit.h"

class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetPackFile();
    ResetMachine();
    // A death test's child runs the test again from the start: it works in its parent's
    // folder, which the parent removes.
    if (const char* inherited = std::getenv(kFolderVariable)) {
      folder = inherited;
      return;
    }
    auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Unique per process too: several builds may run the same test at once.
    std::string name =
        "varnelle-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name();
    for (char& c : name) c = c == '/' ? '-' : c;
    folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv(kFolderVariable, folder.c_str(), 1);
    ownsFolder = true;
  }
  void TearDown() override {
    ResetPackFile();
    ResetMachine();
    if (ownsFolder) {
      std::filesystem::remove_all(folder);
      unsetenv(kFolderVariable);
    }
  }

 public:
  std::string Path(const std::string& name) const { return (folder / name).string(); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    assetkit::WriteFileBytes(Path(name), bytes);
    return Path(name);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  std::filesystem::path folder;

 private:
  static constexpr const char* kFolderVariable = "VARNELLE_TEST_FOLDER";
  bool ownsFolder = false;
};
