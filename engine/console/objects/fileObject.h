// FileObject: the script class that reads text files line by line and writes lines and objects to them.
#pragma once

#include "console/objects/simBase.h"
#include "core/fileStream.h"

/// A file opened for reading is held whole in memory and handed out line by line; a file opened
/// for writing receives lines ended by "\r\n". Files are found and created through the resource
/// manager, so writing works only on paths inside the game directory.
class FileObject : public SimObject
{
   typedef SimObject Parent;

public:
   FileObject();
   ~FileObject() override;

   DECLARE_CONOBJECT(FileObject);

   /// Reads the whole file; false when it cannot be found or read.
   bool openForRead(const char* fileName);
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

   char* mFileBuffer;
   U32 mBufferSize;
   U32 mCurrentPosition;
   FileStream mStream;
};
