// Inflating and deflating streams over zip member data, through zlib's raw deflate format.

#include "core/zip/zipSubStream.h"

#include <zlib.h>

#include "platform/conOutput.h"
#include "platform/platform.h"

namespace
{
   // zlib allocates through the memory manager like everything else.
   voidpf zlibAlloc(voidpf, uInt items, uInt size)
   {
      // Widening to size_t before multiplying keeps a large items * size product from wrapping at
      // 32 bits where size_t is wider.
      return Memory::alloc(std::size_t(items) * size);
   }

   void zlibFree(voidpf, voidpf address)
   {
      Memory::free(address);
   }

   // Must run before inflateInit2 or deflateInit2, which read the allocator fields and allocate
   // their state through them.
   void initZStream(z_stream& z)
   {
      Memory::set(&z, 0, sizeof(z));
      z.zalloc = zlibAlloc;
      z.zfree = zlibFree;
      z.opaque = nullptr;
   }

   /// Raw deflate: no zlib header or trailer, as zip members hold it.
   constexpr int RawWindowBits = -15;
}

// Lives on the heap between reads: z.next_in points into input, so compressed bytes left over from
// one _read are used by the next.
struct ZipSubRStream::Inflater
{
   z_stream z;
   U8 input[InputBufferSize];
};

// The output buffer is a separate allocation, made in attachStream and freed in finish() before
// this struct is deleted.
struct ZipSubWStream::Deflater
{
   z_stream z;
   U8* output;
};

//------------------------------------------------------------------------------

ZipSubRStream::ZipSubRStream()
   : mStream(nullptr), mInflater(nullptr), mDataStart(0), mUncompressedSize(0), mCompressedSize(U32_MAX),
     mInputTaken(0), mPosition(0), mExpectedCrc(0), mCrc(0), mCheckCrc(false), mCrcValid(true), mStored(false), mEndReached(false)
{
}

ZipSubRStream::~ZipSubRStream()
{
   detachStream();
}

bool ZipSubRStream::attachStream(Stream* stream)
{
   AssertFatal(stream, "ZipSubRStream::attachStream: no stream");
   // Attaching again is allowed: the earlier inflater is released first.
   detachStream();

   mInflater = new Inflater;
   initZStream(mInflater->z);
   if (inflateInit2(&mInflater->z, RawWindowBits) != Z_OK)
   {
      delete mInflater;
      mInflater = nullptr;
      setStatus(StreamIOError);
      return false;
   }

   mStream = stream;
   // The member's origin in the attached stream; rewind() and stored seeks are computed from it.
   mDataStart = stream->getPosition();
   // Sizes, CRC check and stored mode are reset here, so their setters must be called after
   // attaching. Until setUncompressedSize is called the length is 0 and a read of one or more
   // bytes reports StreamEOS.
   mUncompressedSize = 0;
   mCompressedSize = U32_MAX;
   mInputTaken = 0;
   mPosition = 0;
   mCrc = 0;
   mCheckCrc = false;
   mCrcValid = true;
   mStored = false;
   mEndReached = false;
   setStatus(StreamOk);
   return true;
}

void ZipSubRStream::detachStream()
{
   if (mInflater)
   {
      inflateEnd(&mInflater->z);
      delete mInflater;
      mInflater = nullptr;
   }
   mStream = nullptr;
   mDataStart = 0;
   mUncompressedSize = 0;
   mPosition = 0;
   mEndReached = false;
   setStatus(StreamClosed);
}

bool ZipSubRStream::hasCapability(U32 capabilities) const
{
   return mStream && (capabilities & (StreamRead | StreamPosition)) != 0;
}

// Returns false so that callers can fail in one statement. The error status makes _read refuse
// further reads until rewind() or a stored seek sets StreamOk again.
bool ZipSubRStream::fail(const char* why)
{
   Con::errorf("ZipSubRStream: member data %s", why);
   setStatus(StreamIOError);
   return false;
}

bool ZipSubRStream::rewind()
{
   if (!mStream || inflateReset(&mInflater->z) != Z_OK || !mStream->setPosition(mDataStart))
      return fail("cannot be read again from its start");
   // inflateReset leaves the input fields alone, so buffered bytes from the old position are
   // dropped here; zeroing mInputTaken gives the whole compressed size back as the input budget.
   mInflater->z.avail_in = 0;
   mInputTaken = 0;
   mPosition = 0;
   mCrc = 0;
   mCrcValid = true;
   mEndReached = false;
   setStatus(StreamOk);
   return true;
}

