// The stream base (scalars, strings, lines, colours), memory streams and filter streams.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/filterStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace
{
   // Both colour types are local to this test and are passed straight to the stream's read and
   // write, so those overloads cannot depend on one fixed colour class. Byte channels travel
   // unchanged; float channels are scaled to one byte each.
   struct TestColorI { U8 red, green, blue, alpha; };
   struct TestColorF { F32 red, green, blue, alpha; };

   // Copies into a vector so that EXPECT_EQ compares the contents; two arrays would be compared by
   // address.
   std::vector<U8> bytesOf(const U8* data, U32 count) { return std::vector<U8>(data, data + count); }
}

TEST(Stream, StatusNames)
{
   EXPECT_STREQ(Stream::getStatusString(Stream::StreamOk), "StreamOk");
   EXPECT_STREQ(Stream::getStatusString(Stream::StreamIOError), "StreamIOError");
   EXPECT_STREQ(Stream::getStatusString(Stream::StreamEOS), "StreamEOS");
   EXPECT_STREQ(Stream::getStatusString(Stream::StreamIllegalCall), "StreamIllegalCall");
   EXPECT_STREQ(Stream::getStatusString(Stream::StreamClosed), "StreamClosed");
   EXPECT_STREQ(Stream::getStatusString(Stream::StreamUnknownError), "StreamUnknownError");
   // A value outside the named statuses gets a fallback text instead of an index past the names.
   EXPECT_STREQ(Stream::getStatusString(Stream::Status(6)), "Invalid Stream::Status");
}

TEST(Stream, ScalarsAreLittleEndian)
{
   // The integers are picked so that most bytes equal their offset plus one, which makes a swapped
   // byte order or a wrong width easy to spot. In all, 1 + 2 + 4 + 4 + 4 + 8 + 8 + 1 = 32 bytes
   // are written, a bool taking one.
   U8 data[64] = {};
   MemStream out(sizeof(data), data);
   EXPECT_TRUE(out.write(U8(0x01)));
   EXPECT_TRUE(out.write(U16(0x0302)));
   EXPECT_TRUE(out.write(U32(0x07060504)));
   EXPECT_TRUE(out.write(S32(-2)));
   EXPECT_TRUE(out.write(F32(1.0f)));
   EXPECT_TRUE(out.write(F64(-2.0)));
   EXPECT_TRUE(out.write(U64(0x0F0E0D0C0B0A0908ull)));
   EXPECT_TRUE(out.write(true));
   const U8 expected[] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE, 0xFF, 0xFF, 0xFF,
                           0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0,
                           0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x01 };
   ASSERT_EQ(out.getPosition(), sizeof(expected));
   EXPECT_EQ(bytesOf(data, sizeof(expected)), bytesOf(expected, sizeof(expected)));

   // Sized to the 32 bytes written, not the 64 of the array, so that the extra read further down
   // meets the end of the stream.
   MemStream in(sizeof(expected), data, true, false);
   U8 a = 0; U16 b = 0; U32 c = 0; S32 d = 0; F32 e = 0; F64 f = 0; U64 g = 0; bool h = false;
   // The && chain fixes the order of the reads, which must match the order of the writes, and
   // stops at the first failure.
   EXPECT_TRUE(in.read(&a) && in.read(&b) && in.read(&c) && in.read(&d) && in.read(&e) && in.read(&f) &&
               in.read(&g) && in.read(&h));
   EXPECT_EQ(a, 0x01);
   EXPECT_EQ(b, 0x0302);
   EXPECT_EQ(c, 0x07060504u);
   EXPECT_EQ(d, -2);
   EXPECT_EQ(e, 1.0f);
   EXPECT_EQ(f, -2.0);
   EXPECT_EQ(g, 0x0F0E0D0C0B0A0908ull);
   EXPECT_TRUE(h);
   // A value the stream cannot fully deliver is left alone.
   U32 untouched = 0xDEADBEEF;
   EXPECT_FALSE(in.read(&untouched));
   EXPECT_EQ(untouched, 0xDEADBEEFu);
}

