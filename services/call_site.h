// services/call_site.h: where a service was called from.
//
// Every service operation takes the caller's source location as a defaulted
// last argument, so a failure deep inside a service is reported with the
// address of the call that the tool's own code made. The address is two
// groups of four hexadecimal digits: a segment that is the same in every run
// of every build, and an offset derived from the caller's file name, line and
// column, which is stable from run to run of one build and tells the call
// sites apart.
//
// CallSite is std::source_location where the standard library has it. With
// clang before 15 the header is there but unusable (it needs a builtin that
// clang only has from 15 on); there CallSite is a class of the same interface
// built on __builtin_FILE, __builtin_LINE and __builtin_COLUMN, which give
// the same file, line and column, so the addresses stay the same.
#pragma once

#include <cstdint>
#include <string>
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace services {

#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
class CallSite {
 public:
  constexpr CallSite() noexcept = default;
  // The builtins in the default arguments take the place of the outermost
  // call whose default arguments they belong to: the caller of a service
  // declared with `CallSite site = CallSite::current()`.
  static constexpr CallSite current(const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
                                    std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    CallSite site;
    site.file_ = file;
    site.line_ = line;
    site.column_ = column;
    return site;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};
#endif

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
