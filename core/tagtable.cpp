// Open addressing with linear probing; a removal shifts the entries of its
// run back, so no tombstones pile up over a long image.
#include "core/tagtable.h"

#include <bit>

namespace {

uint32_t maskOf(const TagTable& table) { return uint32_t(table.entries.size()) - 1; }

uint32_t home(const TagTable& table, uint32_t tag) { return (tag * 2654435761u) >> table.shift; }

// The retired tags are swept when they reach half the table.
std::size_t retiredCapacity(const TagTable& table) { return table.entries.size() / 2; }

void place(TagTable& table, uint32_t tag, uint32_t value) {
  const uint32_t mask = maskOf(table);
  uint32_t i = home(table, tag);
  while (table.entries[i].tag != 0) i = (i + 1) & mask;
  table.entries[i] = TagTable::Entry{tag, value};
  ++table.used;
}

// Twice as many entries, the old ones placed again.
void grow(TagTable& table) {
  std::vector<TagTable::Entry> old(table.entries.size() * 2);
  old.swap(table.entries);
  --table.shift;
  table.used = 0;
  for (const TagTable::Entry& e : old)
    if (e.tag != 0) place(table, e.tag, e.value);
}

}  // namespace

void resetTagTable(TagTable& table, uint32_t entries) {
  if (table.entries.size() != entries) table.entries.assign(entries, TagTable::Entry());
  else
    for (TagTable::Entry& e : table.entries) e = TagTable::Entry();
  table.shift = 32 - uint32_t(std::countr_zero(entries));
  table.retired.clear();
  table.retired.reserve(retiredCapacity(table));
  table.used = 0;
}

uint32_t* findTag(TagTable& table, uint32_t tag) {
  if (tag == 0 || table.entries.empty()) return nullptr;
  const uint32_t mask = maskOf(table);
  for (uint32_t i = home(table, tag);; i = (i + 1) & mask) {
    TagTable::Entry& e = table.entries[i];
    if (e.tag == tag) return &e.value;
    if (e.tag == 0) return nullptr;
  }
}

bool setTag(TagTable& table, uint32_t tag, uint32_t value) {
  if (tag == 0 || table.entries.empty()) return false;
  if (uint32_t* found = findTag(table, tag)) {
    *found = value;
    return true;
  }
  if (std::size_t(table.used + 1) * 2 > table.entries.size()) grow(table);
  place(table, tag, value);
  return true;
}

void removeTag(TagTable& table, uint32_t tag) {
  if (tag == 0 || table.entries.empty()) return;
  const uint32_t mask = maskOf(table);
  uint32_t i = home(table, tag);
  while (table.entries[i].tag != tag) {
    if (table.entries[i].tag == 0) return;
    i = (i + 1) & mask;
  }
  // shift back every later entry of the run that may move into the hole
  uint32_t hole = i;
  for (uint32_t j = (i + 1) & mask; table.entries[j].tag != 0; j = (j + 1) & mask) {
    const uint32_t want = home(table, table.entries[j].tag);
    // j's entry may fill the hole when its home does not lie cyclically in (hole, j]
    const bool between = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
    if (!between) {
      table.entries[hole] = table.entries[j];
      hole = j;
    }
  }
  table.entries[hole] = TagTable::Entry();
  --table.used;
}

bool joinTags(TagTable& table, uint32_t kept, uint32_t absorbed, uint32_t* keptValue, uint32_t* absorbedValue) {
  uint32_t* from = findTag(table, absorbed);
  if (from == nullptr) return false;  // nothing kept of it yet
  *absorbedValue = *from;
  removeTag(table, absorbed);
  uint32_t* to = findTag(table, kept);
  if (to == nullptr) {
    setTag(table, kept, *absorbedValue);
    return false;
  }
  *keptValue = *to;
  return true;
}

void retireTag(TagTable& table, uint32_t tag) {
  if (table.retired.size() >= retiredCapacity(table)) sweepTags(table);
  table.retired.push_back(tag);
}

void sweepTags(TagTable& table) {
  for (uint32_t tag : table.retired) removeTag(table, tag);
  table.retired.clear();
}
