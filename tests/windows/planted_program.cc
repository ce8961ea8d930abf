// tests/windows/planted_program.cc: a stranger's msort.exe, put into a log
// folder by the tests: were it ever started, it would leave PLANTED.RAN in
// its current directory and end with 5.

#include <fstream>

int main() {
  std::ofstream("PLANTED.RAN") << "planted msort.exe ran\r\n";
  return 5;
}
