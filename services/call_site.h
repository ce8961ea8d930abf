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

// The call site of the service call begun last (on the main thread, where
// the tool's own code calls the services): a failure that leaves a service
// or the tool's own code as an exception, instead of through fatal_error
// (a string the tool makes with no memory left for it), is reported at the
// address of that call. Noted by the statement checks on entry to every
// service; one store.
namespace detail {
inline CallSite last_service_call{};
}
inline void note_service_call(const CallSite& site) { detail::last_service_call = site; }
inline const CallSite& last_service_call() { return detail::last_service_call; }

Address address_of(const CallSite& site);
// "SSSS:OOOO" with upper-case hexadecimal digits.
std::string format_address(const Address& address);

}  // namespace services
