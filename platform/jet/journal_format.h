// The rollback journal's layout, "<file>-journal" (FORMAT.md, "Journal").
//
//   header   magic "JETJRNL1" (8) | version (4) | page size (4) |
//            the file's size before the transaction (8) | record count (4) |
//            CRC-32 of the records (4) | device (8) | inode (8) of the file
//            the journal belongs to | CRC-32 of the header before it (4)
//   records  page number (4) | the page's original bytes (page size)
//
// Version 1 (36 bytes: no device and inode) is still read, never written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/jet/coding.h"
#include "platform/jet/format.h"
#include "platform/jet/status.h"

namespace jet {

inline constexpr uint32_t kJournalVersion = 2;
inline constexpr size_t kJournalHeaderSize = 52;
inline constexpr size_t kJournalHeaderSizeV1 = 36;
inline constexpr size_t kJournalRecordSize = 4 + format::kPageSize;

struct JournalHeader {
  uint32_t version = kJournalVersion;
  uint64_t originalSize = 0;  // bytes; the file is cut back to it on playback
  uint32_t recordCount = 0;
  uint32_t recordsCrc = 0;    // CRC-32 of every record, in order
  bool knowsItsFile = true;   // false only for version 1
  uint64_t device = 0, inode = 0;

  size_t encodedSize() const { return version == 1 ? kJournalHeaderSizeV1 : kJournalHeaderSize; }
  // Appends the header (always the current version) to *dst.
  void EncodeTo(Bytes* dst) const;
  // Reads a header from the first `size` bytes at `data`.  Corruption, with
  // what is wrong, for anything not a whole, intact header of a known
  // version and this engine's page size: such a journal's writer never
  // finished it, and never touched the database.
  Status DecodeFrom(const uint8_t* data, size_t size);
};

// CRC-32 (IEEE), for the journal's checksums.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0);

}  // namespace jet
