// MessageVector: its lines, the spectator messages, the script methods and the text dump.
//
// Dump file, lines ended by "\r\n":
//   header        | the header text unchanged, when one is given
//   count         | number of lines, decimal
//   tag " " text  | one per line in order: the tag in decimal, a blank, the text with its
//                 | control characters written as escapes (\t, \n, \r, \", \\, \cN)
#include "gui/utility/messageVector.h"

#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "console/objects/fileObject.h"
#include "platform/platformString.h"

// Keeps tagged lines in order and reports each change to the spectators by index. Insertions all
// pass through insertLine and removals through deleteLine, which change the list first and notify
// afterwards. A spectator gets the existing lines replayed as insertions when it registers and as
// deletions when it leaves, so its own per-line data starts and ends empty. The C++ methods merely
// assert their positions, so the script methods check ranges before calling them.
IMPLEMENT_CONOBJECT(MessageVector);

MessageVector::MessageVector() = default;

MessageVector::~MessageVector() = default;

void MessageVector::onRemove()
{
   for (S32 i = S32(mMessageLines.size()) - 1; i >= 0; i--)
      notify(LineDeleted, i);
   notify(VectorDeleted, 0);
   mSpectators.clear();
   Parent::onRemove();
}

void MessageVector::notify(MessageCode code, S32 argument)
{
   // A spectator may unregister another from its callback: walk a copy.
   const std::vector<SpectatorRef> spectators = mSpectators;
   // A spectator registered during this walk is not in the copy; registerSpectator has already
   // replayed the current lines to it, so it does not hear of the same insertion twice.
   for (const SpectatorRef& spectator : spectators)
      spectator.callback(spectator.key, code, argument);
}

// The reference points into the line list, so an insertion or deletion can invalidate it.
const MessageVector::MessageLine& MessageVector::getLine(U32 index) const
{
   AssertFatal(index < mMessageLines.size(), "MessageVector::getLine - out of range");
   return mMessageLines[index];
}

void MessageVector::insertLine(S32 position, const char* text, S32 tag)
{
   AssertFatal(position >= 0 && U32(position) <= mMessageLines.size(), "MessageVector::insertLine - bad position");
   // A position equal to the count appends, and null text is stored as an empty line. Callbacks
   // run after the insertion, so they can read the new line with getLine(position).
   mMessageLines.insert(mMessageLines.begin() + position, MessageLine{ text ? text : "", tag });
   notify(LineInserted, position);
}

void MessageVector::deleteLine(S32 position)
{
   AssertFatal(position >= 0 && U32(position) < mMessageLines.size(), "MessageVector::deleteLine - bad position");
   // By the time spectators are told, the line is gone: the index says where it stood, and getLine
   // at that index gives the line that followed, if there was one.
   mMessageLines.erase(mMessageLines.begin() + position);
   notify(LineDeleted, position);
}

void MessageVector::popBackLine()
{
   if (!mMessageLines.empty())
      deleteLine(S32(mMessageLines.size()) - 1);
}

void MessageVector::popFrontLine()
{
   if (!mMessageLines.empty())
      deleteLine(0);
}

// Deleting from the back spares moving the remaining lines, and each line still gets its own
// notification. The size is read afresh each time because a callback may change the list.
void MessageVector::clear()
{
   while (!mMessageLines.empty())
      deleteLine(S32(mMessageLines.size()) - 1);
}

void MessageVector::registerSpectator(SpectatorCallback callback, void* key)
{
   AssertFatal(callback && key, "MessageVector::registerSpectator - no callback or key");
   // The key alone identifies a spectator: a second registration with the same key is ignored,
   // even with a different callback.
   for (const SpectatorRef& spectator : mSpectators)
      if (spectator.key == key)
         return;
   mSpectators.push_back(SpectatorRef{ callback, key });
   // The replay brings a late spectator level with the list: with three lines it receives
   // LineInserted for 0, 1 and 2.
   for (U32 i = 0; i < mMessageLines.size(); i++)
      callback(key, LineInserted, S32(i));
}

void MessageVector::unregisterSpectator(void* key)
{
   for (U32 i = 0; i < mSpectators.size(); i++)
   {
      if (mSpectators[i].key != key)
         continue;
      // A copy, because a callback that registers another spectator could reallocate the list and
      // leave a reference dangling.
      const SpectatorRef spectator = mSpectators[i];
      // Reverses the replay of registerSpectator, last line first, while the lines stay in the
      // vector. VectorDeleted is not sent, since the vector lives on.
      for (S32 line = S32(mMessageLines.size()) - 1; line >= 0; line--)
         spectator.callback(key, LineDeleted, line);
      mSpectators.erase(mSpectators.begin() + i);
      return;
   }
   Con::errorf("MessageVector::unregisterSpectator: tried to unregister a spectator that isn't subscribed!");
}

bool MessageVector::dump(const char* fileName, const char* header)
{
   Con::printf("Dumping message vector %s to %s...", getName() ? getName() : "", fileName);
   FileObject file;
   if (!file.openForWrite(fileName))
      return false;
   if (header)
      file.writeLine(header);
   char number[16];
   Str::format(number, sizeof(number), "%u", U32(mMessageLines.size()));
   file.writeLine(number);
   std::vector<char> line;
   for (const MessageLine& message : mMessageLines)
   {
      // Escaping keeps each message on one line of the file: a message of "a", a line feed and "b"
      // with tag 3 becomes 3 a\nb, with a backslash and an n in the middle.
      const U32 escapedSize = Con::expandEscapeSize(message.message.c_str()) + 1;
      // The 16 extra bytes hold the tag and its blank, at most the 12 characters of "-2147483648
      // ". The buffer is reused from one message to the next.
      line.resize(escapedSize + 16);
      const S32 prefix = Str::format(line.data(), line.size(), "%d ", message.messageTag);
      Con::expandEscape(line.data() + prefix, U32(line.size()) - U32(prefix), message.message.c_str());
      file.writeLine(line.data());
   }
   file.close();
   return true;
}

