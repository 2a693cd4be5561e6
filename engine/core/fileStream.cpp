// Buffered file stream. The buffer mirrors one 8192-byte block of the file: the byte at file
// offset x sits at buffer[x % 8192], and head, position and tail all lie in that block. Requests
// that would cross the block's end bypass the buffer and go to the file in one call.

#include "core/fileStream.h"

#include <cstring>

#include "platform/conOutput.h"

namespace
{
   // The mask works only while BufferSize is a power of two. Offset 10000 gives block start 8192
   // and block end 16383.
   constexpr U32 blockStart(U32 offset) { return offset & ~(FileStream::BufferSize - 1); }
   constexpr U32 blockEnd(U32 offset) { return blockStart(offset) + FileStream::BufferSize - 1; }

   /// True when `count` bytes from `offset` run past the end of offset's block.
   constexpr bool crossesBlock(U32 offset, U32 count)
   {
      // Needs a count of at least 1; the sum is 64-bit so that it cannot wrap near 4 GiB. From
      // offset 8190, 2 bytes end at 8191 and fit, 3 bytes cross.
      return U64(offset) + count - 1 > U64(blockEnd(offset));
   }

   bool isErrorStatus(File::Status status)
   {
      // Reaching the end is an outcome the callers handle themselves, so EOS does not count as an
      // error.
      return status != File::Ok && status != File::EOS;
   }
}

FileStream::FileStream() : mCapabilities(0)
{
   clearBuffer();
}

FileStream::~FileStream()
{
   // Destruction commits: a pending replacement still takes the target's place unless discard was
   // called first.
   close();
}

// Forgets the buffered bytes without writing them, so dirty bytes must be flushed first unless
// they are meant to be lost.
void FileStream::clearBuffer()
{
   mBufferHead = NothingBuffered;
   mBufferPosition = 0;
   mBufferTail = 0;
   mDirty = false;
   mEndReached = false;
}

void FileStream::takeFileStatus()
{
   // The cast relies on File::Status and the stream's Status having matching values.
   setStatus(Status(mFile.getStatus()));
}

bool FileStream::open(const char* path, AccessMode mode)
{
   if (getStatus() != StreamClosed)
      close();
   clearBuffer();
   if (mFile.open(path, File::AccessMode(mode)) != File::Ok)
   {
      takeFileStatus();
      // With no capabilities left, later reads and writes end as StreamIllegalCall.
      mCapabilities = 0;
      return false;
   }
   // Positions are 32-bit: a larger file would be read modulo 4 GiB.
   if (mFile.getSize() > U32_MAX)
   {
      Con::errorf("FileStream: %s is too large to open (%llu bytes)", path, (unsigned long long)mFile.getSize());
      mFile.close();
      setStatus(StreamIOError);
      mCapabilities = 0;
      return false;
   }
   takeFileStatus();
   switch (mode)
   {
      case Read:        mCapabilities = StreamRead | StreamPosition; break;
      case Write:
      case WriteAppend: mCapabilities = StreamWrite | StreamPosition; break;
      case ReadWrite:   mCapabilities = StreamRead | StreamWrite | StreamPosition; break;
   }
   return true;
}

// Writes go to a temporary file beside the bookkeeping of its target; the target itself is
// untouched until commit swaps the two.
bool FileStream::openReplacing(const char* path, AccessMode mode)
{
   if (getStatus() != StreamClosed)
      close();
   if (mode != Write && mode != WriteAppend)
      return false;
   char temp[1100];
   if (!Platform::makeReplacementName(path, temp, sizeof(temp)))
      return false;
   if (!open(temp, Write))
      return false;
   // Set only once the temporary file is open, so a failed open leaves no replacement pending.
   mReplaceTarget = path;
   mReplaceTemp = temp;
   if (mode == WriteAppend && Platform::isFile(path))
   {
      // The copy starts as the file, so that what is appended joins the bytes that were there.
      File source;
      bool copied = source.open(path, File::Read) == File::Ok;
      char block[16384];
      while (copied)
      {
         U32 got = 0;
         const File::Status status = source.read(sizeof(block), block, &got);
         // The bytes are written before the status is looked at, because the last read can bring
         // data and EOS together.
         if (got && mFile.write(got, block) != File::Ok)
            copied = false;
         if (status == File::EOS)
            break;
         if (status != File::Ok)
            copied = false;
      }
      source.close();
      if (!copied || mFile.setPosition(0) != File::Ok)
      {
         // discard deletes the partial copy and leaves the status at StreamClosed, so the error
         // status has to be set after it.
         discard();
         setStatus(StreamIOError);
         return false;
      }
   }
   return true;
}

void FileStream::close()
{
   // The result is dropped here; a caller that must know whether the data arrived calls commit
   // instead.
   commit();
}

