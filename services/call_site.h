// services/call_site.h: where a service was called from.
//
// Every service operation takes the caller's source location as a defaulted
// last argument, so a failure deep inside a service is reported with the
// address of the call that the tool's own code made. The address is two
// groups of four hexadecimal digits: a segment that is the same in every run
// of every build, and an offset derived from the caller's file name, line and
// column, which is stable from run to run of one build and tells the call
// sites apart.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace services {

using CallSite = std::source_location;

struct Address {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

inline constexpr std::uint16_t kCodeSegment = 0x2006;

Address address_of(const CallSite& site);
// "SSSS:OOOO" with upper-case hexadecimal digits.
std::string format_address(const Address& address);

}  // namespace services
