// Remote commands between client and server scripts, and the script functions of tagged strings.
//
// RemoteCommandEvent (guaranteed ordered, either direction):
//
//   bits  field
//   5     argument count (at most 20; the command is the first)
//   ...   each argument:
//         2   kind: 0 empty, 1 text, 2 tagged string, 3 integer
//         ... text: a bit-stream string (at most 255 characters)
//             tagged string: the connection index in 5 bits
//             integer: 1 sign; 1 magnitude < 128 (7 bits follow), else 1 magnitude < 32768
//                      (15 bits follow), else 31 bits
#include "sim/netRemoteCommand.h"

#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/conOutput.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace
{
   enum ArgKind
   {
      ArgEmpty = 0,
      ArgText = 1,
      ArgTag = 2,
      ArgInteger = 3,
      ArgKindBits = 2,
   };
   const U32 CountBits = 5;
   const U32 DecodeBufferSize = 1024;
   const U32 MaxMagnitude = 0x7FFFFFFF;
   const U32 MaxCommandName = 255;

   StringTableEntry gMasterServerAddress = nullptr;

   /// True when the text is exactly the decimal rendering of an integer that fits 31 bits of
   /// magnitude: no leading zeros, no plus sign, no minus zero.
   bool parseExactInteger(const char* text, bool* negative, U32* magnitude)
   {
      const char* p = text;
      *negative = *p == '-';
      if (*negative)
         p++;
      if (!Str::isDigit(*p) || (p[0] == '0' && (p[1] || *negative)))
         return false;
      U64 value = 0;
      for (; *p; p++)
      {
         if (!Str::isDigit(*p))
            return false;
         value = value * 10 + U64(*p - '0');
         if (value > MaxMagnitude)
            return false;
      }
      *magnitude = U32(value);
      return true;
   }

   void writeCommandArg(BitStream* stream, const char* arg, bool tagged)
   {
      bool negative;
      U32 magnitude;
      if (!arg[0])
         stream->writeInt(ArgEmpty, ArgKindBits);
      else if (tagged)
      {
         stream->writeInt(ArgTag, ArgKindBits);
         stream->writeInt(NetStringTable::parseTag(arg), ConnectionStringTable::EntryBitSize);
      }
      else if (parseExactInteger(arg, &negative, &magnitude))
      {
         stream->writeInt(ArgInteger, ArgKindBits);
         stream->writeFlag(negative);
         if (stream->writeFlag(magnitude < 128))
            stream->writeInt(magnitude, 7);
         else if (stream->writeFlag(magnitude < 32768))
            stream->writeInt(magnitude, 15);
         else
            stream->writeInt(magnitude, 31);
      }
      else
      {
         stream->writeInt(ArgText, ArgKindBits);
         stream->writeString(arg);
      }
   }

   /// Reads one argument into `buffer`; true when it is a tagged string (byte 1 and its index).
   bool readCommandArg(BitStream* stream, char buffer[DecodeBufferSize])
   {
      buffer[0] = 0;
      switch (stream->readInt(ArgKindBits))
      {
         case ArgText:
            stream->readString(buffer);
            return false;
         case ArgTag:
            Str::format(buffer, DecodeBufferSize, "\x01%u", stream->readInt(ConnectionStringTable::EntryBitSize));
            return true;
         case ArgInteger:
         {
            const bool negative = stream->readFlag();
            U32 magnitude;
            if (stream->readFlag())
               magnitude = stream->readInt(7);
            else if (stream->readFlag())
               magnitude = stream->readInt(15);
            else
               magnitude = stream->readInt(31);
            Str::format(buffer, DecodeBufferSize, "%s%u", negative ? "-" : "", magnitude);
            return false;
         }
         default:
            return false;
      }
   }
}

