// msort/diagnostics.cc: building the reports of msort/diagnostics.h from
// the message texts.

#include "msort/diagnostics.h"

#include "messages/messages.h"
#include "platform/failure_kind.h"

namespace msort {
namespace {

namespace text = messages::text;

const std::string& what_failed(Step step) {
  // There is no default, so a compiler can warn when Step gains a value without a text here. The
  // return after the switch covers a value outside the enumerators.
  switch (step) {
    case Step::read_input: return text::msort_read_failed();
    case Step::write_output: return text::msort_write_failed();
    case Step::create_scratch: return text::msort_scratch_create_failed();
    case Step::write_scratch: return text::msort_scratch_write_failed();
    case Step::read_scratch: return text::msort_scratch_read_failed();
  }
  return text::msort_read_failed();
}

// The condition in the words of the tool's own message table where it has
// them, else the system's own number.
std::string why(const platform::Error& error) {
  using platform::FailureKind;
  // The pairing of refusals follows text_for in kcmd/report.cc: write protection gets the text of
  // code 70, refused access that of code 75. Keep both in step, so that one condition reads alike
  // in both programs.
  switch (platform::classify_failure(error)) {
    case FailureKind::full_medium: return messages::text_of(messages::code::kDiskFull);
    case FailureKind::write_protected: return messages::text_of(messages::code::kAccessDenied);
    case FailureKind::access_refused: return messages::text_of(messages::code::kPathFileAccess);
    case FailureKind::path_missing: return messages::text_of(messages::code::kPathNotFound);
    case FailureKind::device_failure: return messages::text_of(messages::code::kDeviceIoError);
    case FailureKind::no_memory: return messages::text_of(messages::code::kOutOfMemory);
    case FailureKind::too_many_files: return messages::text_of(messages::code::kTooManyFiles);
    case FailureKind::output_closed: return text::msort_output_closed();
    case FailureKind::not_open: return text::msort_not_open();
    case FailureKind::other: break;
  }
  // Reached for FailureKind::other; system number 5 gives "Systemfehler Nr. 5".
  return text::msort_system_error() + std::to_string(error.system_number);
}

const std::string kLineEnd = "\r\n";

}  // namespace

// A device failure while reading the input gives "msort: Fehler beim Lesen der Eingabe:
// Geräte-E/A-Fehler" and CR LF. The pieces are already code page 437, so they are joined without
// conversion.
std::string failure_report(const SortFailure& failure) {
  return text::msort_prefix() + what_failed(failure.step) + ": " + why(failure.error) + kLineEnd;
}

std::string no_memory_report() {
  return text::msort_prefix() + messages::text_of(messages::code::kOutOfMemory) + kLineEnd;
}

// kInternalFailure is 9000h, not below 256, so text_of looks it up under that very number and
// finds "Zeichenkettenbereich beschädigt".
std::string internal_failure_report() {
  return text::msort_prefix() + messages::text_of(messages::kInternalFailure) + kLineEnd;
}

// The argument goes in byte for byte, unconverted. No line end follows the usage text, which
// brings its own.
std::string usage_report(const std::string& refused_argument) {
  return text::msort_prefix() + text::msort_bad_argument() + refused_argument + kLineEnd + text::msort_usage();
}

}  // namespace msort
