// The ending: report layout, exit status, its steps, and a failure during
// the ending reported once more with the address of the call that started
// the ending.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "messages/messages.h"
#include "services/console/console.h"
#include "services/ending.h"
#include "tests/support/exit_seam.h"

namespace {

using services::Address;
using services::report_bytes;


// Every test runs its piece in the protected call, as a program does.
class EndingTest : public ::testing::Test {};

TEST(ReportBytes, NumberedCodeHasTextAndLocation) {
  EXPECT_EQ(report_bytes(53, Address{0x2006, 0x00AF}),
            "\r\nDatei nicht gefunden in Zeile Keine Zeilennummer in Modul KRENVATO an Adresse 2006:00AF\r\n");
}

TEST(ReportBytes, TextsAreCodePage437) {
  // "Überlauf": Ü is 9Ah.
  EXPECT_EQ(report_bytes(6, Address{0x2006, 0xBEEF}).substr(0, 11), "\r\n\x9a" "berlauf ");
}

TEST(ReportBytes, StartupCodesHaveTextOnly) {
  EXPECT_EQ(report_bytes(0x9803, Address{1, 2}), "\r\nDOS-Speicherbereich Fehler\r\n");
  EXPECT_EQ(report_bytes(0x98FF, Address{1, 2}), "\r\nFehler kann nicht ausgegeben werden\r\n");
}

TEST(ReportBytes, UnknownCodesUseMessage10FF) {
  for (messages::Code code : {messages::Code{1}, messages::Code{99}, messages::Code{0x9123}}) {
    std::string r = report_bytes(code, Address{0x2006, 0x0001});
    EXPECT_EQ(r.rfind("\r\nFehler kann nicht ausgegeben werden in Zeile ", 0), 0u) << code;
  }
}

TEST(ExitStatus, FollowsHowTheRunEnded) {
  struct Case {
    messages::Code code;
    int status;
  } cases[] = {{0, 0}, {53, 53}, {255, 255}, {6, 6}, {0x800D, 130}, {0x9000, 255}, {0x9803, 255}, {0x9A02, 255}};
  for (const Case& c : cases) EXPECT_EQ(services::exit_status_for(c.code), c.status) << c.code;
}

TEST(CallSite, AddressIsStableAndTellsCallsApart) {
  auto here = [](services::CallSite s = services::CallSite::current()) { return services::address_of(s); };
  Address a = here();
  Address b = here();
  EXPECT_EQ(a.segment, services::kCodeSegment);
  EXPECT_EQ(b.segment, services::kCodeSegment);
  EXPECT_NE(a.offset, b.offset);
  EXPECT_EQ(services::format_address(Address{0x2006, 0x0A0F}), "2006:0A0F");
}

// The run's own step of the ending, failing at will: the first call fails
// once, as a full medium would while writing a work file, and is not
// retried.
std::vector<std::string> hook_log;
bool first_close_fails = false;
services::CallSite failing_site;

void closing_hook() {
  hook_log.push_back("close");
  if (first_close_fails) {
    first_close_fails = false;  // the failed file is dropped
    services::fatal_error(61, failing_site);
  }
}

TEST_F(EndingTest, EndProgramRunsHooksAndExitsZero) {
  hook_log.clear();
  services::RunOutcome o = services::run_protected(
      [] {
        services::end_program();
        ADD_FAILURE() << "end_program returned";
      },
      closing_hook);
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(hook_log, std::vector<std::string>{"close"});
}

TEST_F(EndingTest, FailureDuringEndingReplacesCodeAndRestartsEnding) {
  hook_log.clear();
  first_close_fails = true;
  services::RunOutcome o = services::run_protected(
      [] {
        services::fatal_error(62);
        ADD_FAILURE() << "fatal_error returned";
      },
      closing_hook);
  EXPECT_EQ(o.exit_status, 61);  // the status of the last report
  EXPECT_EQ(o.code, 61);
  EXPECT_EQ(hook_log, (std::vector<std::string>{"close", "close"}));
}

TEST_F(EndingTest, BreakEndsWithCode800D) {
  services::RunOutcome o = services::run_protected([] { services::report_break(); });
  EXPECT_EQ(o.exit_status, 130);
  EXPECT_EQ(o.code, 0x800D);
}

TEST_F(EndingTest, PieceThatReturnsHasNotEndedTheRun) {
  hook_log.clear();
  services::RunOutcome o = services::run_protected([] {}, closing_hook);
  EXPECT_FALSE(o.ended);
  EXPECT_TRUE(hook_log.empty());
}

TEST_F(EndingTest, NextRunStartsAfresh) {
  EXPECT_EQ(services::run_protected([] { services::fatal_error(53); }).code, 53);
  services::RunOutcome o = services::run_protected([] { services::end_program(); });
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(services::current_code(), 0);
}

// Standard output of the pieces run meanwhile, captured in a file.
class CapturedStdout {
 public:
  CapturedStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    std::FILE* f = std::tmpfile();
    file_ = f;
    ::dup2(::fileno(f), 1);
  }
  ~CapturedStdout() { restore(); }
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

// Whatever else leaves the run ends it through the same ending: no memory,
// or no thread or process to be had, is code 7, anything else the internal
// failure (9000h, status 255); the report carries the address of the
// service call under way, and the ending's steps run.
TEST_F(EndingTest, ExceptionsThatLeaveTheRunEndItWithAReport) {
  struct Case {
    const char* name;
    void (*thrower)();
    services::Code code;
    int status;
  } cases[] = {
      {"no memory", [] { throw std::bad_alloc(); }, 7, 7},
      {"no thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }, 7, 7},
      {"other system error", [] { throw std::system_error(std::make_error_code(std::errc::invalid_argument)); },
       messages::kInternalFailure, 255},
      {"logic", [] { throw std::out_of_range("index"); }, messages::kInternalFailure, 255},
      {"no exception class", [] { throw 42; }, messages::kInternalFailure, 255},
  };
  static const services::CallSite site = services::CallSite::current();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hook_log.clear();
    CapturedStdout out;
    services::RunOutcome o = services::run_protected(
        [&c] {
          services::note_service_call(site);
          c.thrower();
        },
        closing_hook);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.exit_status, c.status);
    EXPECT_EQ(hook_log, std::vector<std::string>{"close"});
    EXPECT_EQ(out.text(), report_bytes(c.code, services::address_of(site)));
  }
}

