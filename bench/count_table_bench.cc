// bench/count_table_bench.cc: the count table's memory per name and its
// speed, on count lines as the name count writes them (48-byte DOS paths,
// count 1 or 2).
//
// Counters: bytes_per_name, the table's allocated blocks over the names;
// names_in_budget, how many such names the shrink's budget holds.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool/counts/count_store.h"
#include "tool/counts/count_table.h"

namespace {

// A 48-byte path, distinct for every i, in sorted order as in a count file.
std::string name_of(std::size_t i) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "C:\\DATEN\\ABTEILUNG\\PROJEKTE\\%08zu\\BERICHT.DOC", i);
  return buffer;
}

void BM_FillTable(benchmark::State& state) {
  const auto names = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> lines;
  lines.reserve(names);
  for (std::size_t i = 0; i < names; ++i) lines.push_back(name_of(i) + (i % 2 ? " =2" : " =1"));
  std::size_t bytes = 0;
  for (auto _ : state) {
    tool::counts::CountTable table;
    for (const std::string& line : lines) table.add(line, line.size() - 2, SIZE_MAX);
    bytes = table.bytes();
    benchmark::DoNotOptimize(bytes);
  }
  // How far the budget reaches with these lines.
  tool::counts::CountTable table;
  std::size_t fitted = 0;
  for (std::size_t i = 0;; ++i) {
    std::string line = name_of(i) + " =1";
    if (table.add(line, line.size() - 2, tool::counts::kCountTableBudget) == tool::counts::CountTable::kNone) break;
    fitted = i + 1;
  }
  state.counters["bytes_per_name"] = static_cast<double>(bytes) / static_cast<double>(names);
  state.counters["names_in_budget"] = static_cast<double>(fitted);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names));
}
BENCHMARK(BM_FillTable)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same lines into a table whose slots were reserved for them up front,
// as the count phase's line count lets the shrink do, against one that
// doubles its slots on the way; and the lines written back as the work
// files take them.
void BM_FillTableReserved(benchmark::State& state) {
  const auto names = static_cast<std::size_t>(state.range(0));
  const bool reserved = state.range(1) != 0;
  std::vector<std::string> lines;
  lines.reserve(names);
  for (std::size_t i = 0; i < names; ++i) lines.push_back(name_of(i) + (i % 2 ? " =2" : " =1"));
  for (auto _ : state) {
    tool::counts::CountTable table;
    if (reserved) table.reserve(names, tool::counts::kCountTableBudget);
    for (const std::string& line : lines) table.add(line, line.size() - 2, tool::counts::kCountTableBudget);
    benchmark::DoNotOptimize(table.bytes());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names));
}
BENCHMARK(BM_FillTableReserved)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

void BM_TableText(benchmark::State& state) {
  const auto names = static_cast<std::size_t>(state.range(0));
  tool::counts::CountTable table;
  for (std::size_t i = 0; i < names; ++i) {
    std::string line = name_of(i) + (i % 2 ? " =2" : " =1");
    table.add(line, line.size() - 2, SIZE_MAX);
  }
  std::vector<char> batch(64 * 1024 + tool::counts::CountTable::kLongestText + 2);
  for (auto _ : state) {
    std::size_t bytes = 0;
    char* at = batch.data();
    for (tool::counts::CountTable::Entry e = table.first(); e != tool::counts::CountTable::Entry{}; e = table.next(e)) {
      at = table.put_text(e, at);
      *at++ = '\r';
      *at++ = '\n';
      if (at - batch.data() >= 60 * 1024) {
        bytes += static_cast<std::size_t>(at - batch.data());
        at = batch.data();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names));
}
BENCHMARK(BM_TableText)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
