// The ban list and its script functions.
//
// Export file, one line per ban in list order (the address escaped as a script string):
//   BanList::addAbsolute(<unique id>, "<masked address>", <calendar second, 0 = never>);\r\n
// A time beyond 32 bits is written as a quoted string, which script carries digit for digit: a
// number literal that large would stop at the largest 32-bit value.
#include "game/banList.h"

#include <cinttypes>
#include <cstring>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"

IMPLEMENT_CONOBJECT(BanList);

BanList::Clock BanList::smClock = nullptr;

BanList* BanList::get()
{
   // Lives as long as the process, whether or not the object system runs.
   static BanList list;
   return &list;
}

void BanList::setClock(Clock clock)
{
   smClock = clock;
}

S64 BanList::now()
{
   return smClock ? smClock() : Platform::getTime();
}

void BanList::maskAddress(const char* address, char out[AddressSize])
{
   Str::format(out, AddressSize, "%s", address ? address : "");
   if (Str::compareNNoCase(out, "ip:", 3) != 0)
      return;
   if (char* port = strchr(out + 3, ':'))
   {
      // A colon in the last place has no port after it to mask.
      if (port + 2 < out + AddressSize)
      {
         port[1] = '*';
         port[2] = 0;
      }
   }
}

S32 BanList::find(S32 uniqueId) const
{
   for (U32 i = 0; i < mBans.size(); i++)
      if (mBans[i].uniqueId == uniqueId)
         return S32(i);
   return -1;
}

void BanList::addAbsolute(S32 uniqueId, const char* address, S64 bannedUntil)
{
   if (bannedUntil != 0 && bannedUntil < now())
      return;
   const S32 existing = find(uniqueId);
   if (existing >= 0)
   {
      mBans[existing].bannedUntil = bannedUntil;
      return;
   }
   BanInfo ban;
   ban.uniqueId = uniqueId;
   maskAddress(address, ban.transportAddress);
   ban.bannedUntil = bannedUntil;
   mBans.push_back(ban);
}

void BanList::add(S32 uniqueId, const char* address, S64 seconds)
{
   addAbsolute(uniqueId, address, seconds == -1 ? 0 : now() + seconds);
}

void BanList::removeBan(S32 uniqueId)
{
   const S32 existing = find(uniqueId);
   if (existing >= 0)
      mBans.erase(mBans.begin() + existing);
}

bool BanList::isBanned(S32 uniqueId, const char* address)
{
   char masked[AddressSize];
   maskAddress(address, masked);
   const S64 time = now();
   for (U32 i = 0; i < mBans.size();)
   {
      const BanInfo& ban = mBans[i];
      if (ban.bannedUntil != 0 && ban.bannedUntil < time)
      {
         mBans.erase(mBans.begin() + i);
         continue;
      }
      if (ban.uniqueId == uniqueId || (masked[0] && Str::compareNoCase(ban.transportAddress, masked) == 0))
         return true;
      i++;
   }
   return false;
}

bool BanList::exportToFile(const char* fileName)
{
   char expanded[1024];
   if (!Con::expandScriptFilename(expanded, sizeof(expanded), fileName))
      Str::format(expanded, sizeof(expanded), "%s", fileName);
   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, expanded))
      return false;
   for (const BanInfo& ban : mBans)
   {
      // The address is text from the network: escaped, it cannot end the string it sits in.
      char escaped[AddressSize * 4];
      Con::expandEscape(escaped, sizeof(escaped), ban.transportAddress);
      const bool fits = ban.bannedUntil >= S64(S32_MIN) && ban.bannedUntil <= S64(S32_MAX);
      char line[AddressSize * 4 + 96];
      const S32 length = Str::format(line, sizeof(line),
                                     fits ? "BanList::addAbsolute(%d, \"%s\", %" PRId64 ");\r\n"
                                          : "BanList::addAbsolute(%d, \"%s\", \"%" PRId64 "\");\r\n",
                                     ban.uniqueId, escaped, ban.bannedUntil);
      stream.write(U32(getMin(length, S32(sizeof(line)) - 1)), line);
   }
   // Replaces the file only when all of it was written.
   if (stream.getStatus() != Stream::StreamOk)
   {
      stream.discard();
      return false;
   }
   return stream.commit();
}

//--- script functions --------------------------------------------------------------------------------

namespace
{
   /// Seconds beyond 32 bits arrive as strings (see the export format above).
   S64 secondsArg(const char* text)
   {
      return S64(strtoll(text, nullptr, 10));
   }
}

ConsoleNamespaceFunction(BanList, addAbsolute, void, 4, 4,
                         "(int ID, string TA, int banTime)Ban a player until a calendar second; 0 for ever.")
{
   BanList::get()->addAbsolute(Str::toInt(argv[1]), argv[2], secondsArg(argv[3]));
}

ConsoleNamespaceFunction(BanList, add, void, 4, 4,
                         "(int ID, string TA, int banLength)Ban a player for banLength seconds; -1 for ever.")
{
   BanList::get()->add(Str::toInt(argv[1]), argv[2], secondsArg(argv[3]));
}

ConsoleNamespaceFunction(BanList, removeBan, void, 3, 3, "(int ID, string TA)Lift a ban.")
{
   BanList::get()->removeBan(Str::toInt(argv[1]));
}

ConsoleNamespaceFunction(BanList, isBanned, bool, 3, 3, "(int ID, string TA)Is this player banned?")
{
   return BanList::get()->isBanned(Str::toInt(argv[1]), argv[2]);
}

ConsoleNamespaceFunction(BanList, export, void, 2, 2, "(string filename)Dump the banlist to a file.")
{
   BanList::get()->exportToFile(argv[1]);
}
