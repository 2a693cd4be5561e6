// Server query, server side: answers to masters, pings and info queries, the reply limiter, and heartbeats.
//
// Packets the server writes (after type, query flags and key; flags and key repeat the request's):
//
//   type  to       body
//   12    master   short game type, short mission type, U8 max players, U32 region mask, U32
//                  version, U8 status (1 dedicated, 2 password), U8 bots, U32 CPU MHz, U8 player
//                  count, one U32 id per player (0 beyond the id list)
//   16    client   string "VER1", U32 protocol 12, U32 minimum protocol 12, U32 version, string name
//                  (at most 24 characters)
//   20    client   string game type, string mission type, string mission name, U8 status, U8
//                  players, U8 max players, U8 bots, U16 CPU MHz, string info, long string state
//   22    master   (heartbeat) nothing
//
// "string" is a short string when the request had query flag 2, else a bit-stream string.
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simEvents.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "platform/platformCPUInfo.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/addressBudget.h"
#include "sim/serverQuery.h"
#include "sim/serverQueryPackets.h"

using namespace ServerQuery;

namespace
{
   //--- the reply limiter ----------------------------------------------------------------------------

   // Keyed by address and port: a stream forged from one address spends only the budget of the
   // ports it names, so real clients behind the same address (a shared router) still get answers.
   AddressBudget gSources(ReplyBurstPerSource, ReplyRatePerSource, ReplySourcesTracked);
   AddressBudget gTotal(ReplyRateTotal, ReplyRateTotal, 1);

   //--- answers ---------------------------------------------------------------------------------------

   U8 statusFlags()
   {
      U8 flags = 0;
      if (Con::getBoolVariable("Server::Dedicated"))
         flags |= ServerInfo::StatusDedicated;
      if (*Con::getVariable("Pref::Server::Password"))
         flags |= ServerInfo::StatusPassworded;
      return flags;
   }

   /// The low byte of an integer variable.
   U8 variableU8(const char* name)
   {
      // strtoll, where atoi's conversion of a number beyond an S32 is undefined.
      return U8(std::strtoll(Con::getVariable(name), nullptr, 10));
   }

   void answerMasterInfoRequest(const NetAddress* address, const PacketHeader& header)
   {
      BitStream* out = beginPacket(GameMasterInfoResponse, header.flags, header.key);
      writeShortString(out, Con::getVariable("Server::GameType"));
      writeShortString(out, Con::getVariable("Server::MissionType"));
      out->writeInt(variableU8("Pref::Server::MaxPlayers"), 8);
      out->writeInt(U32(Con::getIntVariable("Pref::Server::RegionMask")), 32);
      out->writeInt(ownVersionNumber(), 32);
      out->writeInt(statusFlags(), 8);
      out->writeInt(variableU8("Server::BotCount"), 8);
      out->writeInt(Processor::getInfo().speedMHz, 32);
      const U32 players = variableU8("Server::PlayerCount");
      out->writeInt(players, 8);
      const char* ids = Con::getVariable("Server::GuidList");
      for (U32 i = 0; i < players; i++)
      {
         U32 id = 0;
         if (*ids)
         {
            id = U32(strtoul(ids, nullptr, 10));
            const char* tab = strchr(ids, '\t');
            ids = tab ? tab + 1 : ids + strlen(ids);
         }
         out->writeInt(id, 32);
      }
      sendPacket(address, out);
   }

   void answerPing(const NetAddress* address, const PacketHeader& header)
   {
      const bool shortForm = (header.flags & ShortStrings) != 0;
      char name[MaxServerNameLength + 1];
      Str::copyN(name, Con::getVariable("Pref::Server::Name"), MaxServerNameLength);
      name[MaxServerNameLength] = '\0';

      BitStream* out = beginPacket(GamePingResponse, header.flags, header.key);
      writeString(out, "VER1", shortForm);
      out->writeInt(CurrentProtocol, 32);
      out->writeInt(MinProtocol, 32);
      out->writeInt(ownVersionNumber(), 32);
      writeString(out, name, shortForm);
      sendPacket(address, out);
   }

