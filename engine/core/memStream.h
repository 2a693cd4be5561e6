// A stream over a caller's block of memory; the block is never freed by the stream.
#pragma once

#include "core/stream.h"

class MemStream : public Stream
{
public:
   MemStream(U32 bufferSize, void* buffer, bool allowRead = true, bool allowWrite = true);
   ~MemStream() override;

   bool hasCapability(U32 capabilities) const override;
   U32 getPosition() const override { return mCurrentPosition; }
   /// A position past the size is refused with StreamUnknownError and the position stays.
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return mBufferSize; }

protected:
   bool _read(U32 size, void* dst) override;
   bool _write(U32 size, const void* src) override;

private:
   U32 mBufferSize;
   U8* mBuffer;
   U32 mCapabilities;
   U32 mCurrentPosition;
};
