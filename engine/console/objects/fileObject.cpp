// FileObject: reading a text file line by line, writing lines and objects, and its script methods.
#include "console/objects/fileObject.h"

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

bool FileObject::openForRead(const char* fileName)
{
   char expanded[1024];
   if (!beginOpen(fileName, expanded))
      return false;

   Stream* stream = gResourceManager->openStream(expanded);
   if (!stream)
      return false;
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
   return mCurrentPosition == mBufferSize;
}

const char* FileObject::readLine()
{
   if (!mFileBuffer)
      return "";

   const U32 start = mCurrentPosition;
   U32 walk = start;
   while (walk < mBufferSize && mFileBuffer[walk] != '\r' && mFileBuffer[walk] != '\n')
      walk++;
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