bool ZipSubRStream::_read(U32 size, void* dst)
{
   if (size == 0)
      return true;
   if (!mStream || getStatus() != StreamOk)
      return false;

   // At or past the end a read fails (true would pass the caller bytes it never got as read).
   const U32 want = getMin(size, mUncompressedSize - mPosition);
   if (want == 0)
   {
      setStatus(StreamEOS);
      return false;
   }

   z_stream& z = mInflater->z;
   z.next_out = static_cast<Bytef*>(dst);
   // Stored members leave no output to inflate, so the loop below is skipped, and both kinds share
   // the CRC and position code after it.
   z.avail_out = mStored ? 0 : want;
   if (mStored && !mStream->read(want, dst))
      return fail("cannot be read from the volume");
   while (z.avail_out > 0)
   {
      if (mEndReached)
         return fail("ends before the member's size");

      if (z.avail_in == 0)
      {
         // Input is bounded by the member's compressed size and by the volume's end.
         const U32 streamPos = mStream->getPosition();
         const U32 streamSize = mStream->getStreamSize();
         U32 toRead = InputBufferSize;
         // With a compressed size of 70000 the refills take 65536 bytes, then 4464, then none.
         if (mCompressedSize != U32_MAX)
            toRead = getMin(toRead, mCompressedSize - mInputTaken);
         toRead = getMin(toRead, streamSize > streamPos ? streamSize - streamPos : 0u);
         if (toRead)
         {
            if (!mStream->read(toRead, mInflater->input))
               return fail("cannot be read from the volume");
            z.next_in = mInflater->input;
            z.avail_in = toRead;
            mInputTaken += toRead;
         }
      }

      const uInt outBefore = z.avail_out;
      const uInt inBefore = z.avail_in;
      const int ret = inflate(&z, Z_SYNC_FLUSH);
      if (ret == Z_STREAM_END)
      {
         // The loop condition decides what this means: with the output full the read is complete,
         // otherwise the next pass reports that the data ended early.
         mEndReached = true;
         continue;
      }
      if (ret != Z_OK && ret != Z_BUF_ERROR)
         return fail("is damaged");
      // Z_BUF_ERROR is tolerated above because inflate may still hold output after the input runs
      // out. A call that neither consumes nor produces anything means no more can come, and
      // without this test the loop would never end.
      if (z.avail_out == outBefore && z.avail_in == inBefore)
         return fail("is truncated");
   }

   // The running CRC covers uncompressed bytes and is carried from one read to the next, starting
   // at 0.
   mCrc = U32(crc32(mCrc, static_cast<const Bytef*>(dst), want));
   mPosition += want;
   if (mPosition == mUncompressedSize && mCheckCrc && mCrcValid && mCrc != mExpectedCrc)
      return fail("does not match its CRC-32");

   // Asking for 100 bytes with 30 left delivers 30, advances the position by 30 and still returns
   // false.
   if (want < size)
   {
      setStatus(StreamEOS);
      return false;
   }
   return true;
}

bool ZipSubRStream::setPosition(U32 position)
{
   if (!mStream || position > mUncompressedSize)
      return false;
   // Position 0 is left to rewind() even for stored members, since only that restarts the CRC.
   if (mStored && position != 0)
   {
      if (!mStream->setPosition(mDataStart + position))
         return fail("cannot be read from the volume");
      // A jump leaves a gap in the running CRC, so the final check is dropped until the next
      // rewind. After reading 100 bytes, seeking to 100 keeps the check and seeking to 200 drops
      // it.
      mCrcValid = mCrcValid && position == mPosition;
      mPosition = position;
      setStatus(StreamOk);
      return true;
   }
   if (position < mPosition || position == 0)
   {
      if (!rewind())
         return false;
   }
   else if (getStatus() == StreamEOS)
   {
      // At the end of the member, seeking to the current position clears the end status; the next
      // read sets it again.
      setStatus(StreamOk);
   }

   U8 scratch[2048];
   // Deflated data can only be reached by inflating up to it. Going from 5000 back to 3000
   // rewinds, then discards 2048 and 952 bytes; these pass through _read, so the CRC stays valid.
   while (mPosition < position)
   {
      const U32 step = getMin<U32>(sizeof(scratch), position - mPosition);
      if (!_read(step, scratch))
         return false;
   }
   return true;
}

