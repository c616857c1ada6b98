/*
 * Writes and reads the fixed-offset header of the rollback journal and computes its CRC-32
 * checksums. EncodeTo always writes the current version and ends the header with a checksum over
 * every byte before it. DecodeFrom accepts version 1 or the current version, and fills in its
 * fields only after the length, magic, version, checksum and page size have all passed.
 */
#include "platform/jet/journal_format.h"

#include <array>
#include <cstring>
#include <string>

namespace jet {

namespace {
constexpr char kJournalMagic[8] = {'J', 'E', 'T', 'J', 'R', 'N', 'L', '1'};
}

void JournalHeader::EncodeTo(Bytes* dst) const {
  const size_t at = dst->size();
  // Zero-fills the new bytes, so any gap between the fields is written as zeros.
  dst->resize(at + kJournalHeaderSize, 0);
  uint8_t* h = dst->data() + at;
  std::memcpy(h, kJournalMagic, 8);
  put32(h + 8, kJournalVersion);
  put32(h + 12, format::kPageSize);
  put64(h + 16, originalSize);
  put32(h + 24, recordCount);
  put32(h + 28, recordsCrc);
  put64(h + 32, device);
  put64(h + 40, inode);
  // The checksum covers bytes 0 to 47 and sits at 48, which makes 52 bytes in all.
  put32(h + 48, crc32(h, 48));
}

Status JournalHeader::DecodeFrom(const uint8_t* h, size_t size) {
  // Checks the shorter version-1 size first so that the version field can be read; once the
  // version is known, the length is checked against that version's size.
  if (size < kJournalHeaderSizeV1) return Status::Corruption("the journal is shorter than its header");
  if (std::memcmp(h, kJournalMagic, 8) != 0) return Status::Corruption("bad magic number in the journal");
  const uint32_t v = get32(h + 8);
  if (v != 1 && v != kJournalVersion) return Status::Corruption("unknown journal version " + std::to_string(v));
  const size_t header = v == 1 ? kJournalHeaderSizeV1 : kJournalHeaderSize;
  if (size < header) return Status::Corruption("the journal is shorter than its header");
  // The checksum is always the last four bytes of the header: at offset 32 for version 1 and at 48
  // for version 2.
  if (crc32(h, header - 4) != get32(h + header - 4)) return Status::Corruption("the journal's header checksum is wrong");
  if (get32(h + 12) != format::kPageSize) return Status::Corruption("the journal is of another page size");
  // Fields are assigned only after every check has passed, so a failed decode leaves the object
  // unchanged.
  version = v;
  originalSize = get64(h + 16);
  recordCount = get32(h + 24);
  recordsCrc = get32(h + 28);
  knowsItsFile = v != 1;
  device = knowsItsFile ? get64(h + 32) : 0;
  inode = knowsItsFile ? get64(h + 40) : 0;
  return Status::Ok();
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc) {
  // The 256-entry table is built once, on the first call, and gives each byte value's remainder so
  // the loop needs only one lookup per byte.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Inverting on entry and on exit means passing an earlier result as crc continues the checksum
  // over concatenated data.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace jet
