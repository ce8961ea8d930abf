// tests/windows/console_probe.cc: runs a program on the console it runs on,
// then reads the console's cells back and writes them to a file as UTF-8,
// one line per row of the window (trailing blanks dropped), then a line
// "cursor ROW COLUMN visible|hidden". What it reads is what the program
// left in the console's own buffer, not what a terminal emulator made of
// it. It exits with the program's exit code; the console's break keys are
// the program's (the probe's control routine only ignores them).
//
//   console_probe OUTPUT_FILE PROGRAM [ARGUMENT...]

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(wchar_t c) {
  char out[8];
  int n = ::WideCharToMultiByte(CP_UTF8, 0, &c, 1, out, sizeof out, nullptr, nullptr);
  return n > 0 ? std::string(out, static_cast<std::size_t>(n)) : std::string("?");
}

BOOL WINAPI ignore_break(DWORD) { return TRUE; }

int run(int argc, char** argv) {
  std::string line;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) line += ' ';
    line += std::string("\"") + argv[i] + "\"";
  }
  STARTUPINFOA info{};
  info.cb = sizeof info;
  PROCESS_INFORMATION child{};
  if (!::CreateProcessA(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &info, &child)) {
    std::fprintf(stderr, "console_probe: %s not started, error %lu\n", argv[2], ::GetLastError());
    return 126;
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  ::SetConsoleCtrlHandler(ignore_break, TRUE);
  int code = run(argc, argv);
  HANDLE console = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(console, &info)) return 125;
  SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  SMALL_RECT area = info.srWindow;
  if (!::ReadConsoleOutputW(console, cells.data(), {width, height}, {0, 0}, &area)) return 125;
  std::string text;
  for (SHORT r = 0; r < height; ++r) {
    std::string row;
    for (SHORT c = 0; c < width; ++c) row += utf8(cells[static_cast<std::size_t>(r * width + c)].Char.UnicodeChar);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    text += row + "\n";
  }
  CONSOLE_CURSOR_INFO cursor{};
  ::GetConsoleCursorInfo(console, &cursor);
  text += "cursor " + std::to_string(info.dwCursorPosition.Y - info.srWindow.Top + 1) + " " +
          std::to_string(info.dwCursorPosition.X - info.srWindow.Left + 1) + (cursor.bVisible ? " visible" : " hidden") +
          "\n";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 125;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return code;
}