/// One script command with its arguments.
class RemoteCommandEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   enum
   {
      MaxArgs = 20,
   };

   RemoteCommandEvent() = default;
   /// Tagged arguments must be mapped on the connection already.
   RemoteCommandEvent(NetConnection* conn, S32 argc, const char** argv)
   {
      AssertFatal(argc > 0 && argc <= MaxArgs, "RemoteCommandEvent - bad argument count");
      char buffer[32];
      for (S32 i = 0; i < argc; i++)
      {
         const U32 id = NetStringTable::parseTag(argv[i]);
         if (id)
         {
            gNetStringTable->incStringRef(id);
            Str::format(buffer, sizeof(buffer), "\x01%u", conn->getStringTable()->indexOf(id));
            mArgs.emplace_back(buffer);
         }
         else
            mArgs.emplace_back(argv[i]);
         mTagIds.push_back(id);
      }
   }
   ~RemoteCommandEvent() override
   {
      for (U32 id : mTagIds)
         if (id && gNetStringTable)
            gNetStringTable->removeString(id);
   }
   DECLARE_CONOBJECT(RemoteCommandEvent);

   /// Also writes a received event into a demo, whose tags are indices of the recorded map.
   void pack(NetConnection*, BitStream* stream) override
   {
      stream->writeInt(U32(mArgs.size()), CountBits);
      for (U32 i = 0; i < mArgs.size(); i++)
         writeCommandArg(stream, mArgs[i].c_str(), i < mTagIds.size() ? mTagIds[i] != 0 : mReceivedTags[i]);
   }
   void unpack(NetConnection*, BitStream* stream) override
   {
      const U32 count = stream->readInt(CountBits);
      if (count == 0 || count > MaxArgs)
      {
         NetConnection::setLastError("Invalid packet.");
         return;
      }
      char buffer[DecodeBufferSize];
      for (U32 i = 0; i < count && stream->isValid(); i++)
      {
         const bool tagged = readCommandArg(stream, buffer);
         mArgs.emplace_back(buffer);
         mReceivedTags.push_back(tagged);
      }
   }
   void process(NetConnection* conn) override;

private:
   std::vector<std::string> mArgs;
   std::vector<U32> mTagIds;        ///< sender: the global id of each tagged argument, 0 for the rest
   std::vector<bool> mReceivedTags; ///< receiver: which arguments arrived as tagged strings
};
IMPLEMENT_CO_NETEVENT_V1(RemoteCommandEvent);

void RemoteCommandEvent::process(NetConnection* conn)
{
   const S32 argc = S32(mArgs.size());
   // From the last argument back, so that each tag is expanded with arguments already expanded.
   char buffer[DecodeBufferSize];
   std::vector<const char*> argv(argc);
   for (S32 i = argc - 1; i >= 0; i--)
   {
      if (mReceivedTags[i])
      {
         const U32 index = NetStringTable::parseTag(mArgs[i].c_str());
         ConnectionStringTable* table = conn->getStringTable();
         const U32 id = table ? table->getReceiveId(index) : 0;
         gNetStringTable->formatTagged(id, buffer, sizeof(buffer), argc - i - 1, argv.data() + i + 1);
         mArgs[i] = buffer;
      }
      argv[i] = mArgs[i].c_str();
   }

   const char* space = Str::findChar(argv[0], ' ');
   const char* name = space ? space + 1 : "";
   if (!name[0] || Str::length(name) > MaxCommandName)
   {
      Con::peerPrintf(Con::Error, "Remote Command Error - received a command without a valid name.");
      return;
   }
   char function[MaxCommandName + 16];
   std::vector<const char*> callArgs;
   callArgs.push_back(function);
   if (conn->isConnectionToServer())
      Str::format(function, sizeof(function), "clientCmd%s", name);
   else
   {
      Str::format(function, sizeof(function), "serverCmd%s", name);
      callArgs.push_back(Con::getIntArg(S32(conn->getId())));
   }
   // The name is the peer's: an unknown one is reported here, escaped and at the peers' rate,
   // not by the console's own message.
   if (!Con::isFunction(function))
   {
      Con::peerPrintf(Con::Warning, "%s: Unknown command.", function);
      return;
   }
   for (S32 i = 1; i < argc; i++)
      callArgs.push_back(argv[i]);
   Con::executeFunction(S32(callArgs.size()), callArgs.data());
}

