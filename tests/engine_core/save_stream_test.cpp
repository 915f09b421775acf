/*
 * Checks the binary save stream from both sides: writers against exact bytes, and readers against
 * streams built in memory or opened from a file. The format has no tags or padding, so values must
 * be read in the order and with the sizes they were written in. Several tests read on after a cut
 * string, an empty destination or a size query to show that the position is still right. Errors
 * are not thrown but kept in the stream as flags, which the tests ask for after the calls.
 */
#include "engine/core/save_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the writer on a fresh stream in memory and hands back what it produced.
Bytes Written(const std::function<void(SaveStream*)>& write) {
  SaveStream stream;
  write(&stream);
  return stream.Bytes();
}

struct WriterCase {
  const char* name;
  std::function<void(SaveStream*)> write;
  Bytes bytes;
};

}  // namespace

TEST(SaveStream, WritersProduceExactBytes) {
  const uint8_t raw[] = {9, 8, 7};
  // The cast in the byte case drops the ninth bit, so 0x1FF reaches the stream as 0xFF.
  int wide = 0x1FF;
  // Numbers are stored with the low byte first. A string is a four-byte length and then its
  // characters, with no terminator. A null string still writes its zero length, so a reader finds
  // the field, whereas a null orientation writes no bytes at all.
  const WriterCase cases[] = {
      {"int", [](SaveStream* s) { WriteInt(s, 0x01020304); }, {4, 3, 2, 1}},
      {"negative int", [](SaveStream* s) { WriteInt(s, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"float", [](SaveStream* s) { WriteFloat(s, 1.0f); }, {0, 0, 0x80, 0x3F}},
      {"double", [](SaveStream* s) { WriteDouble(s, -2.0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"byte keeps the low 8 bits", [&](SaveStream* s) { WriteByte(s, static_cast<uint8_t>(wide)); }, {0xFF}},
      {"bool", [](SaveStream* s) { WriteByte(s, true); }, {1}},
      {"string", [](SaveStream* s) { WriteString(s, "abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
      {"empty string", [](SaveStream* s) { WriteString(s, ""); }, {0, 0, 0, 0}},
      {"null string", [](SaveStream* s) { WriteString(s, nullptr); }, {0, 0, 0, 0}},
      {"vector", [](SaveStream* s) { WriteVector3(s, {1.0f, -2.0f, 0.5f}); },
       {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F}},
      {"raw block", [&](SaveStream* s) { WriteBytes(s, raw, sizeof raw); }, {9, 8, 7}},
      {"zero bytes", [&](SaveStream* s) { WriteBytes(s, raw, 0); }, {}},
      {"null orientation", [](SaveStream* s) { WriteOrientation(s, nullptr); }, {}},
  };
  for (const WriterCase& c : cases) EXPECT_EQ(Written(c.write), c.bytes) << c.name;
}

TEST(SaveStream, NullStreamDoesNothing) {
  Orientation o;
  WriteInt(nullptr, 1);
  WriteString(nullptr, "abc");
  WriteOrientation(nullptr, &o);
  uint8_t b = 5;
  EXPECT_EQ(ReadByte(nullptr, &b), 0);
  EXPECT_EQ(b, 5);
  char text[4] = "xy";
  EXPECT_EQ(ReadString(nullptr, text, sizeof text), 0);
  EXPECT_STREQ(text, "xy");
  // -1 cannot be mistaken for data, since a byte read this way is 0 to 255.
  EXPECT_EQ(ReadChar(nullptr), -1);
}

TEST(SaveStream, OrientationIs116BytesAndRoundTripsUnchanged) {
  Orientation o = Orientation::FromAngles(0.7f, -0.2f, 1.1f);
  o.matrix.m[3][0] = 42.0f;  // not derived from the quaternion: must survive as it is
  Bytes bytes = Written([&](SaveStream* s) { WriteOrientation(s, &o); });
  // An assertion that stops the test, because the copies below read up to byte 112 of the buffer.
  ASSERT_EQ(bytes.size(), 116u);
  float w = 0;
  // w is the fourth float of the quaternion, at 3 * 4 = 12.
  std::memcpy(&w, bytes.data() + 12, 4);
  EXPECT_EQ(w, o.quaternion.w);
  float upY = 0;
  // The up axis starts at 104, and its y lies one float further.
  std::memcpy(&upY, bytes.data() + 108, 4);
  EXPECT_EQ(upY, o.up.y);

  SaveStream in(bytes);
  Orientation back;
  ReadOrientation(&in, &back);
  EXPECT_EQ(std::memcmp(&back, &o, sizeof o), 0);
  EXPECT_EQ(back.matrix.m[3][0], 42.0f);
  EXPECT_FALSE(in.ShortRead());
}

TEST(SaveStream, ReadersReturnTheValuesInOrder) {
  Orientation o = Orientation::FromAngles(1, 0, 0);
  SaveStream out;
  WriteInt(&out, -7);
  WriteFloat(&out, 2.5f);
  WriteDouble(&out, 0.125);
  WriteByte(&out, 200);
  WriteByte(&out, 2);  // any non-zero byte reads as true
  WriteByte(&out, 0);
  WriteString(&out, "hello");
  WriteVector3(&out, {1, 2, 3});
  WriteOrientation(&out, &o);
  WriteInt(&out, 0xFFFFFFFF);

  SaveStream in(out.Bytes());
  int32_t i = 0;
  float f = 0;
  double d = 0;
  uint8_t b = 0;
  // Each starts as the opposite of what is expected, so a read that writes nothing fails.
  bool yes = false, no = true;
  char text[16];
  math::Float3 v;
  Orientation back;
  uint32_t u = 0;
  ReadInt(&in, &i);
  // ReadInt also fills a float: the four bytes are taken as they are, with no conversion from an
  // integer.
  ReadInt(&in, &f);
  ReadDouble(&in, &d);
  EXPECT_EQ(ReadByte(&in, &b), 200);
  ReadBool(&in, &yes);
  ReadBool(&in, &no);
  EXPECT_EQ(ReadString(&in, text, sizeof text), 5);
  ReadVector3(&in, &v);
  ReadOrientation(&in, &back);
  ReadInt(&in, &u);

  EXPECT_EQ(i, -7);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(d, 0.125);
  EXPECT_EQ(b, 200);
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(back.forward.x, o.forward.x);
  EXPECT_EQ(u, 0xFFFFFFFFu);
  // At the end without a short read: the readers took exactly as many bytes as the writers made.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.ShortRead());
}

TEST(SaveStream, EmptyStringReadsBackEmpty) {
  SaveStream in(Bytes{0, 0, 0, 0});
  // Filled with text, so the test notices if no terminator is written for a length of zero.
  char text[8] = "xxxxxxx";
  EXPECT_EQ(ReadString(&in, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

TEST(SaveStream, LongStringIsCutToTheBufferAndTheStreamStaysInStep) {
  SaveStream out;
  WriteString(&out, "abcdefgh");
  WriteInt(&out, 7);
  SaveStream in(out.Bytes());
  char text[4];
  // Three characters and the terminator fill the buffer, and the result is the count stored, not
  // the length of 8 in the stream. The other five are skipped; otherwise the next ReadInt would
  // start at 'd'.
  EXPECT_EQ(ReadString(&in, text, sizeof text), 3);
  EXPECT_STREQ(text, "abc");
  int32_t next = 0;
  ReadInt(&in, &next);
  EXPECT_EQ(next, 7);
  EXPECT_FALSE(in.ShortRead());
}

TEST(SaveStream, ReadingPastTheEndZeroesAndSetsTheStickyFlag) {
  SaveStream in(Bytes{1, 2});
  int32_t i = 99;
  ReadInt(&in, &i);
  // The two bytes present are not returned as a partial number, which would be 513, but they are
  // used up, so the stream is at its end.
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(in.ShortRead());
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(ReadChar(&in), -1);
  EXPECT_TRUE(in.ShortRead());

  Orientation o;
  o.quaternion.w = 5;
  ReadOrientation(&in, &o);
  // Zeroed like any other value read past the end, so this is not the identity, whose w is 1.
  EXPECT_EQ(o.quaternion.w, 0.0f);
}

TEST(SaveStream, StringLongerThanTheRestOfTheFileIsAShortRead) {
  SaveStream in(Bytes{0xE8, 0x03, 0, 0, 'a', 'b', 'c'});  // claims 1000 characters
  // Larger than the claimed 1000 characters, so it is the missing data and not the buffer that
  // stops the read. The three characters present are not handed out.
  char text[2000] = "junk";
  EXPECT_EQ(ReadString(&in, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(in.ShortRead());
}

TEST(SaveStream, NullDestinationReadsNothing) {
  SaveStream in(Bytes{7, 8});
  // Without a destination the byte is not consumed either: 7 is still the next one.
  EXPECT_EQ(ReadByte(&in, nullptr), 0);
  ReadBool(&in, nullptr);
  EXPECT_EQ(ReadChar(&in), 7);
  EXPECT_FALSE(in.AtEnd());
  EXPECT_EQ(ReadChar(&in), 8);
  EXPECT_TRUE(in.AtEnd());
}

TEST(SaveStream, FileAndMemoryHoldTheSameBytes) {
  testing_support::TempDir dir;
  testing_support::ScopedCurrentDir cd(dir.path());
  auto write = [](SaveStream* s) {
    WriteInt(s, 57);
    WriteString(s, "maps\\map1.map");
    WriteDouble(s, 3.5);
    WriteByte(s, 1);
  };
  auto file = SaveStream::Open("Save0.sav", "wb");
  ASSERT_TRUE(file);
  write(file.get());
  // Closed before the file is read back, and the result is checked, since Close also reports
  // failed writes.
  EXPECT_TRUE(file->Close());

  std::string onDisk = dir.Read("Save0.sav");
  Bytes memory = Written(write);
  EXPECT_EQ(Bytes(onDisk.begin(), onDisk.end()), memory);

  auto in = SaveStream::Open("SAVE0.SAV", "rb");  // names match without regard to case
  ASSERT_TRUE(in);
  int32_t version = 0;
  char world[64];
  ReadInt(in.get(), &version);
  ReadString(in.get(), world, sizeof world);
  EXPECT_EQ(version, 57);
  EXPECT_STREQ(world, "maps\\map1.map");
  EXPECT_FALSE(in->AtEnd());
  double d = 0;
  // Read only to move past its eight bytes to the last field.
  ReadDouble(in.get(), &d);
  EXPECT_EQ(ReadChar(in.get()), 1);
  EXPECT_TRUE(in->AtEnd());
  EXPECT_FALSE(in->ShortRead());
}

// The bytes left after each read, of a file as of memory, with every read
// going on where the one before ended; a file grown since it was opened
// counts what was added.
TEST(SaveStream, RemainingCountsTheBytesLeftAfterEachRead) {
  testing_support::TempDir dir;
  testing_support::ScopedCurrentDir cd(dir.path());
  const std::string ten = "0123456789";
  dir.Write("ten.bin", ten);
  std::unique_ptr<SaveStream> file = SaveStream::Open("ten.bin", "rb");
  ASSERT_TRUE(file);
  SaveStream memory(Bytes(ten.begin(), ten.end()));
  struct Step {
    size_t read;
    size_t left;
  };
  // The reads end at 1, 5 and 10; the last one asks for a byte beyond the end, and the count stays
  // at 0 instead of wrapping round.
  const Step steps[] = {{0, 10}, {1, 9}, {4, 5}, {5, 0}, {1, 0}};
  for (SaveStream* stream : {file.get(), &memory}) {
    size_t at = 0;
    for (const Step& step : steps) {
      std::string got(step.read, '\0');
      ReadBytes(stream, got.data(), got.size());
      if (at + step.read <= ten.size()) {
        EXPECT_EQ(got, ten.substr(at, step.read)) << "from " << at;
      }
      at += step.read;
      // Asked between the reads, so a size query that moved the position would spoil the next
      // step's text.
      EXPECT_EQ(stream->Remaining(), step.left) << "after " << at << (stream == &memory ? " in memory" : " of the file");
    }
  }

  std::unique_ptr<SaveStream> grown = SaveStream::Open("ten.bin", "rb");
  ASSERT_TRUE(grown);
  char five[5];
  ReadBytes(grown.get(), five, sizeof five);
  // The temporary stream closes at the end of the statement, so the two bytes are in the file
  // before the count: 10 - 5 + 2 = 7.
  std::ofstream(dir / "ten.bin", std::ios::binary | std::ios::app) << "ab";
  EXPECT_EQ(grown->Remaining(), 7u);
  EXPECT_EQ(ReadChar(grown.get()), '5');
}

// Blocks of every size round a large one lie between small fields in the
// order written, each byte where the one before it ended.
TEST(SaveStream, BlocksOfAnySizeFollowEachOtherInOrder) {
  for (const size_t size : {size_t{1}, size_t{4095}, size_t{4096}, size_t{73728}}) {
    Bytes block(size);
    // The pattern repeats only after 256 bytes, so a lost, doubled or slightly shifted byte shows
    // up.
    for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
    const Bytes memory = Written([&](SaveStream* s) {
      // One byte in front puts the blocks at an odd offset.
      WriteByte(s, 0xA5);
      WriteBytes(s, block.data(), block.size());
      WriteBytes(s, block.data(), block.size());
      WriteInt(s, -2);
    });
    Bytes expected{0xA5};
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), {0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(memory, expected) << size << " bytes";
  }
}

TEST(SaveStream, MissingFileAndFailedWritesAreReported) {
  testing_support::TempDir dir;
  testing_support::ScopedCurrentDir cd(dir.path());
  EXPECT_FALSE(SaveStream::Open("missing.sav", "rb"));
  dir.Write("readonly.sav", "x");
  auto stream = SaveStream::Open("readonly.sav", "rb");
  ASSERT_TRUE(stream);
  // The mode "rb" makes this write fail, not the file's name or attributes. The failure stays
  // recorded and makes Close return false as well.
  WriteInt(stream.get(), 1);
  EXPECT_TRUE(stream->WriteFailed());
  EXPECT_FALSE(stream->Close());
}
