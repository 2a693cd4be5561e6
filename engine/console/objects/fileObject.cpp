// FileObject: reading a text file line by line, writing lines and objects, and its script methods.
#include "console/objects/fileObject.h"

#include <cstring>

#include "core/resManager.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(FileObject);

FileObject::FileObject() : mFileBuffer(nullptr), mBufferSize(0), mCurrentPosition(0)
{
}

FileObject::~FileObject()
{
   close();
}

void FileObject::close()
{
   mStream.close();
   if (mReadStream)
      gResourceManager->closeStream(mReadStream);
   mReadStream = nullptr;
   Memory::free(mFileBuffer);
   mFileBuffer = nullptr;
   mBufferSize = 0;
   mCurrentPosition = 0;
}

bool FileObject::beginOpen(const char* fileName, char (&expanded)[1024])
{
   if (!Con::expandScriptFilename(expanded, sizeof(expanded), fileName))
      return false;
   close();
   return gResourceManager != nullptr;
}

bool FileObject::openRead(const char* fileName, bool anySize)
{
   char expanded[1024];
   if (!beginOpen(fileName, expanded))
      return false;

   Stream* stream = gResourceManager->openStream(expanded);
   if (!stream)
      return false;
   if (anySize && stream->getStreamSize() > ResourceManager::smMaxLoadSize)
   {
      // Never held whole: a damaged file of any size still gives its lines.
      mReadStream = stream;
      mFileBuffer = static_cast<char*>(Memory::alloc(WindowSize + 1));
      mFileBuffer[0] = 0;
      mBufferSize = mCurrentPosition = 0;
      return true;
   }
   U32 size = 0;
   char* buffer = ResourceManager::readWhole(stream, expanded, "FileObject::openForRead", &size);
   gResourceManager->closeStream(stream);
   if (!buffer)
      return false;
   mFileBuffer = buffer;
   mBufferSize = size;
   mCurrentPosition = 0;
   return true;
}

bool FileObject::openForWrite(const char* fileName, bool append)
{
   char expanded[1024];
   if (!beginOpen(fileName, expanded))
      return false;

   if (!append)
      return gResourceManager->openFileForWrite(mStream, expanded, FileStream::Write);
   if (!gResourceManager->openFileForWrite(mStream, expanded, FileStream::WriteAppend))
      return false;
   mStream.setPosition(mStream.getStreamSize());
   return true;
}

bool FileObject::isEOF() const
{
   if (mReadStream && mCurrentPosition == mBufferSize)
      return mReadStream->getPosition() >= mReadStream->getStreamSize();
   return mCurrentPosition == mBufferSize;
}

namespace
{
   /// Drops the NUL bytes of `length` bytes in place, ending them anew where they shortened them;
   /// the count kept.
   U32 dropNulBytes(char* text, U32 length)
   {
      U32 kept = 0;
      for (U32 i = 0; i < length; i++)
         if (text[i])
            text[kept++] = text[i];
      if (kept < length)
         text[kept] = 0;
      return kept;
   }
}

