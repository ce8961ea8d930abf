// bench/text_files_bench.cc: throughput of the line reader and the text file
// service, the hot path of a run over a large log.
//
// Reads the log named by KRENVATO_BENCH_LOG, or else a generated log of
// 256 MiB (separator, marker and body lines of 40 to 90 bytes, CR LF) in
// TMPDIR. Reports bytes per second for:
//   LineReaderLines      LineReader::read_line alone
//   TextFilesReadLines   open_input, then at_end / read_line_into per line,
//                        as the phases read
//   TextFilesWriteLines  write_line of the same lines to a new file, in
//                        512-byte blocks

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "services/line_reader.h"
#include "services/text_files.h"

namespace {

std::string generate_log(std::size_t bytes) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/krenvato-bench-XXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) std::abort();
  std::mt19937 rng(1);
  std::string chunk;
  std::size_t written = 0;
  const std::string separator(72, '=');
  while (written < bytes) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      chunk += separator + "\r\n";
      chunk += "Datei: C:\\DATEN\\F" + std::to_string(rng() % 100000) + ".TXT\r\n";
      for (int i = 0; i < 12; ++i) chunk += std::string(40 + rng() % 50, static_cast<char>('a' + rng() % 26)) + "\r\n";
    }
    if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
    written += chunk.size();
  }
  ::close(fd);
  return path;
}

struct BenchLog {
  std::string path;
  bool generated = false;
  long long size = 0;
  BenchLog() {
    if (const char* given = std::getenv("KRENVATO_BENCH_LOG")) {
      path = given;
    } else {
      path = generate_log(256u << 20);
      generated = true;
    }
    int fd = ::open(path.c_str(), O_RDONLY);
    size = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
  }
  ~BenchLog() {
    if (generated) std::remove(path.c_str());
  }
};

const BenchLog& bench_log() {
  static BenchLog log;
  return log;
}

void LineReaderLines(benchmark::State& state) {
  const BenchLog& log = bench_log();
  std::size_t lines = 0;
  for (auto _ : state) {
    int fd = ::open(log.path.c_str(), O_RDONLY);
    services::LineReader reader(fd);
    std::string line;
    while (reader.read_line(line)) ++lines;
    ::close(fd);
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(state.iterations() * log.size);
}
BENCHMARK(LineReaderLines)->Unit(benchmark::kMillisecond);

void TextFilesReadLines(benchmark::State& state) {
  const BenchLog& log = bench_log();
  std::size_t bytes = 0;
  for (auto _ : state) {
    services::open_input(1, log.path);
    services::Text line;
    while (services::at_end(1) == services::kNotAtEnd) {
      services::read_line_into(1, line);
      bytes += line.size();
    }
    services::close_file(1);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetBytesProcessed(state.iterations() * log.size);
}
BENCHMARK(TextFilesReadLines)->Unit(benchmark::kMillisecond);

void TextFilesWriteLines(benchmark::State& state) {
  const BenchLog& log = bench_log();
  // Spelled in upper case, as the service creates new files.
  std::string out = log.path.substr(0, log.path.rfind('/')) + "/KRENVATO-BENCH.OUT";
  for (auto _ : state) {
    services::open_input(1, log.path);
    services::open_output(2, out);
    services::Text line;
    while (services::at_end(1) == services::kNotAtEnd) {
      services::read_line_into(1, line);
      services::write_line(2, line);
    }
    services::close_all();
  }
  std::remove(out.c_str());
  state.SetBytesProcessed(state.iterations() * log.size);
}
BENCHMARK(TextFilesWriteLines)->Unit(benchmark::kMillisecond);

}  // namespace
