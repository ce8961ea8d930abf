// msort/loser_tree.h: k-way merge of sorted sources by a tree of losers.
//
// Each source is a cursor with done(), key(), line(), count() and next();
// key() is prefix_key(line()) (msort/line_order.h). The tree keeps the loser
// of every match in its inner nodes, so taking the least line and replacing
// it by its source's next costs one match per level: log2(k) comparisons.
// The cursors are owned by the caller and must outlive the tree.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "msort/line_order.h"
#include "msort/line_sink.h"

namespace msort {

template <class Cursor>
class LoserTree {
 public:
  explicit LoserTree(std::vector<Cursor>& sources) : sources_(sources), node_(sources.size(), kEmpty) {
    for (std::size_t i = 0; i < sources_.size(); ++i) play_up(i);
  }

  bool done() const { return sources_.empty() || sources_[node_[0]].done(); }
  Cursor& top() { return sources_[node_[0]]; }

  // Moves the leading source on and finds the new least line.
  void advance() {
    const std::size_t leader = node_[0];
    sources_[leader].next();
    play_up(leader);
  }

  // Hands every line, in order, to out.
  void drain_into(LineSink& out) {
    for (; !done(); advance()) out.put(top().line(), top().count());
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

  // Whether source a's line comes before source b's; a finished source
  // comes after everything.
  bool before(std::size_t a, std::size_t b) const {
    const Cursor& x = sources_[a];
    const Cursor& y = sources_[b];
    if (x.done()) return false;
    if (y.done()) return true;
    int c = compare_keyed(x.key(), x.line(), y.key(), y.line());
    return c < 0 || (c == 0 && a < b);
  }

  // Replays the matches from leaf i to the root. While the tree is being
  // built, a match whose other side has not arrived yet keeps i waiting
  // there.
  void play_up(std::size_t i) {
    std::size_t winner = i;
    for (std::size_t n = (i + sources_.size()) / 2; n > 0; n /= 2) {
      if (node_[n] == kEmpty) {
        node_[n] = winner;
        return;
      }
      if (before(node_[n], winner)) std::swap(node_[n], winner);
    }
    node_[0] = winner;
  }

  std::vector<Cursor>& sources_;
  std::vector<std::size_t> node_;  // [0]: the leader; [1..k-1]: losers
};

}  // namespace msort
