// services/call_site.cc: call-site addresses for the report.

#include "services/call_site.h"

#include <cstring>

namespace services {
namespace {

// FNV-1a over the bytes of s.
std::uint32_t fnv1a(std::uint32_t h, const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(s[i]);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

Address address_of(const CallSite& site) {
  // Only the file's base name counts, so the address does not depend on
  // where the source tree was checked out.
  const char* file = site.file_name();
  const char* base = std::strrchr(file, '/');
  base = base ? base + 1 : file;
  std::uint32_t h = fnv1a(2166136261u, base, std::strlen(base));
  const std::uint32_t position[2] = {site.line(), site.column()};
  h = fnv1a(h, reinterpret_cast<const char*>(position), sizeof position);
  return {kCodeSegment, static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFF))};
}

std::string format_address(const Address& address) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(9, ':');
  for (int i = 0; i < 4; ++i) {
    out[static_cast<std::size_t>(3 - i)] = kDigits[(address.segment >> (4 * i)) & 0xF];
    out[static_cast<std::size_t>(8 - i)] = kDigits[(address.offset >> (4 * i)) & 0xF];
  }
  return out;
}

}  // namespace services
