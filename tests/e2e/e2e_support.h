// tests/e2e/e2e_support.h: expected console bytes shared by the end-to-end
// tests.
#pragma once

#include <string>

#include "messages/messages.h"

namespace e2e {

inline std::string crlf(const std::string& line) { return line + "\r\n"; }

// The three banner lines on the stream route.
inline std::string banner() {
  return crlf(messages::text::banner_title()) + crlf(messages::text::banner_author()) +
         crlf(messages::text::banner_web());
}

// The report line for code at any address: everything up to the address.
inline std::string report_prefix(messages::Code code) {
  return "\r\n" + messages::text_of(code) + " in Zeile Keine Zeilennummer in Modul KRENVATO an Adresse ";
}

}  // namespace e2e