TEST(Stream, Colours)
{
   U8 data[8] = {};
   MemStream stream(sizeof(data), data);
   // A float channel becomes trunc(c * 255 + 0.5): 0.5 gives 127.5 + 0.5 = 128.
   EXPECT_TRUE(stream.write(TestColorF{ 1.0f, 0.5f, 0.0f, 1.0f }));
   EXPECT_TRUE(stream.write(TestColorI{ 1, 2, 3, 4 }));
   const U8 expected[] = { 255, 128, 0, 255, 1, 2, 3, 4 };
   EXPECT_EQ(bytesOf(data, 8), bytesOf(expected, 8));

   stream.setPosition(0);
   TestColorF f{};
   TestColorI i{};
   EXPECT_TRUE(stream.read(&f));
   EXPECT_TRUE(stream.read(&i));
   // Reading multiplies by about 1/255, so 0.5 comes back as roughly 0.502: the round trip through
   // a byte is not exact.
   EXPECT_FLOAT_EQ(f.green, 128 * 0.003921569f);
   EXPECT_FLOAT_EQ(f.alpha, 255 * 0.003921569f);
   EXPECT_EQ(i.blue, 3);
   // Or-ed: true while any byte came through.
   stream.setPosition(6);
   // From 6 only two of the four channels are left, which is enough for true; the next read starts
   // at the end, gets none and fails.
   EXPECT_TRUE(stream.read(&i));
   EXPECT_FALSE(stream.read(&i));
}

TEST(Stream, ColourChannelsOutsideTheBytesTravelAsTheLowByteOfTheirTruncation)
{
   // trunc(c * 255 + 0.5) in a byte: 2 is 510, -1 is -254; an endless channel, no number or one
   // past the integers has no low bits but 0.
   // Read at run time, not folded where the conversion's check would be left out.
   volatile F32 endless = std::numeric_limits<F32>::infinity(), far = 2e18f;
   U8 data[8] = {};
   MemStream stream(sizeof(data), data);
   EXPECT_TRUE(stream.write(TestColorF{ 2.0f, -1.0f, endless, -endless }));
   // 2e18 * 255 is about 5.1e20, beyond the 9.2e18 a signed 64-bit integer can hold. A plain cast
   // of such a value, or of NaN, is undefined in C++, so the expected zeros pin down a result that
   // the conversion must produce by itself.
   EXPECT_TRUE(stream.write(TestColorF{ std::numeric_limits<F32>::quiet_NaN(), far, -far, 0.0f }));
   const U8 expected[] = { 254, 2, 0, 0, 0, 0, 0, 0 };
   EXPECT_EQ(bytesOf(data, 8), bytesOf(expected, 8));
}

TEST(Stream, StringsAreCutToTheirLengthByte)
{
   // The strings lie back to back, each as a length byte and its text without a terminator: 255
   // characters fill 0 to 255, the null string is the single zero at 256, "abc" takes 257 to 260,
   // and the last one starts at 261.
   U8 data[600] = {};
   MemStream stream(sizeof(data), data);
   const std::string longText(300, 'x');
   stream.writeString(longText.c_str(), 255);
   EXPECT_EQ(data[0], 255);
   EXPECT_EQ(stream.getPosition(), 256u);
   stream.writeString(nullptr);
   EXPECT_EQ(data[256], 0);
   stream.writeString("abcdef", 3);
   stream.writeString(longText.c_str(), 1000); // a maximum past the byte is held to 255
   EXPECT_EQ(data[261], 255);

   stream.setPosition(0);
   // readString is given no size, so the buffer must hold the longest possible string: 255
   // characters and the terminator.
   char buffer[256];
   stream.readString(buffer);
   EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
   stream.readString(buffer);
   EXPECT_STREQ(buffer, "");
   stream.readString(buffer);
   EXPECT_STREQ(buffer, "abc");

   // A length byte promising more than the stream holds gives an empty string.
   U8 bad[] = { 10, 'a', 'b' };
   MemStream shortStream(sizeof(bad), bad, true, false);
   // Filled with 'z' so that the empty result can only come from readString writing a terminator,
   // not from what the earlier reads left.
   std::memset(buffer, 'z', sizeof(buffer));
   shortStream.readString(buffer);
   EXPECT_STREQ(buffer, "");
   EXPECT_EQ(shortStream.getStatus(), Stream::StreamEOS);
}

TEST(Stream, ReadSTStringInterns)
{
   // The table must exist before readSTString can put a string into it.
   StringTable::create();
   U8 data[16] = {};
   MemStream stream(sizeof(data), data);
   stream.writeString("Hello");
   stream.setPosition(0);
   // Compares pointers: "Hello" and "hello" must share one entry, since the table ignores case.
   EXPECT_EQ(stream.readSTString(), gStringTable->insert("hello"));
}

