// A buffered file stream: one 8192-byte block of the file is held in the object.
#pragma once

#include <string>

#include "core/stream.h"
#include "platform/platformFile.h"

class FileStream : public Stream
{
public:
   /// The same numbers as File's modes.
   enum AccessMode
   {
      Read        = File::Read,
      Write       = File::Write,
      ReadWrite   = File::ReadWrite,
      WriteAppend = File::WriteAppend, ///< keeps the file's bytes; the position still starts at 0
   };

   static constexpr U32 BufferSize = 8192;

   FileStream();
   ~FileStream() override;

   /// Fails, with a console error, for a file larger than 32-bit positions reach (4 GiB - 1).
   bool open(const char* path, AccessMode mode);
   /// Opens a temporary file of this process beside `path` (Write or WriteAppend; WriteAppend starts
   /// it as a copy of the file); closing the stream without an error moves it over `path` whole, so
   /// that a reader or another process writing the same file sees one complete file.
   bool openReplacing(const char* path, AccessMode mode);
   /// Writes what is buffered and closes the file (a replacing stream replaces its file); nothing
   /// when already closed.
   void close();
   /// close() that tells: false when a write, the close or the replacement failed (a replacing
   /// stream then leaves the file as it was).
   bool commit();
   /// Closes a replacing stream without replacing anything.
   void discard();
   bool isReplacing() const { return !mReplaceTarget.empty(); }
   /// Writes what is buffered to the file.
   bool flush();

   bool hasCapability(U32 capabilities) const override;
   U32 getPosition() const override;
   bool setPosition(U32 position) override;
   U32 getStreamSize() override;

protected:
   bool _read(U32 size, void* dst) override;
   bool _write(U32 size, const void* src) override;

private:
   static constexpr U32 NothingBuffered = U32_MAX;

   bool fillBuffer(U32 start);
   void clearBuffer();
   /// Writes out and drops the buffer, then puts the file at `position`; `status` is the file's answer.
   /// False, with the stream's status set, when either step fails.
   bool leaveBuffer(U32 position, File::Status& status);
   void takeFileStatus();
   bool isBuffered() const { return mBufferHead != NothingBuffered; }

   File mFile;
   std::string mReplaceTarget; ///< the file a replacing stream replaces on close
   std::string mReplaceTemp;
   U32 mCapabilities;
   U8 mBuffer[BufferSize];
   U32 mBufferHead;     ///< file offset of the first buffered byte
   U32 mBufferPosition; ///< file offset of the next byte to read or write
   U32 mBufferTail;     ///< file offset of the last buffered byte
   bool mDirty;
   bool mEndReached;
};
