// tests/windows/support/scratch_dir_windows.cc: the scratch directories of
// tests/support/scratch_dir.h for the Windows build, on std::filesystem
// (no mkdtemp or file modes there).

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/scratch_dir.h"

namespace test_support {

// The process id keeps parallel test programs apart and the counter keeps directories within one
// program apart. A name left over from an earlier run makes create_directory return false, so the
// next number is tried: after -1 comes -2.
ScratchDir::ScratchDir() {
  static unsigned counter = 0;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = "krenvato-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      // Forward slashes, so that path() + "/NAME" compares equal to the names the services build.
      path_ = (base / name).generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
  // With an error code the removal does not throw out of the destructor; what cannot be deleted
  // stays behind.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const { write_file(file(name), bytes); }
std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }
bool ScratchDir::exists(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::exists(file(name), ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  // Binary, or "x\r\n" would reach the disk as "x\r\r\n".
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file inserts nothing and sets only the failbit of s, so the result is "", while a
  // missing file has thrown above.
  s << in.rdbuf();
  return s.str();
}

}  // namespace test_support
