// A small table from the tracker's object tags to a value of the caller's
// (a key of the overlay picture, a slot of the depth profile or of the root
// traits), for the objects that are open. An ended object's tag is retired:
// it stays findable until the next sweep, because two records of one object
// may end on the same line and each is reported.
//
// Memory: 16384 entries (128 KiB) by default, and twice as many whenever
// more than half would be in use. Between lines an image has at most one
// open object per two columns, each with one tag, and no more end on one
// line, so a table of the overlay or the profile holds no more than about
// half of its entries for images up to about 16000 pixels wide (nothing is
// allocated after the first reset), and grows once or twice for wider ones.
// The root traits keep objects for some lines after they end, and start
// smaller.
#pragma once

#include <cstdint>
#include <vector>

struct TagTable {
  struct Entry {
    uint32_t tag = 0;  // 0: free
    uint32_t value = 0;
  };
  std::vector<Entry> entries;     // a power of two of them
  std::vector<uint32_t> retired;  // tags that ended since the last sweep
  uint32_t used = 0;
  uint32_t shift = 32;  // 32 less the bits of an entry's index: the hash's top bits are the index
};

constexpr uint32_t defaultTagEntries = 16384;

// Empties the table and sizes it for `entries` (a power of two, at least 2).
void resetTagTable(TagTable& table, uint32_t entries = defaultTagEntries);

// The value of tag, or nullptr when the tag has none.
uint32_t* findTag(TagTable& table, uint32_t tag);

// Gives tag a value (replacing any); the table grows when it is more than
// half full. false for tag 0, which no object has, and before the first
// reset.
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
