/*
 * Ties a FileMapping to mmap, madvise and munmap; null data marks it unmapped, which makes
 * releasing or unmapping it a no-op.
 */
#include "platform/os/filemap.h"

#include <sys/mman.h>
#include <sys/stat.h>

bool mapWholeFile(std::FILE* file, FileMapping* mapping) {
  *mapping = FileMapping();
  struct stat st;
  // mmap rejects a zero length, so an empty file stops here.
  if (file == nullptr || fstat(fileno(file), &st) != 0 || st.st_size <= 0) return false;
  // The mapping stays valid after the file is closed, until unmapFile.
  void* base = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fileno(file), 0);
  if (base == MAP_FAILED) return false;
  mapping->data = static_cast<const uint8_t*>(base);
  mapping->size = uint64_t(st.st_size);
  return true;
}

void releaseMappedPages(const FileMapping& mapping) {
  if (mapping.data != nullptr) madvise(const_cast<uint8_t*>(mapping.data), std::size_t(mapping.size), MADV_DONTNEED);
}

void unmapFile(FileMapping* mapping) {
  if (mapping->data != nullptr) munmap(const_cast<uint8_t*>(mapping->data), std::size_t(mapping->size));
  *mapping = FileMapping();
}