bool FileStream::commit()
{
   if (getStatus() == StreamClosed)
      return false;
   bool ok = flush();
   // Taken before the status becomes StreamClosed below, so an earlier error still prevents the
   // replacement. StreamEOS is no failure.
   const Status status = getStatus();
   ok = ok && (status == StreamOk || status == StreamEOS);
   mFile.close();
   mCapabilities = 0;
   clearBuffer();
   setStatus(StreamClosed);
   if (isReplacing())
   {
      // Runs after the file is closed and only if all went well; otherwise the target keeps its
      // old content and the temporary file is deleted.
      ok = ok && Platform::fileReplace(mReplaceTemp.c_str(), mReplaceTarget.c_str());
      if (!ok)
         Platform::fileDelete(mReplaceTemp.c_str());
      mReplaceTarget.clear();
      mReplaceTemp.clear();
   }
   return ok;
}

void FileStream::discard()
{
   if (getStatus() != StreamClosed)
   {
      // Closed without a flush: buffered bytes are dropped on purpose.
      mFile.close();
      mCapabilities = 0;
      clearBuffer();
      setStatus(StreamClosed);
   }
   if (isReplacing())
      Platform::fileDelete(mReplaceTemp.c_str());
   mReplaceTarget.clear();
   mReplaceTemp.clear();
}

bool FileStream::flush()
{
   if (!mDirty)
      return true;
   // The file's own position may be elsewhere, for example behind the block that was read in, so
   // it is moved to the head first.
   File::Status status = mFile.setPosition(S32(mBufferHead));
   if (isErrorStatus(status))
   {
      setStatus(Status(status));
      return false;
   }
   // Head and tail are both inclusive: head 8200 and tail 8209 write 10 bytes, starting at
   // buffer[8].
   status = mFile.write(mBufferTail - mBufferHead + 1, reinterpret_cast<const char*>(mBuffer + mBufferHead % BufferSize));
   if (isErrorStatus(status))
   {
      setStatus(Status(status));
      return false;
   }
   mDirty = false;
   return true;
}

// Loads from start to the end of its block; start 8200 asks for 8184 bytes. Old buffer content is
// overwritten, so it must not be dirty. At the end of the file the result is true with nothing
// buffered, which the caller has to check.
bool FileStream::fillBuffer(U32 start)
{
   File::Status status = mFile.setPosition(S32(start));
   if (isErrorStatus(status))
   {
      setStatus(Status(status));
      return false;
   }
   if (status == File::EOS)
   {
      clearBuffer();
      mEndReached = true;
      return true;
   }

   U32 got = 0;
   status = mFile.read(blockEnd(start) - start + 1, reinterpret_cast<char*>(mBuffer + start % BufferSize), &got);
   if (isErrorStatus(status))
   {
      setStatus(Status(status));
      clearBuffer();
      return false;
   }
   if (got == 0)
   {
      clearBuffer();
      mEndReached = true;
      return true;
   }
   mBufferHead = start;
   mBufferPosition = start;
   mBufferTail = start + got - 1;
   mDirty = false;
   // The end is only remembered while the status stays StreamOk, so the bytes just loaded can
   // still be read.
   mEndReached = status == File::EOS;
   setStatus(StreamOk);
   return true;
}

bool FileStream::hasCapability(U32 capabilities) const
{
   // One matching bit is enough when several capabilities are asked for.
   return (mCapabilities & capabilities) != 0;
}

U32 FileStream::getPosition() const
{
   return isBuffered() ? mBufferPosition : mFile.getPosition();
}

bool FileStream::setPosition(U32 position)
{
   // A move within the buffered bytes touches neither the file nor the dirty flag. The place just
   // behind the tail is outside and takes the slower path.
   if (isBuffered() && position >= mBufferHead && position <= mBufferTail)
   {
      mBufferPosition = position;
      // Also at the tail: left at StreamEOS, the buffered last byte could not be read again.
      if (getStatus() == StreamEOS)
         setStatus(StreamOk);
      return true;
   }

   File::Status status;
   if (!leaveBuffer(position, status))
      return false;
   setStatus(Status(status));
   if (status == File::EOS)
      mEndReached = true;
   return true;
}

bool FileStream::leaveBuffer(U32 position, File::Status& status)
{
   status = File::Ok;
   // Flushing comes first because clearBuffer also resets the dirty flag and the range to write.
   if (!flush())
      return false;
   clearBuffer();
   status = mFile.setPosition(S32(position));
   if (isErrorStatus(status))
   {
      setStatus(Status(status));
      return false;
   }
   return true;
}

