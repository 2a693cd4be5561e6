// Server query: finding games on the LAN, through master servers or by address, and answering such queries as a server.
#pragma once

#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/types.h"
#include "sim/netInterface.h"

class BitStream;

/// What the client knows of one server.
struct ServerInfo
{
   enum Status : U32
   {
      StatusDedicated = 0x1,
      StatusPassworded = 0x2,
      StatusFlagMask = 0xFF,       ///< the server's own status flags
      StatusQuerying = 0x10000000, ///< an info query was sent
      StatusUpdating = 0x20000000, ///< being refreshed by querySingleServer
      StatusResponded = 0x40000000,
      StatusTimedOut = 0x80000000, ///< timed out or refused
   };

   U8 numPlayers = 0;
   U8 maxPlayers = 0;
   U8 numBots = 0;
   std::string name;
   std::string gameType;
   std::string missionName;
   std::string missionType;
   std::string statusString; ///< the state text: what the server's "onServerInfoQuery" returned
   std::string infoString;
   NetAddress address = {};
   U32 version = 0;
   U32 ping = 0;
   U32 cpuSpeed = 0;
   bool isFavorite = false;
   U32 status = 0;
};

/// The packets of server discovery; all are information packets of the net interface.
namespace ServerQuery
{
   enum PacketType : U8
   {
      GameTypesRequest = 2,
      GameTypesResponse = 4,
      MasterServerListRequest = 6,
      MasterServerListResponse = 8,
      GameMasterInfoRequest = 10,
      GameMasterInfoResponse = 12,
      GamePingRequest = 14,
      GamePingResponse = 16,
      GameInfoRequest = 18,
      GameInfoResponse = 20,
      GameHeartbeat = 22,
   };

   enum QueryFlags : U8
   {
      NoAnswer = 0x1,     ///< servers do not answer pings or info queries
      ShortStrings = 0x2, ///< servers write their strings as short strings
   };

   enum FilterFlags : U8
   {
      FilterDedicated = 0x1,
      FilterNotPassworded = 0x2,
      FilterCurrentVersion = 0x80,
   };

   enum : U32
   {
      CurrentProtocol = 12,
      MinProtocol = 12,
      MaxServerNameLength = 24,
      MaxPingsOutstanding = 10,
      MaxQueriesOutstanding = 2,
      PingTimeoutMs = 800,
      PingRetries = 4,
      ListRequestTimeoutMs = 2000,
      MasterRetries = 3,
      ListPacketTimeoutMs = 1000,
      ListPacketRetries = 4,
      ListPacketCheckMs = 30,
      HeartbeatIntervalMs = 120000,
      MaxMasterServers = 10,
      MaxKnownServers = 4096, ///< addresses one query takes from master lists
   };

   /// Replies a server sends to one source (address and port): a burst, then a steady rate; and a
   /// cap on all replies together, so that forged sources cannot turn the server into an amplifier.
   enum : U32
   {
      ReplyBurstPerSource = 16,
      ReplyRatePerSource = 8, ///< per second
      ReplyRateTotal = 400,   ///< per second, every source together
      ReplySourcesTracked = 1024,
   };

   const std::vector<ServerInfo>& getServerList();
   /// Forgets every server, every query in progress and the reply limits (tests, fuzzing).
   void reset();
   /// A configured master server's address (any port); what type 10 and 4 packets must come from.
   bool isMasterServerAddress(const NetAddress* address);

   /// Handles one information packet (the stream stands after the type byte).
   void handleInfoPacket(const NetAddress* address, U8 packetType, BitStream* stream);

   /// Whether the reply limiter lets one more reply go to that source now (and counts it).
   bool allowReply(const NetAddress* address, U32 nowMs);
   void resetReplyLimits();
}

/// The game's net interface: the handshake of NetInterface, and the server-query packets.
class DemoNetInterface : public NetInterface
{
public:
   void handleInfoPacket(const NetAddress* address, U8 packetType, BitStream* stream) override;
};
