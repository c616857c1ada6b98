// The journal's header, written and read back, and refused when damaged:
// a journal whose header does not read whole is one its writer never
// finished, and must never be played back.
#include <gtest/gtest.h>

#include "platform/jet/journal_format.h"

using jet::Bytes;
using jet::JournalHeader;

namespace {

JournalHeader sample() {
  JournalHeader h;
  h.originalSize = uint64_t(3) << 33;  // beyond 32 bits
  h.recordCount = 77;
  h.recordsCrc = 0xDEADBEEF;
  h.device = 0x0102030405060708;
  h.inode = 0xF0E0D0C0B0A09080;
  return h;
}

void expectSame(const JournalHeader& a, const JournalHeader& b) {
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.originalSize, b.originalSize);
  EXPECT_EQ(a.recordCount, b.recordCount);
  EXPECT_EQ(a.recordsCrc, b.recordsCrc);
  EXPECT_EQ(a.knowsItsFile, b.knowsItsFile);
  EXPECT_EQ(a.device, b.device);
  EXPECT_EQ(a.inode, b.inode);
}

}  // namespace

TEST(JournalHeader, ReadsBackWhatItWrote) {
  Bytes out = {0xAA};  // appends after what is there
  sample().EncodeTo(&out);
  ASSERT_EQ(out.size(), 1 + jet::kJournalHeaderSize);
  JournalHeader back;
  ASSERT_TRUE(back.DecodeFrom(out.data() + 1, out.size() - 1).ok());
  expectSame(back, sample());
  EXPECT_EQ(back.encodedSize(), jet::kJournalHeaderSize);
}

TEST(JournalHeader, ReadsTheOlderVersionWithoutTheFilesIdentity) {
  Bytes v2;
  sample().EncodeTo(&v2);
  // Version 1: the first 32 bytes, version 1, and the checksum of those.
  Bytes v1(v2.begin(), v2.begin() + 32);
  jet::put32(&v1[8], 1);
  v1.resize(jet::kJournalHeaderSizeV1);
  jet::put32(&v1[32], jet::crc32(v1.data(), 32));
  JournalHeader back;
  ASSERT_TRUE(back.DecodeFrom(v1.data(), v1.size()).ok());
  EXPECT_EQ(back.version, 1u);
  EXPECT_FALSE(back.knowsItsFile);
  EXPECT_EQ(back.originalSize, sample().originalSize);
  EXPECT_EQ(back.encodedSize(), jet::kJournalHeaderSizeV1);
}

TEST(JournalHeader, RefusesEveryDamage) {
  Bytes good;
  sample().EncodeTo(&good);
  struct Case {
    const char* what;
    size_t byte;  // flipped; or the length kept, when `cut`
    bool cut;
    const char* said;
  };
  const Case cases[] = {
      {"empty", 0, true, "shorter than its header"},
      {"cut inside the header", 51, true, "shorter than its header"},
      {"magic", 3, false, "bad magic"},
      {"version", 8, false, "version"},
      {"original size", 17, false, "checksum"},
      {"record count", 24, false, "checksum"},
      {"inode", 45, false, "checksum"},
      {"the header's own checksum", 50, false, "checksum"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    if (c.cut) bad.resize(c.byte);
    else bad[c.byte] ^= 0x10;
    JournalHeader h;
    jet::Status s = h.DecodeFrom(bad.data(), bad.size());
    EXPECT_EQ(s.code(), jet::Status::Code::kCorruption) << c.what;
    EXPECT_NE(s.message().find(c.said), std::string::npos) << c.what << ": " << s.message();
  }
  // Another page size, with a checksum that fits it.
  Bytes other = good;
  jet::put32(&other[12], 2048);
  jet::put32(&other[48], jet::crc32(other.data(), 48));
  JournalHeader h;
  EXPECT_EQ(h.DecodeFrom(other.data(), other.size()).code(), jet::Status::Code::kCorruption);
}
