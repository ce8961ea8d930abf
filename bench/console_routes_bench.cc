// bench/console_routes_bench.cc: the cost of the console's items on each route,
// the screen route's in-memory display against the stream route.
//
// The items are those of the shrink's lines ("C:\...\F0001234.TXT ",
// "gefunden, hat", " 1 ", "Eintrag/e, max.", " 1 ", "Eintrag/e, ",
// "protokolliert." and the line end), placed by the console's rule on an
// 80-column console. Reports items per second for:
//   ScreenModelItems   the screen route's model: put and new_line, the
//                      text area scrolling at every line
//   StreamRouteItems   the stream route, its bytes written to /dev/null
//   ScreenFrame        one frame after a screenful of new lines: every row
//                      of the text area drawn again, after the scroll

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "messages/cp437.h"
#include "messages/messages.h"
#include "services/console/console.h"
#include "services/console/screen_model.h"
#include "services/console/screen_renderer.h"
#include "services/console/stream_route.h"

namespace {

constexpr int kWidth = 80;
constexpr int kRows = 25;

// An item, or a line end where text is empty.
struct Item {
  std::string text;
  bool line_end = false;
};

// The items of that many shrink lines, of seeded entry names.
std::vector<Item> shrink_items(int lines) {
  static const char* const kFolders[] = {"ARCHIV", "BRIEFE", "DATEN", "TEXTE", "PROJEKTE", "SPIELE"};
  std::mt19937 rng(7);
  std::vector<Item> items;
  for (int i = 0; i < lines; ++i) {
    std::string name = "C:";
    for (int depth = 1 + static_cast<int>(rng() % 3); depth > 0; --depth) {
      name += '\\';
      name += kFolders[rng() % 6];
    }
    name += "\\F" + std::to_string(1000000 + rng() % 100000).substr(1) + ".TXT ";
    items.push_back({name});
    items.push_back({messages::text::found_has()});
    items.push_back({" 1 "});
    items.push_back({messages::text::entries_max()});
    items.push_back({" 1 "});
    items.push_back({messages::text::entries_comma()});
    items.push_back({messages::text::logged()});
    items.push_back({"", true});
  }
  return items;
}

const std::vector<Item>& items() {
  static const std::vector<Item> all = shrink_items(10000);
  return all;
}

std::int64_t item_bytes() {
  std::int64_t n = 0;
  for (const Item& item : items()) n += static_cast<std::int64_t>(item.text.size());
  return n;
}

void ScreenModelItems(benchmark::State& state) {
  services::screen::ScreenModel model(kWidth, kRows);
  for (auto _ : state) {
    for (const Item& item : items()) {
      if (item.line_end) {
        model.new_line();
        continue;
      }
      if (services::console::needs_line_end_before(item.text.size(), model.column(), kWidth)) model.new_line();
      model.put(item.text);
    }
    benchmark::DoNotOptimize(model.take_changes());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items().size()));
  state.SetBytesProcessed(state.iterations() * item_bytes());
}
BENCHMARK(ScreenModelItems);

void StreamRouteItems(benchmark::State& state) {
  int fd = ::open("/dev/null", O_WRONLY);
  {
    services::console::StreamRoute route(fd);
    for (auto _ : state) {
      for (const Item& item : items()) {
        if (item.line_end) {
          route.line_end();
          continue;
        }
        if (services::console::needs_line_end_before(item.text.size(), route.column(), kWidth)) route.line_end();
        route.put(item.text);
      }
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items().size()));
  state.SetBytesProcessed(state.iterations() * item_bytes());
}
BENCHMARK(StreamRouteItems);

void ScreenFrame(benchmark::State& state) {
  services::screen::ScreenModel model(kWidth, kRows);
  services::screen::ScreenRenderer renderer(kWidth, kRows, kWidth, kRows, messages::Charset::utf8);
  std::string out;
  std::size_t next = 0;
  const std::vector<Item>& all = items();
  for (auto _ : state) {
    state.PauseTiming();
    for (int lines = 0; lines < kRows - 1;) {
      const Item& item = all[next];
      next = (next + 1) % all.size();
      if (item.line_end) {
        model.new_line();
        ++lines;
        continue;
      }
      if (services::console::needs_line_end_before(item.text.size(), model.column(), kWidth)) model.new_line();
      model.put(item.text);
    }
    out.clear();
    state.ResumeTiming();
    renderer.render(model, model.take_changes(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(ScreenFrame);

}  // namespace
