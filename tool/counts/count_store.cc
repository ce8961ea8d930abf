// tool/counts/count_store.cc: the choice of the count store, and its hand
// over from one store to the next.

#include "tool/counts/count_store.h"

#include <utility>

#include "services/text_files.h"
#include "tool/counts/file_store.h"
#include "tool/counts/sorting_store.h"
#include "tool/counts/table_store.h"
#include "tool/formats.h"
#include "tool/testing.h"

namespace tool::counts {
namespace {

using testing::kFileStore;
using testing::kSortingStore;
using testing::kTableStore;

// What the stores are given, and which of them took part (tool/testing.h).
std::size_t table_budget = kCountTableBudget;
std::size_t sort_memory = 0;  // 0: the table's budget
long file_store_through = 0;
long break_while_sorting = 0;
int stores_used = 0;

}  // namespace

CountStore::CountStore() = default;
CountStore::~CountStore() = default;

void CountStore::visit(Decider& decider, const LogEntry& entry) {
  if (!store_ || kind_ == kFileStore) choose(entry.number);  // the others keep every later entry
  for (;;) {
    stores_used |= kind_;
    Taken taken = store_->visit(decider, entry);
    if (taken == Taken::yes) return;
    hand_on(taken);
    if (taken == Taken::and_handed_on) return;
  }
}

// The first store, the file store alone with a budget of 0 and for the
// entries the file store is to take first, else the table; and the table
// after those entries.
void CountStore::choose(long entry) {
  if (!store_) {
    if (table_budget == 0 || entry <= file_store_through) {
      take(std::make_unique<FileStore>(false, exact_), kFileStore);
    } else {
      take(std::make_unique<TableStore>(exact_, hints_, table_budget), kTableStore);
    }
  } else if (kind_ == kFileStore && table_budget != 0 && entry == file_store_through + 1) {
    // The table takes over from the file store: the count file becomes the
    // updated counts, as the file store's next pass would make it.
    store_.reset();
    services::close_file(formats::kCountsFile);
    services::close_file(formats::kUpdatedCountsFile);
    services::copy_file(formats::kSortedList, formats::kCountFile);
    take(std::make_unique<TableStore>(exact_, hints_, table_budget), kTableStore);
  }
}

// The table that outgrew its budget in its first pass, which the file store
// finished, hands the later entries to the sorting store; the sorting store
// hands the entries beyond those it worked out to the file store.
void CountStore::hand_on(Taken taken) {
  if (taken == Taken::and_handed_on) {
    stores_used |= kFileStore;
    SortingStore::Settings settings;
    settings.memory = sort_memory != 0 ? sort_memory : table_budget;
    settings.log_bytes = log_bytes_;
    settings.break_while_sorting = break_while_sorting;
    take(std::make_unique<SortingStore>(exact_, settings), kSortingStore);
  } else {
    take(std::make_unique<FileStore>(true, exact_), kFileStore);
  }
}

void CountStore::take(std::unique_ptr<Store> store, int kind) {
  store_.reset();
  store_ = std::move(store);
  kind_ = kind;
}

void CountStore::hold_exact_count(std::string_view name, std::uint64_t count) {
  exact_.hold(name, static_cast<std::int64_t>(count));
}

void CountStore::look_ahead(const services::Text& name, long entry) {
  if (store_) store_->look_ahead(name, entry);
}

void CountStore::write_work_files() {
  if (store_) store_->write_work_files();
}

}  // namespace tool::counts

namespace tool::testing {

void set_count_budget(std::size_t bytes) { counts::table_budget = bytes; }
void set_sort_memory(std::size_t bytes) { counts::sort_memory = bytes; }
void set_file_store_through(long entry) { counts::file_store_through = entry; }
void break_while_sorting_at(long entry) { counts::break_while_sorting = entry; }
int count_stores_used() { return counts::stores_used; }

}  // namespace tool::testing
