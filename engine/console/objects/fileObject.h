// FileObject: the script class that reads text files line by line and writes lines and objects to them.
#pragma once

#include "console/objects/simBase.h"
#include "core/fileStream.h"

/// A file opened for reading is held whole in memory and handed out line by line (one larger than
/// the resource manager loads, when asked for, a window at a time instead); a file opened
/// for writing receives lines ended by "\r\n". Files are found and created through the resource
/// manager, so writing works only on paths inside the game directory.
class FileObject : public SimObject
{
   typedef SimObject Parent;

public:
   FileObject();
   ~FileObject() override;

   DECLARE_CONOBJECT(FileObject);

   /// Reads the whole file; false when it cannot be found or read, or is larger than the resource
   /// manager loads.
   bool openForRead(const char* fileName) { return openRead(fileName, false); }
   /// openForRead, except that a file larger than the resource manager loads is read a window at a
   /// time (the game reads a damaged preferences file of any size so).
   bool openForReadLarge(const char* fileName) { return openRead(fileName, true); }
   /// Creates or empties the file, or with append keeps its bytes and writes after them.
   bool openForWrite(const char* fileName, bool append = false);
   /// True at the end of the read buffer, and when nothing is open for reading.
   bool isEOF() const;
   /// The next line without its end (a carriage return, a line feed, or both); valid until the
   /// file is closed or reopened. The empty text when nothing is open for reading.
   const char* readLine();
   /// The text, then "\r\n"; nothing when the file is not open for writing.
   void writeLine(const char* text);
   /// The object's text form between line ends; prepend (or "\r\n") goes first.
   void writeObject(SimObject* object, const char* prepend = nullptr);
   void close();

private:
   /// What both opens do first: the script path expanded, the open file closed; false when there is
   /// no path or no resource manager to open it through.
   bool beginOpen(const char* fileName, char (&expanded)[1024]);
   bool openRead(const char* fileName, bool anySize);

   /// The next line of a file read a window at a time: refills the window from mReadStream.
   const char* readWindowLine();

   /// Lines longer than this in a file read a window at a time are cut to it.
   static constexpr U32 WindowSize = 64 * 1024;

   char* mFileBuffer;
   U32 mBufferSize;
   U32 mCurrentPosition;
   FileStream mStream;
   /// A file too large to hold whole, read through the window mFileBuffer; null otherwise.
   Stream* mReadStream = nullptr;
};
