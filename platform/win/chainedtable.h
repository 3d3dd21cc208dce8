// Static per-class tables chained to the base class's table.
//
// A class that answers something by table (window messages here, dispatch
// members elsewhere) owns one constant table of entries and names its base
// class's table as the next link of the chain. Lookups walk the chain from the
// most derived class to the root, so an entry of a derived class hides an
// entry of its base for the same key.
#pragma once

#include <cstddef>

namespace orv::win {

template <class Entry>
struct ChainedTable {
  using EntryType = Entry;

  // The base class's table, or null at the root of the chain.
  const ChainedTable* (*base)();
  const Entry* entries;
  std::size_t count;

  // First entry, most derived table first, for which match(entry) holds.
  template <class Match>
  const Entry* find(Match&& match) const {
    for (const ChainedTable* table = this; table; table = table->base ? table->base() : nullptr) {
      for (std::size_t i = 0; i < table->count; ++i) {
        if (match(table->entries[i])) return &table->entries[i];
      }
    }
    return nullptr;
  }

  // Calls visit(entry) for every entry, most derived table first.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const ChainedTable* table = this; table; table = table->base ? table->base() : nullptr) {
      for (std::size_t i = 0; i < table->count; ++i) visit(table->entries[i]);
    }
  }
};

}  // namespace orv::win
