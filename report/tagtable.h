// A small table from the tracker's object tags to a value of the caller's
// (a key of the overlay picture, a slot of the depth profile), for the
// objects that are open. An ended object's tag is retired: it stays
// findable until the next sweep, because two records of one object may end
// on the same line and each is reported.
//
// Memory: a fixed table of 16384 entries (128 KiB); nothing is allocated
// after the first reset. At most 4095 records are live at a time, each with
// one tag, and at most 4096 objects end on one line, so the table never
// holds more than about half of its entries.
#pragma once

#include <cstdint>
#include <vector>

struct TagTable {
  struct Entry {
    uint32_t tag = 0;  // 0: free
    uint32_t value = 0;
  };
  std::vector<Entry> entries;
  std::vector<uint32_t> retired;  // tags that ended since the last sweep
  uint32_t used = 0;
};

// Empties the table (and sizes it on first use).
void resetTagTable(TagTable& table);

// The value of tag, or nullptr when the tag has none.
uint32_t* findTag(TagTable& table, uint32_t tag);

// Gives tag a value (replacing any). false when the table is full, which
// the limits above rule out.
bool setTag(TagTable& table, uint32_t tag, uint32_t value);

// Removes tag at once.
void removeTag(TagTable& table, uint32_t tag);

// The object tagged absorbed has joined the one tagged kept: absorbed's
// entry goes. When only absorbed had a value, kept takes it over and the
// result is false; when both had one, the result is true, with both values
// given for the caller to merge into *keptValue's.
bool joinTags(TagTable& table, uint32_t kept, uint32_t absorbed, uint32_t* keptValue, uint32_t* absorbedValue);

// Marks tag as ended: removed by the next sweep.
void retireTag(TagTable& table, uint32_t tag);

// Removes the retired tags.
void sweepTags(TagTable& table);