U32 FileStream::getStreamSize()
{
   const U32 size = U32(getMin<U64>(mFile.getSize(), U32_MAX));
   // Dirty bytes may reach past the file's end: with 100 bytes in the file and a dirty tail at
   // 149, the size is 150.
   if (mDirty && mBufferTail + 1 > size)
      return mBufferTail + 1;
   return size;
}

bool FileStream::_read(U32 size, void* dst)
{
   if (!(mCapabilities & StreamRead))
   {
      setStatus(StreamIllegalCall);
      return false;
   }
   if (getStatus() != StreamOk)
      return false;
   if (size == 0)
      return true;

   U8* out = static_cast<U8*>(dst);
   U32 remaining = size;
   U32 position;

   if (isBuffered())
   {
      if (mBufferPosition <= mBufferTail)
      {
         // Takes what the buffer has; the rest comes from the file. If that fails, these bytes are
         // already in dst although the result is false.
         const U32 count = getMin(remaining, mBufferTail - mBufferPosition + 1);
         std::memcpy(out, mBuffer + mBufferPosition % BufferSize, count);
         mBufferPosition += count;
         out += count;
         remaining -= count;
      }
      if (remaining == 0)
         return true;

      // The buffer is used up: leave it for the file.
      const bool atEnd = mEndReached;
      // Saved, like atEnd, before leaveBuffer resets the buffer's fields.
      position = mBufferPosition;
      File::Status status;
      if (!leaveBuffer(position, status))
         return false;
      if (atEnd || status == File::EOS)
      {
         // A short read is a failed read: the caller's value would be incomplete.
         mEndReached = true;
         setStatus(StreamEOS);
         return false;
      }
   }
   else
      position = mFile.getPosition();

   // From position 8192, 8192 bytes still go through the buffer; 8193 are read straight into dst.
   if (crossesBlock(position, remaining))
   {
      U32 got = 0;
      const File::Status status = mFile.read(remaining, reinterpret_cast<char*>(out), &got);
      if (isErrorStatus(status))
      {
         setStatus(Status(status));
         return false;
      }
      // Short is failed here too (true would pass the caller an incomplete value as read).
      if (got < remaining)
      {
         mEndReached = true;
         setStatus(StreamEOS);
         return false;
      }
      setStatus(StreamOk);
      return true;
   }

   if (!fillBuffer(position))
      return false;
   U32 count = 0;
   if (isBuffered())
   {
      // Fewer bytes than remaining can be here only if the file gave less than the rest of the
      // block.
      count = getMin(remaining, mBufferTail - mBufferPosition + 1);
      std::memcpy(out, mBuffer + mBufferPosition % BufferSize, count);
      mBufferPosition += count;
   }
   // Short is failed here too (true would pass the caller an incomplete value as read).
   if (count < remaining)
   {
      setStatus(StreamEOS);
      return false;
   }
   return true;
}

bool FileStream::_write(U32 size, const void* src)
{
   if (!(mCapabilities & StreamWrite))
   {
      setStatus(StreamIllegalCall);
      return false;
   }
   // Unlike reading, writing goes on at StreamEOS, since that is how a file grows.
   if (getStatus() != StreamOk && getStatus() != StreamEOS)
      return false;
   if (size == 0)
      return true;

   const U8* in = static_cast<const U8*>(src);
   U32 remaining = size;
   U32 position;

   if (isBuffered())
   {
      // The limit is the block's end, not the tail, so writes can extend the buffered range.
      const U32 end = blockEnd(mBufferHead);
      if (mBufferPosition <= end)
      {
         const U32 count = getMin(remaining, end - mBufferPosition + 1);
         std::memcpy(mBuffer + mBufferPosition % BufferSize, in, count);
         mBufferPosition += count;
         // Overwriting in the middle must not shorten the range: with the tail at 8201, 3 bytes
         // written at 8195 leave it there, while 10 bytes move it to 8204.
         mBufferTail = getMax(mBufferTail, mBufferPosition - 1);
         mDirty = true;
         in += count;
         remaining -= count;
      }
      if (remaining == 0)
         return true;

      position = mBufferPosition;
      File::Status status;
      if (!leaveBuffer(position, status))
         return false;
   }
   else
      position = mFile.getPosition();

   if (crossesBlock(position, remaining))
   {
      const File::Status status = mFile.write(remaining, reinterpret_cast<const char*>(in));
      setStatus(Status(status));
      return !isErrorStatus(status);
   }

   // The block is not read first: only the bytes written are buffered.
   std::memcpy(mBuffer + position % BufferSize, in, remaining);
   // The head is the first byte written, not the block's start, so flush leaves the file's earlier
   // bytes of this block alone.
   mBufferHead = position;
   mBufferPosition = position + remaining;
   mBufferTail = mBufferPosition - 1;
   mDirty = true;
   mEndReached = false;
   return true;
}
