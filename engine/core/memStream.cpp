// Stream over a caller's memory block.

#include "core/memStream.h"

#include <cstring>

// Copies between the caller's block and a single cursor that reads and writes share, cutting each
// transfer to the bytes left in the block. A short transfer still moves what fits, then returns
// false. Size and capability are tested first, so a refused call leaves the cursor where it was
// and sets StreamIllegalCall.
MemStream::MemStream(U32 bufferSize, void* buffer, bool allowRead, bool allowWrite)
   : mBufferSize(bufferSize),
     mBuffer(static_cast<U8*>(buffer)),
     mCapabilities((allowRead ? StreamRead : 0) | (allowWrite ? StreamWrite : 0)),
     mCurrentPosition(0)
{
   setStatus(StreamOk);
}

MemStream::~MemStream()
{
   mBuffer = nullptr;
   mCurrentPosition = 0;
   setStatus(StreamClosed);
}

bool MemStream::hasCapability(U32 capabilities) const
{
   if (getStatus() == StreamClosed)
      return false;
   return ((mCapabilities | StreamPosition) & capabilities) != 0;
}

bool MemStream::setPosition(U32 position)
{
   if (position > mBufferSize)
   {
      setStatus(StreamUnknownError);
      return false;
   }
   mCurrentPosition = position;
   setStatus(position == mBufferSize ? StreamEOS : StreamOk);
   return true;
}

bool MemStream::_read(U32 size, void* dst)
{
   if (size == 0)
      return true;
   if (!(mCapabilities & StreamRead))
   {
      setStatus(StreamIllegalCall);
      return false;
   }
   const U32 available = mBufferSize - mCurrentPosition;
   const U32 count = getMin(size, available);
   if (count > 0)
      std::memcpy(dst, mBuffer + mCurrentPosition, count);
   mCurrentPosition += count;
   setStatus(count == size ? StreamOk : StreamEOS);
   return count == size;
}

bool MemStream::_write(U32 size, const void* src)
{
   if (size == 0)
      return true;
   if (!(mCapabilities & StreamWrite))
   {
      setStatus(StreamIllegalCall);
      return false;
   }
   const U32 available = mBufferSize - mCurrentPosition;
   const U32 count = getMin(size, available);
   if (count > 0)
      std::memcpy(mBuffer + mCurrentPosition, src, count);
   mCurrentPosition += count;
   // A write that exactly fills the block returns true yet leaves StreamEOS, while a read ending
   // at the same place leaves StreamOk: 16 bytes into an empty 16-byte block succeed with
   // StreamEOS.
   setStatus(mCurrentPosition == mBufferSize ? StreamEOS : StreamOk);
   return count == size;
}
