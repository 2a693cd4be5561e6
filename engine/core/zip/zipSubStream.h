// Streams over one zip member's data: inflating reads of deflated members and a deflating writer.
#pragma once

#include "core/filterStream.h"

/// Reads one member from the attached stream, which is positioned at the member's first data
/// byte when attached: inflates a raw deflate stream, or copies a stored member (setStored).
/// Damaged data (an inflate error, data that ends early, a size or CRC-32 that does not match the
/// directory) gives a console error, StreamIOError and a failed read; it never loops or reads
/// past the member. Memory use does not depend on the member's size.
class ZipSubRStream : public FilterStream
{
public:
   ZipSubRStream();
   ~ZipSubRStream() override;

   bool attachStream(Stream* stream) override;
   void detachStream() override;
   Stream* getStream() override { return mStream; }

   /// The readable length.
   void setUncompressedSize(U32 size) { mUncompressedSize = size; }
   /// Bounds the input taken from the attached stream; unbounded until set.
   void setCompressedSize(U32 size) { mCompressedSize = size; }
   /// The CRC-32 the whole member must have; checked when its last byte is delivered after
   /// reading it from the start.
   void setExpectedCrc(U32 crc) { mExpectedCrc = crc; mCheckCrc = true; }
   /// The member is stored, not deflated: bytes are copied, and positions are reached by seeking.
   void setStored(bool stored) { mStored = stored; }

   bool hasCapability(U32 capabilities) const override;
   U32 getPosition() const override { return mPosition; }
   /// Backwards restarts inflation and skips forward; past the size fails.
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return mUncompressedSize; }

protected:
   /// Fails with StreamEOS when fewer than `size` bytes are left (delivering what there is).
   bool _read(U32 size, void* dst) override;

private:
   /// Compressed bytes taken from the volume at a time: large, so that refills cost little next to inflate.
   static constexpr U32 InputBufferSize = 65536;

   struct Inflater;

   bool rewind();
   bool fail(const char* why);

   Stream* mStream;
   Inflater* mInflater;
   U32 mDataStart;
   U32 mUncompressedSize;
   U32 mCompressedSize;
   U32 mInputTaken;
   U32 mPosition;
   U32 mExpectedCrc;
   U32 mCrc;
   bool mCheckCrc;
   bool mCrcValid; ///< every byte so far was read in order from the start
   bool mStored;
   bool mEndReached;
};

/// Deflates everything written through it into one raw deflate stream (default level, window
/// bits -15, memory level 9) on the attached stream, which it writes in blocks of up to 2 MB.
/// detachStream finishes the deflate stream.
class ZipSubWStream : public FilterStream
{
public:
   ZipSubWStream();
   ~ZipSubWStream() override;

   bool attachStream(Stream* stream) override;
   /// Finishes the deflate stream, writes the rest and detaches; see finish() for the result.
   void detachStream() override;
   Stream* getStream() override { return mStream; }
   /// Finishes and detaches like detachStream; false when the output could not be written.
   bool finish();

   bool hasCapability(U32 capabilities) const override;
   /// Compressed bytes produced so far.
   U32 getPosition() const override { return mPosition; }
   bool setPosition(U32) override { return false; }
   U32 getStreamSize() override { return 0; }

protected:
   bool _read(U32 size, void* dst) override;
   bool _write(U32 size, const void* src) override;

private:
   static constexpr U32 OutputBufferSize = 0x200000;

   struct Deflater;

   bool flushOutput();

   Stream* mStream;
   Deflater* mDeflater;
   U32 mPosition;
   bool mWriteFailed;
};
