// Open addressing with linear probing; a removal shifts the entries of its
// run back, so no tombstones pile up over a long image.
#include "report/tagtable.h"

namespace {

constexpr uint32_t tableBits = 14;
constexpr uint32_t tableSize = 1u << tableBits;  // four entries for each record the stack can hold
constexpr uint32_t tableMask = tableSize - 1;
constexpr uint32_t retiredCapacity = tableSize / 2;

uint32_t home(uint32_t tag) { return (tag * 2654435761u) >> (32 - tableBits) & tableMask; }

}  // namespace

void resetTagTable(TagTable& table) {
  if (table.entries.size() != tableSize) table.entries.assign(tableSize, TagTable::Entry());
  else
    for (TagTable::Entry& e : table.entries) e = TagTable::Entry();
  table.retired.clear();
  table.retired.reserve(retiredCapacity);
  table.used = 0;
}

uint32_t* findTag(TagTable& table, uint32_t tag) {
  if (tag == 0 || table.entries.empty()) return nullptr;
  for (uint32_t i = home(tag);; i = (i + 1) & tableMask) {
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
  if (table.used + 1 >= tableSize) return false;
  uint32_t i = home(tag);
  while (table.entries[i].tag != 0) i = (i + 1) & tableMask;
  table.entries[i] = TagTable::Entry{tag, value};
  ++table.used;
  return true;
}

void removeTag(TagTable& table, uint32_t tag) {
  if (tag == 0 || table.entries.empty()) return;
  uint32_t i = home(tag);
  while (table.entries[i].tag != tag) {
    if (table.entries[i].tag == 0) return;
    i = (i + 1) & tableMask;
  }
  // shift back every later entry of the run that may move into the hole
  uint32_t hole = i;
  for (uint32_t j = (i + 1) & tableMask; table.entries[j].tag != 0; j = (j + 1) & tableMask) {
    const uint32_t want = home(table.entries[j].tag);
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
  if (table.retired.size() >= retiredCapacity) sweepTags(table);
  table.retired.push_back(tag);
}

void sweepTags(TagTable& table) {
  for (uint32_t tag : table.retired) removeTag(table, tag);
  table.retired.clear();
}
