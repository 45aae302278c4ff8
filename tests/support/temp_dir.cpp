/*
 * Makes a uniquely named folder under the system temporary directory, removes it with all its
 * content when destroyed, and reads and writes whole files as byte strings.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace sirta::test {

// The name joins the hint, a steady-clock stamp, a random number and a process-wide counter.
// create_directory returns false when the name already exists, so a clash only costs another
// attempt, up to 100. The stored path ends with a separator so that file names can be appended
// directly.
TempDir::TempDir(const std::string& hint) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("sirta-" + hint + "-" + std::to_string(stamp) + "-" +
                                                      std::to_string(random()) + "-" + std::to_string(counter++));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string() + std::string(1, static_cast<char>(fs::path::preferred_separator));
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code error;
  // Because path_ ends with a separator, parent_path gives the folder itself.
  const fs::path root = fs::path(path_).parent_path();
  // The code under test may have made the folder the working directory.
  const fs::path current = fs::current_path(error);
  if (!error) {
    auto relative = current.lexically_relative(root);
    // When the working directory is the folder itself, the relative path is ".", which also moves
    // it out. A path outside the folder starts with "..".
    if (!relative.empty() && *relative.begin() != "..") fs::current_path(fs::temp_directory_path(), error);
  }
  // Read-only folders made by the tests must not keep their content.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  std::error_code walking;
  for (auto it = fs::recursive_directory_iterator(root, walking);
       !walking && it != fs::recursive_directory_iterator(); it.increment(walking))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(root, error);
}

// With IfMissing::Empty, a path that does not exist yields an empty string. symlink_status makes a
// dangling link count as present, so it still throws. Any other failure to open throws.
std::string ReadBytes(const std::string& path, IfMissing ifMissing) {
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in && ifMissing == IfMissing::Empty) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(fs::path(path), error))) return {};
  }
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Truncates, so the file holds exactly the given bytes.
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace sirta::test
