// Filter streams: reads forwarded to an attached stream, and a read window onto one.

#include "core/filterStream.h"

// Each query, seek and read on the base filter goes to the stream that getStream() returns, with
// false or 0 when there is none; a read also copies that stream's status, so callers can check the
// filter itself. The window variant keeps its own position, counted from mStartOffset, and moves
// the attached stream only for the length of a read. A stream has to be attached before setWindow
// can narrow the range.
bool FilterStream::hasCapability(U32 capabilities) const
{
   Stream* stream = attached();
   return stream && stream->hasCapability(capabilities);
}

U32 FilterStream::getPosition() const
{
   Stream* stream = attached();
   return stream ? stream->getPosition() : 0;
}

bool FilterStream::setPosition(U32 position)
{
   Stream* stream = getStream();
   return stream && stream->setPosition(position);
}

U32 FilterStream::getStreamSize()
{
   Stream* stream = getStream();
   return stream ? stream->getStreamSize() : 0;
}

bool FilterStream::_read(U32 size, void* dst)
{
   Stream* stream = getStream();
   if (!stream)
   {
      setStatus(StreamClosed);
      return false;
   }
   const bool result = stream->read(size, dst);
   setStatus(stream->getStatus());
   return result;
}

bool FilterStream::_write(U32, const void*)
{
   return false;
}

//------------------------------------------------------------------------------

ResizeFilterStream::ResizeFilterStream()
   : mStream(nullptr), mStartOffset(0), mWindowSize(0), mCurrentPosition(0)
{
}

ResizeFilterStream::~ResizeFilterStream()
{
   detachStream();
}

bool ResizeFilterStream::attachStream(Stream* stream)
{
   mStream = stream;
   mStartOffset = 0;
   mWindowSize = stream ? stream->getStreamSize() : 0;
   mCurrentPosition = 0;
   setStatus(stream ? StreamEOS : StreamClosed);
   return stream != nullptr;
}

void ResizeFilterStream::detachStream()
{
   // Only the pointer is dropped: the attached stream is neither closed nor deleted here, so it
   // stays with its owner.
   mStream = nullptr;
   mStartOffset = 0;
   mWindowSize = 0;
   mCurrentPosition = 0;
   setStatus(StreamClosed);
}

bool ResizeFilterStream::setWindow(U32 start, U32 size)
{
   if (!mStream)
      return false;
   const U32 streamSize = mStream->getStreamSize();
   // The sum is taken in 64 bits because start 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits
   // and pass. A start equal to the stream's size is refused even for size 0.
   if (start >= streamSize || U64(start) + size > streamSize)
      return false;
   mStartOffset = start;
   mWindowSize = size;
   mCurrentPosition = 0;
   setStatus(size == 0 ? StreamEOS : StreamOk);
   return true;
}

bool ResizeFilterStream::setPosition(U32 position)
{
   if (!mStream)
      return false;
   if (position < mWindowSize)
   {
      mCurrentPosition = position;
      return true;
   }
   mCurrentPosition = mWindowSize;
   return false;
}

bool ResizeFilterStream::_read(U32 size, void* dst)
{
   if (size == 0)
      return true;
   if (getStatus() == StreamClosed || !mStream)
      return false;

   const U32 savedPosition = mStream->getPosition();
   if (!mStream->setPosition(mStartOffset + mCurrentPosition))
      return false;

   const U32 left = mWindowSize - mCurrentPosition;
   if (left == 0)
   {
      mStream->setPosition(savedPosition);
      setStatus(StreamEOS);
      return false;
   }
   // Reading past the window's end delivers what is left and fails, as a stream's end does (true would
   // pass the caller a partly filled buffer as read).
   const U32 count = getMin(size, left);
   bool result = mStream->read(count, dst);
   if (result)
      mCurrentPosition += count;
   // Taken before the seek back below, so that the status kept is the one the read left.
   setStatus(mStream->getStatus());
   // With a window of 10 bytes at position 6, a request for 8 copies 4, moves to 10 and ends here.
   if (result && count < size)
   {
      setStatus(StreamEOS);
      result = false;
   }
   mStream->setPosition(savedPosition);
   return result;
}
