// tests/support/scratch_dir.cc: scratch directories for tests.

#include "tests/support/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

// Gives a test its own directory under /tmp and reads and writes whole files in binary, so bytes
// pass unchanged. The constructor throws when no directory can be made; the destructor restores
// the owner's rights before deleting, since a test may have taken them away.
ScratchDir::ScratchDir() {
  char name[] = "/tmp/krenvato-test-XXXXXX";
  if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name;
  // Open to every user, so a test may run the tool as an unprivileged user.
  ::chmod(name, 0777);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Make everything removable again, whatever a test changed.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // Errors go into ec and are not looked at, so a failed removal does not fail the test.
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const { write_file(file(name), bytes); }
std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }
bool ScratchDir::exists(const std::string& name) const {
  struct stat st {};
  // lstat looks at a link itself, so a dangling link counts as existing.
  return ::lstat(file(name).c_str(), &st) == 0;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Also catches a failed open, because the stream stays failed through the write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace test_support
