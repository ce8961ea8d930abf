// kcmd/file_names.cc: is_null_device and path_of.

#include "kcmd/file_names.h"

#include "platform/interpreter_files.h"
#include "services/names.h"

namespace kcmd {

bool is_null_device(const std::string& name) {
  std::string upper = services::names::upper_ascii(name);
  return upper == "NUL" || upper == "NUL:";
}

std::string path_of(const std::string& name) {
  // Tested before resolve, so the device name never becomes an ordinary file. "Nul:" matches here;
  // "nul.txt" does not and is resolved.
  if (is_null_device(name)) return platform::kNullDevice;
  return services::names::resolve(name).path;
}

}  // namespace kcmd