TEST(Stream, LongStringsCheckTheirLimit)
{
   U8 data[64] = {};
   MemStream stream(sizeof(data), data);
   // The length is a four-byte little-endian number here, and the text is cut to the given maximum
   // of 5 before that length is stored.
   stream.writeLongString(5, "abcdefgh");
   const U8 expected[] = { 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e' };
   EXPECT_EQ(bytesOf(data, 9), bytesOf(expected, 9));

   // The limit passed to readLongString does not count the terminator, so a limit of 5 needs six
   // bytes.
   char buffer[6];
   stream.setPosition(0);
   stream.readLongString(5, buffer);
   EXPECT_STREQ(buffer, "abcde");

   // A stored length over the caller's limit is refused, not copied over its buffer.
   stream.setPosition(0);
   stream.write(U32(1000));
   stream.setPosition(0);
   char small[4] = { 'q', 'q', 'q', 'q' };
   stream.readLongString(3, small);
   EXPECT_STREQ(small, "");
   EXPECT_EQ(stream.getStatus(), Stream::StreamIOError);
   // Only the four length bytes were consumed; the text behind a refused length is not skipped.
   EXPECT_EQ(stream.getPosition(), 4u);
}

TEST(Stream, Lines)
{
   // Each case lists the results of successive readLine calls. An empty last entry shows that
   // reading on at the end gives an empty string.
   struct Case { std::string text; U32 bufferSize; std::vector<std::string> lines; };
   const Case cases[] = {
      { "ab\r\ncd", 64, { "ab", "cd", "" } },
      { "\r\r\rx\ny\r", 64, { "x", "y", "" } },
      { "0123456789\nrest", 5, { "0123", "4567", "89", "rest" } },
      { "abcd\r\nnext", 5, { "abcd", "next" } }, // a line that fits exactly keeps its line end
      { "", 8, { "", "" } },
      { "\n\nz", 8, { "", "", "z" } },
   };
   for (const Case& c : cases)
   {
      std::vector<U8> data(c.text.begin(), c.text.end());
      MemStream stream(U32(data.size()), data.data(), true, false);
      for (const std::string& line : c.lines)
      {
         // Must be at least as large as the largest bufferSize in the table, now 64, because
         // readLine is told that size and not this one.
         char buffer[64];
         // A line too long for the buffer arrives in pieces of bufferSize - 1 characters: with 5,
         // "0123456789" comes as "0123", "4567" and "89". Carriage returns are dropped, even
         // several in a row.
         stream.readLine(buffer, c.bufferSize);
         EXPECT_EQ(std::string(buffer), line) << "in " << c.text;
      }
   }

   U8 data[16] = {};
   MemStream out(sizeof(data), data);
   out.writeLine("hi");
   // The zero-filled array supplies the terminator that the string constructor needs here.
   EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "hi\r\n");
}

TEST(MemStream, Bounds)
{
   U8 data[4] = { 1, 2, 3, 4 };
   MemStream stream(sizeof(data), data);
   EXPECT_EQ(stream.getStatus(), Stream::StreamOk);
   EXPECT_TRUE(stream.hasCapability(Stream::StreamRead | Stream::StreamWrite));
   EXPECT_TRUE(stream.hasCapability(Stream::StreamPosition));

   U8 out[6] = {};
   // A read past the end still copies the four bytes there are, moves to the end and then reports
   // failure.
   EXPECT_FALSE(stream.read(6, out));
   EXPECT_EQ(stream.getStatus(), Stream::StreamEOS);
   EXPECT_EQ(stream.getPosition(), 4u);
   EXPECT_EQ(bytesOf(out, 4), bytesOf(data, 4));

   // The position just behind the last byte is valid but sets StreamEOS; one further is refused
   // and leaves the position where it was.
   EXPECT_TRUE(stream.setPosition(4));
   EXPECT_EQ(stream.getStatus(), Stream::StreamEOS);
   EXPECT_FALSE(stream.setPosition(5));
   EXPECT_EQ(stream.getStatus(), Stream::StreamUnknownError);
   EXPECT_EQ(stream.getPosition(), 4u);

   EXPECT_TRUE(stream.setPosition(1));
   const U8 three[] = { 7, 8, 9 };
   EXPECT_TRUE(stream.write(3, three)); // exactly fills: true with StreamEOS
   EXPECT_EQ(stream.getStatus(), Stream::StreamEOS);
   EXPECT_FALSE(stream.write(U8(1)));
   EXPECT_TRUE(stream.setPosition(2));
   // The bytes go out low first, so 04 and 03 land at offsets 2 and 3 before the write fails: a
   // failed write can still change the data.
   EXPECT_FALSE(stream.write(U32(0x01020304))); // only two bytes fit
   const U8 after[] = { 1, 7, 4, 3 };
   EXPECT_EQ(bytesOf(data, 4), bytesOf(after, 4));
   EXPECT_TRUE(stream.setPosition(1));
   // Unlike a write that exactly fills the stream, a read that exactly empties it leaves the
   // status at StreamOk.
   EXPECT_TRUE(stream.read(3, out)); // exactly reaches the end: true with StreamOk
   EXPECT_EQ(stream.getStatus(), Stream::StreamOk);
   EXPECT_TRUE(stream.read(0, out));

   // The last two arguments permit reading and writing, in that order. A forbidden operation gives
   // StreamIllegalCall, which differs from running out of room.
   MemStream readOnly(sizeof(data), data, true, false);
   EXPECT_FALSE(readOnly.hasCapability(Stream::StreamWrite));
   EXPECT_FALSE(readOnly.write(U8(0)));
   EXPECT_EQ(readOnly.getStatus(), Stream::StreamIllegalCall);
   MemStream writeOnly(sizeof(data), data, false, true);
   EXPECT_FALSE(writeOnly.read(out));
   EXPECT_EQ(writeOnly.getStatus(), Stream::StreamIllegalCall);
}