   void answerInfoQuery(const NetAddress* address, const PacketHeader& header)
   {
      const bool shortForm = (header.flags & ShortStrings) != 0;
      // The script may use the shared packet stream (or answer another query): take its text first.
      const std::string state = Con::evaluate("onServerInfoQuery();");

      BitStream* out = beginPacket(GameInfoResponse, header.flags, header.key);
      writeString(out, Con::getVariable("Server::GameType"), shortForm);
      writeString(out, Con::getVariable("Server::MissionType"), shortForm);
      writeString(out, Con::getVariable("Server::MissionName"), shortForm);
      out->writeInt(statusFlags(), 8);
      out->writeInt(variableU8("Server::PlayerCount"), 8);
      out->writeInt(variableU8("Pref::Server::MaxPlayers"), 8);
      out->writeInt(variableU8("Server::BotCount"), 8);
      out->writeInt(Processor::getInfo().speedMHz & 0xFFFF, 16);
      writeString(out, Con::getVariable("Pref::Server::Info"), shortForm);
      writeLongString(out, state.c_str());
      sendPacket(address, out);
   }

   //--- heartbeats ------------------------------------------------------------------------------------

   U32 gHeartbeatSequence = 0;

   void sendHeartbeats()
   {
      for (const MasterServer& master : getMasterServers())
      {
         Con::printf("Sending heartbeat to master server [%s]", addressText(&master.address));
         sendPacket(&master.address, beginPacket(GameHeartbeat, 0, gHeartbeatSequence));
      }
   }

   class HeartbeatEvent : public SimEvent
   {
   public:
      explicit HeartbeatEvent(U32 sequence) : mSequence(sequence) {}
      void process(SimObject*) override
      {
         if (mSequence != gHeartbeatSequence)
            return;
         sendHeartbeats();
         Sim::postEvent(Sim::getRootGroup(), new HeartbeatEvent(mSequence),
                        Sim::getCurrentTime() + HeartbeatIntervalMs);
      }

   private:
      U32 mSequence;
   };
}

bool ServerQuery::allowReply(const NetAddress* address, U32 nowMs)
{
   if (!gTotal.has(0, nowMs) || !gSources.spend(AddressBudget::sourceKey(*address), nowMs))
      return false;
   gTotal.spend(0, nowMs);
   return true;
}

void ServerQuery::resetReplyLimits()
{
   gSources.clear();
   gTotal.clear();
}

bool ServerQuery::isMasterServerAddress(const NetAddress* address)
{
   for (const MasterServer& master : getMasterServers())
      if (master.address.type == address->type && memcmp(master.address.netNum, address->netNum, 4) == 0)
         return true;
   return false;
}

void ServerQuery::handleServerPacket(const NetAddress* address, U8 packetType, const PacketHeader& header)
{
   if (!GNet || !GNet->doesAllowConnections())
      return;
   switch (packetType)
   {
      case GameMasterInfoRequest:
      {
         const bool fromMaster = isMasterServerAddress(address);
         Con::printf("Received info request from %s [%s].", addressText(address),
                     fromMaster ? "a master server" : "a machine");
         if (allowReply(address, Platform::getVirtualMilliseconds()))
            answerMasterInfoRequest(address, header);
         break;
      }
      case GamePingRequest:
         if (!(header.flags & NoAnswer) &&
             Str::compareNoCase(Con::getVariable("Server::ServerType"), "SinglePlayer") != 0 &&
             allowReply(address, Platform::getVirtualMilliseconds()))
            answerPing(address, header);
         break;
      case GameInfoRequest:
         if (!(header.flags & NoAnswer) && allowReply(address, Platform::getVirtualMilliseconds()))
            answerInfoQuery(address, header);
         break;
      default:
         // 2, 6, 12 and 22 are a master server's business; the rest is not ours.
         break;
   }
}

void ServerQuery::startHeartbeat()
{
   gHeartbeatSequence++;
   sendHeartbeats();
   Sim::postEvent(Sim::getRootGroup(), new HeartbeatEvent(gHeartbeatSequence),
                  Sim::getCurrentTime() + HeartbeatIntervalMs);
}

void ServerQuery::stopHeartbeat()
{
   gHeartbeatSequence++;
}
