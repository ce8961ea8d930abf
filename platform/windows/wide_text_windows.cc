// platform/windows/wide_text_windows.cc: the one place where the tool's
// byte strings meet the system's UTF-16 (see win32_calls.h): paths, the
// environment, command lines and printer names are UTF-8 bytes above the
// platform layer and UTF-16 in every call to the system.

#include <optional>
#include <string>
#include <string_view>

#include "platform/windows/win32_calls.h"

namespace platform::win32 {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

bool starts_with(const std::wstring& s, std::wstring_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The full name of path as the system forms it (separators '\', "." and
// ".." resolved against the current directory); empty if it cannot.
std::wstring full_name(const std::wstring& path) {
  DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  DWORD n = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return {};
  full.resize(n);
  return full;
}

}  // namespace

std::wstring to_wide(std::string_view bytes) {
  if (bytes.empty()) return {};
  int size = static_cast<int>(bytes.size());
  int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

std::string to_bytes(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

std::wstring system_path(const std::string& path) {
  std::wstring wide = to_wide(path);
  if (starts_with(wide, kLongPrefix) || starts_with(wide, L"\\\\.\\")) return wide;
  std::wstring full = full_name(wide);
  // A directory's full name must leave room for a 8.3 name (12 characters).
  if (full.size() < MAX_PATH - 12) return wide;
  if (starts_with(full, L"\\\\.\\") || starts_with(full, kLongPrefix)) return full;
  if (starts_with(full, L"\\\\")) return std::wstring(kLongUncPrefix) + full.substr(2);
  return std::wstring(kLongPrefix) + full;
}

std::optional<std::string> environment_variable(const wchar_t* name) {
  DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  DWORD n = ::GetEnvironmentVariableW(name, value.data(), needed);
  if (n >= needed) return std::nullopt;
  value.resize(n);
  return to_bytes(value);
}

std::string without_long_prefix(std::string path) {
  if (path.starts_with("\\\\?\\UNC\\")) return std::string("\\\\") + path.substr(8);
  if (path.starts_with("\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace platform::win32