//------------------------------------------------------------------------------

ZipSubWStream::ZipSubWStream()
   : mStream(nullptr), mDeflater(nullptr), mPosition(0), mWriteFailed(false)
{
}

ZipSubWStream::~ZipSubWStream()
{
   detachStream();
}

bool ZipSubWStream::attachStream(Stream* stream)
{
   AssertFatal(stream, "ZipSubWStream::attachStream: no stream");
   detachStream();

   mDeflater = new Deflater;
   initZStream(mDeflater->z);
   if (deflateInit2(&mDeflater->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, RawWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
   {
      delete mDeflater;
      mDeflater = nullptr;
      setStatus(StreamIOError);
      return false;
   }
   // Allocated only once deflateInit2 has succeeded, so the failure path above has just the struct
   // to delete.
   mDeflater->output = static_cast<U8*>(kvMalloc(OutputBufferSize));
   mDeflater->z.next_out = mDeflater->output;
   mDeflater->z.avail_out = OutputBufferSize;

   mStream = stream;
   mPosition = 0;
   mWriteFailed = false;
   setStatus(StreamOk);
   return true;
}

// Writes out what deflate has put in the buffer and makes the whole buffer available again. A
// failure is remembered in mWriteFailed, which blocks later writes and becomes the result of
// finish().
bool ZipSubWStream::flushOutput()
{
   z_stream& z = mDeflater->z;
   const U32 filled = OutputBufferSize - z.avail_out;
   if (filled && !mStream->write(filled, mDeflater->output))
   {
      mWriteFailed = true;
      setStatus(StreamIOError);
      return false;
   }
   z.next_out = mDeflater->output;
   z.avail_out = OutputBufferSize;
   return true;
}

bool ZipSubWStream::_write(U32 size, const void* src)
{
   if (size == 0)
      return true;
   if (!mStream || mWriteFailed)
      return false;

   z_stream& z = mDeflater->z;
   z.next_in = static_cast<Bytef*>(const_cast<void*>(src));
   z.avail_in = size;
   while (z.avail_in > 0)
   {
      // Making room first means deflate has both input and output space on each call, so the loop
      // advances.
      if (z.avail_out == 0 && !flushOutput())
         return false;
      if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR)
      {
         setStatus(StreamIOError);
         return false;
      }
   }
   // Counts bytes deflate has emitted, including those still in the output buffer. Input that zlib
   // holds back is not counted yet, so a small write may leave the position unchanged.
   mPosition = U32(z.total_out);
   setStatus(StreamOk);
   return true;
}

bool ZipSubWStream::finish()
{
   // A second call returns false, because the first one cleared mStream.
   if (!mStream)
      return false;

   z_stream& z = mDeflater->z;
   z.next_in = nullptr;
   z.avail_in = 0;
   // Z_FINISH is repeated until Z_STREAM_END, emptying the buffer whenever it fills, because zlib
   // may hold more pending output than fits at once.
   for (;;)
   {
      if (z.avail_out == 0 && !flushOutput())
         break;
      const int ret = deflate(&z, Z_FINISH);
      if (ret == Z_STREAM_END)
      {
         // The result need not be tested here: flushOutput records a failure in mWriteFailed,
         // which is returned below.
         flushOutput();
         break;
      }
      if (ret != Z_OK && !(ret == Z_BUF_ERROR && z.avail_out == 0))
      {
         mWriteFailed = true;
         break;
      }
   }
   // Taken before the deflater is deleted; getPosition() keeps giving the final compressed size
   // until the next attach.
   mPosition = U32(z.total_out);
   deflateEnd(&z);
   kvFree(mDeflater->output);
   delete mDeflater;
   mDeflater = nullptr;
   mStream = nullptr;
   setStatus(StreamClosed);
   return !mWriteFailed;
}

void ZipSubWStream::detachStream()
{
   // The result is dropped here, so a caller that must know whether the output was written calls
   // finish() first; detaching afterwards does nothing.
   finish();
}

bool ZipSubWStream::hasCapability(U32 capabilities) const
{
   return mStream && (capabilities & StreamWrite) != 0;
}

bool ZipSubWStream::_read(U32, void*)
{
   setStatus(StreamIllegalCall);
   return false;
}