// Before any service call the report carries the protected call's address.
TEST_F(EndingTest, ExceptionBeforeAnyServiceCallIsReportedAtTheProtectedCall) {
  const services::CallSite site = services::CallSite::current();
  CapturedStdout out;
  services::RunOutcome o = services::run_protected([] { throw std::bad_alloc(); }, site);
  EXPECT_EQ(o.code, 7);
  EXPECT_EQ(out.text(), report_bytes(7, services::address_of(site)));
}

// A step of the ending that throws is reported with the ending's address
// and left out when the ending starts again; the steps after it (here the
// console handed back) still run.
void hand_back_noted() { hook_log.push_back("after"); }

TEST_F(EndingTest, HookThatThrowsIsReportedOnceAndNotRunAgain) {
  hook_log.clear();
  int throws = 0;
  static const services::CallSite site = services::CallSite::current();
  services::EndingConsole noting;
  noting.hand_back = hand_back_noted;
  const services::EndingConsole before = services::set_ending_console(noting);
  CapturedStdout out;
  services::RunOutcome o = services::run_protected([] { services::fatal_error(62, site); },
                                                   [&throws] {
                                                     ++throws;
                                                     throw std::bad_alloc();
                                                   });
  services::set_ending_console(before);
  EXPECT_EQ(throws, 1);
  EXPECT_EQ(std::count(hook_log.begin(), hook_log.end(), "after"), 1);
  EXPECT_EQ(o.code, 7);
  EXPECT_EQ(o.exit_status, 7);
  const Address at = services::address_of(site);
  EXPECT_EQ(out.text(), report_bytes(62, at) + report_bytes(7, at));
}

// A failure of the runtime layer ends the run at once: no step but the
// console handed back, status 255 whatever the code.
TEST_F(EndingTest, RuntimeLayerFailureSkipsTheStepsButTheHandBack) {
  hook_log.clear();
  services::EndingConsole noting;
  noting.hand_back = hand_back_noted;
  const services::EndingConsole before = services::set_ending_console(noting);
  CapturedStdout out;
  services::RunOutcome o = services::run_protected([] { services::fatal_error(0x9A02); }, closing_hook);
  services::set_ending_console(before);
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.code, 0x9A02);
  EXPECT_EQ(o.exit_status, 255);
  EXPECT_EQ(hook_log, std::vector<std::string>{"after"});
  EXPECT_EQ(out.text(), messages::message(messages::kMsgRuntimeError) + messages::text_of(0x9A02));
}

// A break signal that arrives once the ending has begun, after its very
// last step (everything handed back, the exit to follow), changes nothing:
// the process exits with the run's own status.
void run_and_end(int signal_number, bool normal_end) {
  services::console::start();
  services::RunOutcome o = services::run_protected([normal_end] {
    services::console::statement_check();  // the break handlers are in place
    if (normal_end) services::end_program();
    services::fatal_error(53);
  });
  ::raise(signal_number);
  ::_exit(o.exit_status);
}

TEST(EndingDeathTest, BreakSignalAfterTheEndingBeganKeepsTheStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(run_and_end(signal_number, false), ::testing::ExitedWithCode(53), "");
    EXPECT_EXIT(run_and_end(signal_number, true), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
