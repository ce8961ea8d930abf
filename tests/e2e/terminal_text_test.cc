// End-to-end on a real pseudo-terminal: the texts msort, kcmd and the help
// write reach a terminal in the locale's character set (UTF-8 also in the C
// locale, ISO 8859-15 in such a locale) and a file as code page 437 bytes.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "messages/cp437.h"
#include "messages/messages.h"
#include "tests/support/process_runner.h"
#include "tests/support/pty_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using messages::Charset;
using test_support::PtyRun;
using test_support::run_on_pty;

// A Unix socket: opening it as a file fails with ENXIO, which kcmd reports
// as a device failure, "Geräte-E/A-Fehler".
void make_socket(const std::string& path) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(s);
}

struct TextCase {
  const char* name;
  std::string (*program)();
  std::vector<std::string> args;
  bool on_stderr;                 // the text goes to standard error, else standard output
  std::string (*expected)();      // code page 437 bytes
};

std::string msort_refusal() {
  return messages::text::msort_prefix() + messages::text::msort_bad_argument() + "-Sx\r\n" +
         messages::text::msort_usage();
}
std::string kcmd_device_failure() { return messages::text_of(57) + "\r\n"; }
std::string krenvato_help() { return messages::text::krenvato_help(); }

const TextCase kCases[] = {
    {"MsortRefusal", test_support::msort_exe, {"-Sx"}, true, msort_refusal},
    {"KcmdReport", test_support::kcmd_exe, {"/C", "msort <SOCK"}, true, kcmd_device_failure},
    {"KrenvatoHelp", test_support::krenvato_exe, {"--help"}, false, krenvato_help},
};

struct Setting {
  const char* name;
  const char* lang;      // LANG, or nullptr for none (the C locale)
  bool generated;        // LOCPATH names the generated ISO 8859-15 locale
  Charset charset;       // what a terminal gets
  bool on_terminal;      // the text's descriptor is the terminal, else a file
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

class TextOnTerminal : public ::testing::TestWithParam<std::tuple<TextCase, Setting>> {};

TEST_P(TextOnTerminal, ArrivesAsTheDescriptorExpects) {
  const auto& [text, setting] = GetParam();
  test_support::ScratchDir dir;
  make_socket(dir.file("SOCK"));
  PtyRun run;
  run.args = text.args;
  run.cwd = dir.path();
  run.env = {"PATH=/usr/bin:/bin"};
  if (setting.generated) {
    std::optional<std::string> locales = test_support::latin9_locale_path();
    if (!locales) GTEST_SKIP() << "localedef cannot make " << test_support::kLatin9Locale;
    run.env.push_back("LOCPATH=" + *locales);
  }
  if (setting.lang) run.env.push_back(std::string("LANG=") + setting.lang);
  bool text_on_terminal = setting.on_terminal;
  (text.on_stderr ? run.stderr_on_terminal : run.stdout_on_terminal) = text_on_terminal;
  (text.on_stderr ? run.stdout_on_terminal : run.stderr_on_terminal) = true;
  run.stdout_file = dir.file("out.bin");
  run.stderr_file = dir.file("err.bin");
  auto result = run_on_pty(text.program(), run);
  EXPECT_NE(result.exit_status, -1);
  std::string cp437 = text.expected();
  if (text_on_terminal) {
    EXPECT_EQ(result.terminal, messages::to_charset(cp437, setting.charset));
  } else {
    EXPECT_EQ(dir.read(text.on_stderr ? "err.bin" : "out.bin"), cp437);
    EXPECT_EQ(result.terminal, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextOnTerminal,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(
                           Setting{"CLocaleTerminal", nullptr, false, Charset::utf8, true},
                           Setting{"Latin9Terminal", test_support::kLatin9Locale, true, Charset::latin9, true},
                           // A locale that is not installed: the codeset in its name.
                           Setting{"Latin9ByNameTerminal", "xx_XX.ISO-8859-15@euro", false, Charset::latin9, true},
                           Setting{"Latin1ByNameTerminal", "xx_XX.ISO-8859-1", false, Charset::latin1, true},
                           Setting{"File", nullptr, false, Charset::utf8, false},
                           Setting{"Latin9File", test_support::kLatin9Locale, true, Charset::latin9, false})),
    [](const auto& p) {
      return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
    });

// The glyphs that matter in these texts, spelled out, so that a wrong table
// shows even where the expected bytes come from the same conversion.
TEST(TextOnTerminal, GermanLettersInEachCharset) {
  const std::string cp437 = messages::to_cp437("äöüÄÖÜß½─");
  EXPECT_EQ(messages::to_charset(cp437, Charset::utf8), "äöüÄÖÜß½─");
  EXPECT_EQ(messages::to_charset(cp437, Charset::latin1), "\xe4\xf6\xfc\xc4\xd6\xdc\xdf\xbd?");
  EXPECT_EQ(messages::to_charset(cp437, Charset::latin9), "\xe4\xf6\xfc\xc4\xd6\xdc\xdf??");
  EXPECT_EQ(messages::to_charset(cp437, Charset::ascii), "?????????");
}

}  // namespace
