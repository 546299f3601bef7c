// Temporary directories for the tests that use the host's files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dirarad::testing {

// A fresh directory, removed with everything in it at the end of the test.
// Its path is pattern with its six trailing X made unique; by default it
// lies under the system's temporary directory. Readable and writable by
// every user, for the tests that run the program as an unprivileged one.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::filesystem::path& pattern);
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names in the directory, sorted.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

}  // namespace dirarad::testing