void postRemoteCommand(NetConnection* conn, S32 argc, const char** argv)
{
   if (argc < 1 || argv[0][0] != 1)
   {
      Con::errorf("Remote Command Error - command must be a tag.");
      return;
   }
   while (argc > 1 && !argv[argc - 1][0])
      argc--;
   if (argc > RemoteCommandEvent::MaxArgs)
      return;
   // A tag whose string is gone would be referenced anew by id alone (an assertion that ends the
   // program): the command is not sent.
   for (S32 i = 0; i < argc; i++)
   {
      const U32 id = NetStringTable::parseTag(argv[i]);
      if (argv[i][0] == 1 && !gNetStringTable->isValidId(id))
         return;
   }
   // Tags travel as connection indices, so the connection maps strings from now on.
   conn->setTranslatesStrings(true);
   for (S32 i = 0; i < argc; i++)
      conn->announceTaggedString(argv[i]);
   conn->postNetEvent(new RemoteCommandEvent(conn, argc, argv));
}

void registerMasterServerAddress()
{
   gMasterServerAddress = gStringTable->insert("");
   Con::addVariable("MasterServerAddress", TypeString, &gMasterServerAddress);
}

//--- script functions --------------------------------------------------------------------------------

ConsoleFunctionGroupBegin(Net, "Functions for use with the network; tagged strings and remote commands.");

ConsoleFunction(commandToServer, void, 2, RemoteCommandEvent::MaxArgs + 1,
                "(string func, ...)Send a command to the server.")
{
   NetConnection* conn = dynamic_cast<NetConnection*>(Sim::findObject("ServerConnection"));
   if (conn)
      postRemoteCommand(conn, argc - 1, argv + 1);
}

ConsoleFunction(commandToClient, void, 3, RemoteCommandEvent::MaxArgs + 2, "(NetConnection client, string func, ...)")
{
   NetConnection* conn = dynamic_cast<NetConnection*>(Sim::findObject(argv[1]));
   if (conn)
      postRemoteCommand(conn, argc - 2, argv + 2);
}

ConsoleFunction(addTaggedString, const char*, 2, 2, "(string str)")
{
   const U32 id = gNetStringTable->addString(argv[1]);
   gNetStringTable->addScriptRef(id);
   gNetStringTable->removeString(id);
   char* result = Con::getReturnBuffer(16);
   Str::format(result, 16, "\x01%u", id);
   return result;
}

ConsoleFunction(removeTaggedString, void, 2, 2, "(int tag)")
{
   gNetStringTable->removeString(U32(Str::toInt(argv[1] + (argv[1][0] ? 1 : 0))), true);
}

ConsoleFunction(getTaggedString, const char*, 2, 2, "(int tag)")
{
   const char* tag = argv[1][0] == 1 ? argv[1] + 1 : argv[1];
   const char* text = gNetStringTable->lookupString(U32(Str::toInt(tag)));
   return text ? text : "";
}

ConsoleFunction(buildTaggedString, const char*, 2, 11, "(string format, ...)")
{
   const char* tag = argv[1][0] == 1 ? argv[1] + 1 : argv[1];
   const char* format = gNetStringTable->lookupString(U32(Str::toInt(tag)));
   const U32 size = 512;
   char* result = Con::getReturnBuffer(size);
   result[0] = 0;
   if (!format)
      return result;
   U32 used = 0;
   for (const char* p = format; *p;)
   {
      if (p[0] == '%' && p[1] >= '1' && p[1] <= '9')
      {
         const S32 arg = p[1] - '1' + 2;
         if (arg >= argc)
            break;
         const U32 length = Str::length(argv[arg]);
         if (used + length > size - 1)
            break;
         Memory::copy(result + used, argv[arg], length);
         used += length;
         p += 2;
         continue;
      }
      if (used + 1 > size - 1)
         break;
      result[used++] = *p++;
   }
   result[used] = 0;
   return result;
}

ConsoleFunctionGroupEnd(Net);