//--- script --------------------------------------------------------------------------------------------

ConsoleMethod(MessageVector, clear, void, 2, 2, "Clear the message vector.")
{
   object->clear();
}

ConsoleMethod(MessageVector, pushBackLine, void, 4, 4, "(string msg, int tag=0)Push a line onto the back of the list.")
{
   object->pushBackLine(argv[2], Str::toInt(argv[3]));
}

ConsoleMethod(MessageVector, popBackLine, bool, 2, 2, "()Pop a line from the back of the list; destroys the line.")
{
   // The C++ popBackLine silently ignores an empty list, so the underflow is detected here to give
   // the script an error and false.
   if (object->getNumLines() == 0)
   {
      Con::errorf("MessageVector::popBackLine(): underflow");
      return false;
   }
   object->popBackLine();
   return true;
}

ConsoleMethod(MessageVector, pushFrontLine, void, 3, 4,
              "(string msg, int tag=0)Push a line onto the front of the vector.")
{
   // The script's own arguments start at argv[2], so argc is 4 only when a tag was given.
   object->pushFrontLine(argv[2], argc == 4 ? Str::toInt(argv[3]) : 0);
}

ConsoleMethod(MessageVector, popFrontLine, bool, 2, 2, "Pop a line from the front of the vector, destroying the line.")
{
   if (object->getNumLines() == 0)
   {
      Con::errorf("MessageVector::popFrontLine(): underflow");
      return false;
   }
   object->popFrontLine();
   return true;
}

ConsoleMethod(MessageVector, insertLine, bool, 4, 5,
              "(int insertPos, string msg, int tag=0)Insert a new line into the vector at the specified position.")
{
   const S32 position = Str::toInt(argv[2]);
   if (position < 0 || U32(position) > object->getNumLines())
      return false;
   object->insertLine(position, argv[3], argc == 5 ? Str::toInt(argv[4]) : 0);
   return true;
}

ConsoleMethod(MessageVector, deleteLine, bool, 3, 3, "(int deletePos)Delete the line at the specified position.")
{
   const S32 position = Str::toInt(argv[2]);
   if (position < 0 || U32(position) >= object->getNumLines())
      return false;
   object->deleteLine(position);
   return true;
}

ConsoleMethod(MessageVector, dump, void, 3, 4,
              "(string filename, string header=NULL)Dump the message vector to a file, optionally prefixing a header.")
{
   object->dump(argv[2], argc == 4 ? argv[3] : nullptr);
}

ConsoleMethod(MessageVector, getNumLines, S32, 2, 2, "Get the number of lines in the vector.")
{
   return S32(object->getNumLines());
}

ConsoleMethod(MessageVector, getLineTextByTag, const char*, 3, 3,
              "(int tag)Scan through the lines in the vector, returning the first line that has a matching tag.")
{
   const S32 tag = Str::toInt(argv[2]);
   for (U32 i = 0; i < object->getNumLines(); i++)
      if (object->getLine(i).messageTag == tag)
      {
         // The text belongs to the vector and may go with its line, so the script receives a copy,
         // sized with one byte more for the terminating zero.
         const std::string& text = object->getLine(i).message;
         char* buffer = Con::getReturnBuffer(U32(text.size()) + 1);
         std::memcpy(buffer, text.c_str(), text.size() + 1);
         return buffer;
      }
   return "";
}

// Tags need not be unique; the lowest index wins, as in getLineTextByTag.
ConsoleMethod(MessageVector, getLineIndexByTag, S32, 3, 3,
              "(int tag)Scan through the vector, returning the line number of the first line that matches the "
              "specified tag; else returns -1 if no match was found.")
{
   const S32 tag = Str::toInt(argv[2]);
   for (U32 i = 0; i < object->getNumLines(); i++)
      if (object->getLine(i).messageTag == tag)
         return S32(i);
   return -1;
}

ConsoleMethod(MessageVector, getLineText, const char*, 3, 3, "(int line)Get the text at a specified line.")
{
   const S32 line = Str::toInt(argv[2]);
   if (line < 0 || U32(line) >= object->getNumLines())
   {
      Con::errorf("MessageVector::getLineText(con): out of bounds line");
      return "";
   }
   const std::string& text = object->getLine(U32(line)).message;
   char* buffer = Con::getReturnBuffer(U32(text.size()) + 1);
   std::memcpy(buffer, text.c_str(), text.size() + 1);
   return buffer;
}

ConsoleMethod(MessageVector, getLineTag, S32, 3, 3, "(int line)Get the tag of a specified line.")
{
   const S32 line = Str::toInt(argv[2]);
   if (line < 0 || U32(line) >= object->getNumLines())
   {
      Con::errorf("MessageVector::getLineTag(con): out of bounds line");
      // 0 can also be a real tag, so only the logged error marks a bad line number.
      return 0;
   }
   return object->getLine(U32(line)).messageTag;
}
