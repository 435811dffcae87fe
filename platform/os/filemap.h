// Read-only mappings of whole files, for a reader that wants a file's bytes
// in memory without copying them (libtiff decodes a strip from its mapping).
//
// The mapped pages are the page cache's, not the heap's, but they count as
// the process's memory while mapped; a reader going through a large file
// front to back gives them back now and then with releaseMappedPages, so
// that only what it touched since stays resident. Releasing never loses
// data: a page touched again is mapped again from the file.
#pragma once

#include <cstdint>
#include <cstdio>

struct FileMapping {
  const uint8_t* data = nullptr;  // nullptr: not mapped
  uint64_t size = 0;
};

// Maps the whole of an open file. false (and nothing mapped) when the file
// is empty or cannot be mapped; the caller then reads it instead.
bool mapWholeFile(std::FILE* file, FileMapping* mapping);

// Drops every page of the mapping from the process; they come back from
// the file when touched.
void releaseMappedPages(const FileMapping& mapping);

// Ends the mapping; safe when nothing is mapped.
void unmapFile(FileMapping* mapping);