const char* FileObject::readWindowLine()
{
   const auto lineEnd = [this]()
   {
      U32 walk = mCurrentPosition;
      while (walk < mBufferSize && mFileBuffer[walk] != '\r' && mFileBuffer[walk] != '\n')
         walk++;
      return walk;
   };
   // Moves what is unread to the window's start and reads on after it; false at the file's end.
   const auto refill = [this]()
   {
      std::memmove(mFileBuffer, mFileBuffer + mCurrentPosition, mBufferSize - mCurrentPosition);
      mBufferSize -= mCurrentPosition;
      mCurrentPosition = 0;
      const U32 left = mReadStream->getStreamSize() - mReadStream->getPosition();
      const U32 count = getMin(WindowSize - mBufferSize, left);
      const bool read = count != 0 && mReadStream->read(count, mFileBuffer + mBufferSize);
      // As readLine drops them (below): a zeroed block of any length never fills the window.
      if (read)
         mBufferSize += dropNulBytes(mFileBuffer + mBufferSize, count);
      mFileBuffer[mBufferSize] = 0;
      return read;
   };
   // The line's end, and the "\n" after a "\r", in the window.
   U32 end = lineEnd();
   while (end + 1 >= mBufferSize && mBufferSize - mCurrentPosition < WindowSize && refill())
      end = lineEnd();
   if (end < mBufferSize || mBufferSize - mCurrentPosition < WindowSize)
      return nullptr; // readLine takes it from the window
   // Longer than the window (which it fills from its start): its start is the line, the rest of
   // it is skipped.
   static char cut[WindowSize + 1];
   std::memcpy(cut, mFileBuffer, WindowSize);
   cut[WindowSize] = 0;
   mCurrentPosition = mBufferSize;
   while (refill())
   {
      mCurrentPosition = lineEnd();
      if (mCurrentPosition < mBufferSize)
         break;
   }
   if (mCurrentPosition < mBufferSize)
   {
      const bool carriageReturn = mFileBuffer[mCurrentPosition++] == '\r';
      if (carriageReturn && (mCurrentPosition < mBufferSize || refill()) && mFileBuffer[mCurrentPosition] == '\n')
         mCurrentPosition++;
   }
   return cut;
}

const char* FileObject::readLine()
{
   if (!mFileBuffer)
      return "";
   if (mReadStream)
   {
      if (const char* cut = readWindowLine())
         return cut;
   }

   const U32 start = mCurrentPosition;
   U32 walk = start;
   while (walk < mBufferSize && mFileBuffer[walk] != '\r' && mFileBuffer[walk] != '\n')
      walk++;
   // A zeroed block of a torn file would otherwise end the line there and hide the text after it.
   dropNulBytes(mFileBuffer + start, walk - start);
   if (walk < mBufferSize)
   {
      const bool carriageReturn = mFileBuffer[walk] == '\r';
      mFileBuffer[walk++] = 0;
      if (carriageReturn && walk < mBufferSize && mFileBuffer[walk] == '\n')
         walk++;
   }
   mCurrentPosition = walk;
   return mFileBuffer + start;
}

void FileObject::writeLine(const char* text)
{
   mStream.write(Str::length(text), text);
   mStream.write(2, "\r\n");
}

void FileObject::writeObject(SimObject* object, const char* prepend)
{
   if (prepend)
      mStream.write(Str::length(prepend), prepend);
   else
      mStream.write(2, "\r\n");
   object->write(mStream, 0);
   mStream.write(2, "\r\n");
}

//------------------------------------------------------------------------------
// Script methods

ConsoleMethod(FileObject, openForRead, bool, 3, 3, "(string filename)")
{
   return object->openForRead(argv[2]);
}

ConsoleMethod(FileObject, openForReadLarge, bool, 3, 3,
              "(string filename) As openForRead; a file larger than the load limit is read a window at a time.")
{
   return object->openForReadLarge(argv[2]);
}

ConsoleMethod(FileObject, openForWrite, bool, 3, 3, "(string filename)")
{
   return object->openForWrite(argv[2], false);
}

ConsoleMethod(FileObject, openForAppend, bool, 3, 3, "(string filename)")
{
   return object->openForWrite(argv[2], true);
}

ConsoleMethod(FileObject, isEOF, bool, 2, 2, "Are we at the end of the file?")
{
   return object->isEOF();
}

ConsoleMethod(FileObject, readLine, const char*, 2, 2, "Read a line from the file.")
{
   return object->readLine();
}

ConsoleMethod(FileObject, writeLine, void, 3, 3, "(string text)Write a line to the file, if it was opened for writing.")
{
   object->writeLine(argv[2]);
}

ConsoleMethod(FileObject, close, void, 2, 2, "Close the file.")
{
   object->close();
}

ConsoleMethod(FileObject, writeObject, void, 3, 4, "FileObject.writeObject(SimObject, object prepend)")
{
   SimObject* target = Sim::findObject(argv[2]);
   if (!target)
   {
      Con::printf("FileObject::writeObject - Invalid Object!");
      return;
   }
   object->writeObject(target, argc > 3 ? argv[3] : nullptr);
}