TEST(ResizeFilterStream, Windows)
{
   U8 data[100];
   for (U32 i = 0; i < 100; i++)
      data[i] = U8(i);
   MemStream base(sizeof(data), data, true, false);
   // An offset that no window below starts at, so that the later check can tell whether the filter
   // restored it.
   base.setPosition(10);

   ResizeFilterStream window;
   EXPECT_EQ(window.getStatus(), Stream::StreamClosed);
   EXPECT_FALSE(window.setWindow(0, 1));
   ASSERT_TRUE(window.attachStream(&base));
   // Attaching alone covers the whole base stream in size but leaves the status at StreamEOS;
   // setWindow is what makes it StreamOk.
   EXPECT_EQ(window.getStatus(), Stream::StreamEOS);
   EXPECT_EQ(window.getStreamSize(), 100u);
   EXPECT_EQ(window.getStream(), &base);

   // The start must lie inside the 100 bytes even for an empty window, and start plus length may
   // not pass the end: 50 + 51 is 101.
   EXPECT_FALSE(window.setWindow(100, 0));
   EXPECT_FALSE(window.setWindow(50, 51));
   ASSERT_TRUE(window.setWindow(99, 1));
   U8 byte = 0;
   EXPECT_TRUE(window.read(&byte));
   EXPECT_EQ(byte, 99);
   EXPECT_FALSE(window.read(&byte));
   EXPECT_EQ(window.getStatus(), Stream::StreamEOS);

   ASSERT_TRUE(window.setWindow(20, 10));
   EXPECT_EQ(window.getStatus(), Stream::StreamOk);
   EXPECT_FALSE(window.setWindow(200, 1)); // a refused window keeps the previous one
   EXPECT_EQ(window.getStreamSize(), 10u);
   U8 out[16] = {};
   EXPECT_TRUE(window.read(4, out));
   // Window offset 0 is base offset 20, and each byte holds its own offset, so the value read
   // shows where it came from.
   EXPECT_EQ(out[0], 20);
   EXPECT_EQ(out[3], 23);
   EXPECT_EQ(window.getPosition(), 4u);
   EXPECT_EQ(base.getPosition(), 10u); // the attached stream is put back
   EXPECT_TRUE(window.setPosition(8));
   // Past the window's end: what is left comes, and the read fails.
   EXPECT_FALSE(window.read(4, out));
   // Offset 8 of the window is base offset 28, and only 28 and 29 are left of its ten bytes,
   // although the base itself goes on.
   EXPECT_EQ(out[0], 28);
   EXPECT_EQ(out[1], 29);
   EXPECT_EQ(window.getStatus(), Stream::StreamEOS);
   // The end of the window is refused as a target, whereas MemStream accepts its own end; the
   // position still reads 10.
   EXPECT_FALSE(window.setPosition(10));
   EXPECT_EQ(window.getPosition(), 10u);
   EXPECT_FALSE(window.write(U8(1)));

   // Detaching resets the position and returns the filter to StreamClosed, where reading and even
   // seeking to 0 fail.
   window.detachStream();
   EXPECT_EQ(window.getStatus(), Stream::StreamClosed);
   EXPECT_EQ(window.getPosition(), 0u);
   EXPECT_FALSE(window.read(&byte));
   EXPECT_FALSE(window.setPosition(0));
}
