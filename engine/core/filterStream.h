// Streams that work through another stream: the read-only filter base and a window onto part of a stream.
#pragma once

#include "core/stream.h"

/// Reads through an attached stream; read-only unless a subclass says otherwise.
class FilterStream : public Stream
{
public:
   ~FilterStream() override = default;

   virtual bool attachStream(Stream* stream) = 0;
   virtual void detachStream() = 0;
   virtual Stream* getStream() = 0;

   bool hasCapability(U32 capabilities) const override;
   U32 getPosition() const override;
   bool setPosition(U32 position) override;
   U32 getStreamSize() override;

protected:
   bool _read(U32 size, void* dst) override;
   bool _write(U32 size, const void* src) override;

private:
   // getStream() is not const; the const queries go through this.
   Stream* attached() const { return const_cast<FilterStream*>(this)->getStream(); }
};

/// A read window [start, start + size) onto the attached stream. Reads leave the attached stream's
/// position where it was.
class ResizeFilterStream : public FilterStream
{
public:
   ResizeFilterStream();
   ~ResizeFilterStream() override;

   /// The window becomes the whole stream; the status stays StreamEOS until setWindow.
   bool attachStream(Stream* stream) override;
   void detachStream() override;
   Stream* getStream() override { return mStream; }

   /// False, keeping the previous window, without a stream or when the window does not lie
   /// inside the attached stream.
   bool setWindow(U32 start, U32 size);

   U32 getPosition() const override { return mStream ? mCurrentPosition : 0; }
   /// A position at or past the window's end moves to its end and gives false.
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return mWindowSize; }

protected:
   bool _read(U32 size, void* dst) override;

private:
   Stream* mStream;
   U32 mStartOffset;
   U32 mWindowSize;
   U32 mCurrentPosition;
};
