/*
 * Ties a directory on the host to the life of an object; names are taken relative to it, and write
 * and read move raw bytes and throw when a file cannot be opened.
 */
#include "testing/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dirarad::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path() / "drXXXXXX") {}

TempDir::TempDir(const std::filesystem::path& pattern) {
  // mkdtemp writes the chosen name over the X's, so it needs a buffer it can change.
  std::string name = pattern.string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
  path_ = name;
  // mkdtemp gives access to the owner alone.
  std::filesystem::permissions(path_, std::filesystem::perms::all);
}

TempDir::~TempDir() {
  // A destructor must not throw, so a failed removal is passed over.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

bool TempDir::exists(const std::string& name) const {
  // The link itself is looked at, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dirarad::testing
