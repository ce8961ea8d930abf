// tests/windows/platform/resources_test.cc: the Windows programs read back
// as Windows reads them: the version resource (product, version,
// description), the application manifest (code page, long names, the
// systems), and the console subsystem of the PE header.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/win32_calls.h"
#include "tests/support/scratch_dir.h"

namespace {

using platform::win32::to_bytes;
using platform::win32::to_wide;

// One shipped program: path is the file the tests open, while the other two fields are the strings
// its version resource must hold.
struct Program {
  const char* path;
  const char* file_name;
  const char* description;
};

// Each test loops over this one table, so a row added here is put through the version, manifest
// and subsystem checks alike. It is built at the first call and lives to the end of the process.
const std::vector<Program>& programs() {
  static const std::vector<Program> p = {
      {KRENVATO_EXE, "krenvato.exe", "KRENVATO - verkleinert PUSALIDE.LOG zu KRENVATO.LOG"},
      {MSORT_EXE, "msort.exe", "KRENVATO - Sortierprogramm msort"},
  };
  return p;
}

// One string of the German Unicode block of path's version resource.
std::string version_string(const std::vector<char>& info, const char* name) {
  // The block name is two hexadecimal numbers run together: language 0407, German, and code page
  // 04B0, which is 1200, UTF-16. Strings filed under another pair are not found by this key.
  std::wstring key = L"\\StringFileInfo\\040704B0\\" + to_wide(name);
  void* value = nullptr;
  UINT length = 0;
  // A missing or empty string comes back as a visible word, so the comparison fails with readable
  // text and no null pointer is converted.
  if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return "(none)";
  return to_bytes(static_cast<const wchar_t*>(value));
}

TEST(WindowsResources, EachProgramCarriesItsVersionResource) {
  for (const Program& p : programs()) {
    std::wstring path = to_wide(p.path);
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u) << p.path;
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data())) << p.path;
    EXPECT_EQ(version_string(info, "ProductName"), "KRENVATO");
    EXPECT_EQ(version_string(info, "ProductVersion"), "1.01");
    EXPECT_EQ(version_string(info, "FileVersion"), "1.01");
    EXPECT_EQ(version_string(info, "FileDescription"), p.description);
    EXPECT_EQ(version_string(info, "OriginalFilename"), p.file_name);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block gives the binary version record. The pointer leads into info, so it is good
    // only while that vector lives.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The major number sits in the high word and the minor in the low one: 1.1 is 65536 + 1 =
    // 65537. These numbers are stored apart from the version strings above.
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 1u) << "1.1";
    EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 1u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  }
}

std::string manifest_of(const char* path) {
  // Mapped as data, the program is only read: none of its code runs.
  HMODULE image = ::LoadLibraryExW(to_wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (image == nullptr) return {};
  std::string text;
  // Type 24 is RT_MANIFEST, and ID 1 is where an executable keeps the manifest for its own
  // process.
  HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  HGLOBAL loaded = found != nullptr ? ::LoadResource(image, found) : nullptr;
  // The resource has no terminating zero, so its size sets the length. The copy must be made
  // before FreeLibrary takes the mapping away.
  if (loaded != nullptr) text.assign(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(image, found));
  ::FreeLibrary(image);
  return text;
}

TEST(WindowsResources, EachProgramCarriesItsManifest) {
  for (const Program& p : programs()) {
    std::string m = manifest_of(p.path);
    ASSERT_FALSE(m.empty()) << p.path;
    // The parts are matched as literal text, so a change of attribute order or spacing in the
    // manifest fails here too.
    for (const char* part : {"<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8<",
                             "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
                             "<requestedExecutionLevel level=\"asInvoker\"",
                             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                             "version=\"1.1.0.0\""})
      EXPECT_NE(m.find(part), std::string::npos) << p.path << " lacks " << part;
  }
}

TEST(WindowsResources, EachProgramIsAConsoleProgram) {
  for (const Program& p : programs()) {
    std::string image = test_support::read_file(p.path);
    // The four bytes read at 0x3C end at 0x40.
    ASSERT_GT(image.size(), 0x40u);
    std::uint32_t pe = 0;
    std::memcpy(&pe, image.data() + 0x3C, sizeof pe);
    // The optional header follows the 4-byte signature and the 20-byte file
    // header; its Subsystem field is at offset 68.
    std::size_t at = pe + 4 + 20 + 68;
    // With the PE header at 128, the field is at 128 + 92 = 220.
    ASSERT_LT(at + 2, image.size());
    std::uint16_t subsystem = 0;
    std::memcpy(&subsystem, image.data() + at, sizeof subsystem);
    EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI) << p.path;
  }
}

}  // namespace
