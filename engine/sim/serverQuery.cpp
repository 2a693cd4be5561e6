// Server query, client side: LAN, master and single-server queries, their ping and info steps, the server list and its script functions.
//
// Packets the client reads and writes (after type, query flags and key):
//
//   type  direction          body
//   4     master to client   U8 n, n short strings (game types); U8 m, m short strings (mission types)
//   6     client to master   U8 packet index (255 all), short game type, short mission type, U8 min
//                            players, U8 max players, U32 region mask, U32 version, U8 filter flags,
//                            U8 max bots, U16 min CPU, U8 buddy count, buddy count x U32
//   8     master to client   U8 packet index, U8 packet total, U16 server count, per server 4 x U8
//                            IP address and U16 port
//   14    client to server   (ping) nothing
//   16    server to client   string "VER1", U32 protocol, U32 minimum protocol, U32 version, string name
//   18    client to server   (info query) nothing
//   20    server to client   string game type, string mission type, string mission name, U8 status,
//                            U8 players, U8 max players, U8 bots, U16 CPU MHz, string info, long
//                            string state
//
// "string" is a short string when the request carried query flag 2, else a bit-stream string.
#include "sim/serverQuery.h"

#include <algorithm>
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simEvents.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/serverQueryPackets.h"

using namespace ServerQuery;

namespace
{
   // The type chosen here decides two things later on: for anything other than LanQuery the ping
   // step can be held back until the master's list is in, and the filters apply to servers that
   // are not being refreshed.
   enum QueryType
   {
      MasterQuery = 0,
      BuddyQuery = 1,
      LanQuery = 2,
   };

   /// A server to ping or query, or the broadcast ping of a LAN query.
   struct PingEntry
   {
      NetAddress address;
      U32 session; ///< the query number it belongs to
      // Zero until the first send. An answer has to repeat this key, so once a request has been
      // sent again, a late answer to the earlier send no longer matches.
      U32 key;     ///< the key of the last packet sent to it
      U32 time;    ///< virtual ms of the last send
      // Counted down at each send and looked at only after a timeout, so an entry made with 1 try
      // is sent once, then waits a full timeout before it is given up.
      U32 tries;   ///< sends left
      bool broadcast;
   };

   /// A packet of a master's list that has not arrived.
   struct MissingPacket
   {
      // Counts from 0; the console messages print it plus one. It also goes into the re-request,
      // where 255 would ask for the whole list.
      U8 index;
      // The key of the first list request at the start, then that of this packet's own latest
      // re-request; the arriving packet has to carry it.
      U32 key;
      U32 time;
      U32 tries;
   };

   struct Filter
   {
      // "Any", in whatever case, matches every server's type in typeMatches.
      std::string gameType = "Any";
      std::string missionType = "Any";
      U8 minPlayers = 0;
      U8 maxPlayers = 255;
      U8 maxBots = 16;
      U32 regionMask = 0xFFFFFFFF;
      U32 maxPing = 0; ///< 0: none
      U16 minCPU = 0;
      U8 filterFlags = 0;
      // Sent in the header of list requests. Pings and info queries go out with flags 0 whatever
      // is set here.
      U8 queryFlags = 0;
      std::vector<U32> buddyList;
   };

   /// The client's query state. Invariants: an address is in at most one of the ping and query
   /// lists; the finished list holds addresses already answered or given up in this query.
   struct QueryState
   {
      // The low 16 bits form the upper half of every key sent. It has to change when a query
      // starts over, since that is what makes earlier packets and queued steps stale.
      U32 queryNumber = 0;    ///< only packets and timers of this number count
      U32 packetSequence = 0; ///< grows for every ping, info query and list request sent
      bool active = false;
      bool gotFirstListPacket = false;
      // Needed beside gotFirstListPacket: after a master query fails, that flag stays false, and a
      // later refresh of a single server would wait for ever for a list nobody is sending.
      bool listAwaited = false; ///< a master's list is asked for and not given up on
      bool serverListChanged = false;
      QueryType type = LanQuery;
      Filter filter;
      // Masters that do not answer are erased from this copy, so switching masters comes to an end
      // while the configured list stays whole.
      std::vector<MasterServer> masters; ///< the working copy of this query's masters
      NetAddress masterAddress = {};     ///< the master asked for the list
      U32 masterQuery = 0;               ///< the query number the master serves
      U32 masterTries = 0;
      U32 lastListRequestTime = 0;
      U32 listRequestKey = 0;
      std::vector<PingEntry> pingList;
      std::vector<PingEntry> queryList;
      std::vector<NetAddress> finishedList;
      std::vector<MissingPacket> missingPackets;
      // Counts servers queued for a ping, not those still waiting, so it does not fall as they
      // answer. It is the base of the progress figure and the cap on servers taken from a master.
      U32 serversToPing = 0;
      U32 serversQueried = 0;
      // Belongs to the current query number only; events of an older number leave it alone when
      // they run.
      bool stepPending[3] = {}; ///< a step event of this query waits in the sim queue, by step
   };

   QueryState gState;
   std::vector<ServerInfo> gServerList;

   // Ages are taken as unsigned differences of these values, which stay right when the millisecond
   // counter wraps past zero.
   U32 now()
   {
      return Platform::getVirtualMilliseconds();
   }

   // Query number in the upper half, running packet number in the lower: query 3 with packet 5
   // gives 0x00030005. The packet number is not restarted by a new query, and its low 16 bits
   // repeat after 65536 sends.
   U32 nextKey()
   {
      gState.packetSequence++;
      return (gState.queryNumber << 16) | (gState.packetSequence & 0xFFFF);
   }

   // True from the request until the first packet has come and no other packet is missing. While
   // it holds, the ping step neither sends info queries nor reports the end, because more servers
   // may still be added.
   bool awaitingMasterList()
   {
      return gState.type != LanQuery && gState.listAwaited &&
             (!gState.gotFirstListPacket || !gState.missingPackets.empty());
   }

   // Runs script code, which may start or cancel a query before this returns. Callers that go on
   // afterwards must not rely on the lists being as they were; postStep checks the query number
   // for this reason.
   void reportStatus(const char* phase, const char* text, const char* value)
   {
      if (Con::isFunction("onServerQueryStatus"))
         Con::executef("onServerQueryStatus", phase, text, value);
   }

   /// Progress, told to scripts at every step.
   void reportProgress(const char* phase, const char* text, F32 value)
   {
      char valueText[32];
      Str::format(valueText, sizeof(valueText), "%g", F64(value));
      reportStatus(phase, text, valueText);
   }

   //--- lists -----------------------------------------------------------------------------------------

   ServerInfo* findServerInfo(const NetAddress* address)
   {
      for (ServerInfo& info : gServerList)
         if (Net::sameAddress(info.address, *address))
            return &info;
      return nullptr;
   }

   // The pointer leads into the server list's vector: adding or removing any server can make it
   // dangle, so use it before the next such call. A new record is visible to scripts at once,
   // before its server has answered anything.
   ServerInfo* findOrCreateServerInfo(const NetAddress* address)
   {
      if (ServerInfo* info = findServerInfo(address))
         return info;
      gServerList.emplace_back();
      gServerList.back().address = *address;
      return &gServerList.back();
   }

   void removeServerInfo(const NetAddress* address)
   {
      for (size_t i = 0; i < gServerList.size(); i++)
         if (Net::sameAddress(gServerList[i].address, *address))
         {
            gServerList.erase(gServerList.begin() + i);
            gState.serverListChanged = true;
            return;
         }
   }

   // Replaces all status bits, so a querying or updating mark goes too. An address with no record
   // is passed over: a server that never answered its first ping is not added just to be shown as
   // timed out.
   void markTimedOut(const NetAddress* address)
   {
      if (ServerInfo* info = findServerInfo(address))
      {
         info->status = ServerInfo::StatusTimedOut;
         gState.serverListChanged = true;
      }
   }

   // The pointer is good only until the list next grows or shrinks.
   PingEntry* findEntry(std::vector<PingEntry>& list, const NetAddress* address)
   {
      for (PingEntry& entry : list)
         if (Net::sameAddress(entry.address, *address))
            return &entry;
      return nullptr;
   }

   // The address must not be a reference into the same list, as the erase moves the later entries
   // down over it.
   void removeEntry(std::vector<PingEntry>& list, const NetAddress* address)
   {
      for (size_t i = 0; i < list.size(); i++)
         if (Net::sameAddress(list[i].address, *address))
         {
            list.erase(list.begin() + i);
            return;
         }
   }

   // Keeps a server from being pinged twice in one query, for example when it stands in two
   // packets of a master's list or answers a LAN broadcast again.
   bool isFinished(const NetAddress* address)
   {
      for (const NetAddress& finished : gState.finishedList)
         if (Net::sameAddress(finished, *address))
            return true;
      return false;
   }

   void addFinished(const NetAddress* address)
   {
      if (!isFinished(address))
         gState.finishedList.push_back(*address);
   }

   // Used when a single server is refreshed: it is about to be pinged again and so no longer
   // counts as answered or given up.
   void removeFinished(const NetAddress* address)
   {
      for (size_t i = 0; i < gState.finishedList.size(); i++)
         if (Net::sameAddress(gState.finishedList[i], *address))
         {
            gState.finishedList.erase(gState.finishedList.begin() + i);
            return;
         }
   }

   PingEntry makeEntry(const NetAddress* address, U32 tries, bool broadcast)
   {
      // Stamped long enough ago that the next step sends at once.
      return PingEntry{ *address, gState.queryNumber, 0, now() - PingTimeoutMs - 1, tries, broadcast };
   }

   // Looks only at the ping list; callers that must not repeat a finished server test isFinished
   // first. A duplicate is dropped without being counted, so the progress base stays right.
   void pushPingRequest(const NetAddress* address)
   {
      if (findEntry(gState.pingList, address))
         return;
      gState.pingList.push_back(makeEntry(address, PingRetries, false));
      gState.serversToPing++;
   }

   // One send only. The entry then stays on the list for a whole timeout, which keeps the query
   // open while LAN servers answer. It is left out of serversToPing, as it stands for no
   // particular server.
   void pushPingBroadcast(const NetAddress* address)
   {
      if (findEntry(gState.pingList, address))
         return;
      gState.pingList.push_back(makeEntry(address, 1, true));
   }

   // Called once a server's ping has been accepted. The entry waits here until the ping list is
   // empty, and gets a fresh set of tries.
   void pushServerQuery(const NetAddress* address)
   {
      if (findEntry(gState.queryList, address))
         return;
      gState.queryList.push_back(makeEntry(address, PingRetries, false));
      gState.serversQueried++;
   }

   //--- timers ----------------------------------------------------------------------------------------

   void processPingsAndQueries(U32 session, bool schedule);
   void processMasterServerQuery(U32 session);
   void processMissingPackets(U32 session);

   /// A step that repeats while its query is current; each carries the query number. At most one
   /// of each step waits in the sim queue for the current query (gState.stepPending).
   class QueryStepEvent : public SimEvent
   {
   public:
      enum Step
      {
         Pings,
         MasterList,
         MissingPackets,
         StepCount
      };
      // The event keeps the number it was posted with, so it can tell on running whether its query
      // is still the current one.
      QueryStepEvent(Step step, U32 session) : mStep(step), mSession(session) {}
      void process(SimObject*) override
      {
         // Cleared before the step runs, since the step posts its successor through postStep,
         // which refuses while the flag is set. Cleared afterwards, the chain would stop after one
         // round. An event of an older query must not clear the new query's flag, or two chains
         // would run side by side.
         if (mSession == gState.queryNumber)
            gState.stepPending[mStep] = false;
         switch (mStep)
         {
            case Pings:
               processPingsAndQueries(mSession, true);
               break;
            case MasterList:
               processMasterServerQuery(mSession);
               break;
            case MissingPackets:
               processMissingPackets(mSession);
               break;
            default:
               break;
         }
      }

   private:
      Step mStep;
      U32 mSession;
   };

   // Does nothing when the step is already waiting, so callers may ask for it freely. A stale
   // session is refused as well: a status callback may have started a new query in the middle of a
   // step, and the old step must not go on under it.
   void postStep(QueryStepEvent::Step step, U32 session, U32 delayMs)
   {
      SimGroup* root = Sim::getRootGroup();
      if (!root || session != gState.queryNumber || gState.stepPending[step])
         return;
      gState.stepPending[step] = true;
      Sim::postEvent(root, new QueryStepEvent(step, session), Sim::getCurrentTime() + delayMs);
   }

   //--- starting and ending ---------------------------------------------------------------------------

   void clearServerList()
   {
      gServerList.clear();
      gState.serverListChanged = true;
   }

   // Common start of LAN and master queries. The caller still sets the type, the filter and, for a
   // master query, gotFirstListPacket and listAwaited. Favourites have to be added after this
   // call, as it empties both the server list and the ping list.
   void startQuery()
   {
      gState.active = true;
      clearServerList();
      gState.pingList.clear();
      gState.queryList.clear();
      gState.finishedList.clear();
      gState.missingPackets.clear();
      gState.listAwaited = false;
      gState.serversToPing = 0;
      gState.serversQueried = 0;
      // From here on, answers to the earlier query fail the key check and its queued steps return
      // without doing anything.
      gState.queryNumber++;
      // Steps of the old number are still in the sim queue but will not clear these flags when
      // they run; left set, they would keep the new query from ever posting its own steps.
      for (bool& pending : gState.stepPending)
         pending = false;
   }

   // Ends everything at once but keeps the servers found so far. The query number stays the same;
   // it is the cleared active flag that makes queued steps and late packets return. Scripts get no
   // "done" status from here.
   void cancelQuery()
   {
      Con::printf("Server query canceled.");
      // The broadcast address is no server and has no record to mark.
      for (const PingEntry& entry : gState.pingList)
         if (!entry.broadcast)
            markTimedOut(&entry.address);
      for (const PingEntry& entry : gState.queryList)
         markTimedOut(&entry.address);
      gState.pingList.clear();
      gState.queryList.clear();
      gState.finishedList.clear();
      gState.missingPackets.clear();
      gState.listAwaited = false;
      gState.active = false;
      gState.serverListChanged = true;
   }

   // Gives up the pings but lets servers that have already answered still be queried for their
   // details. With no pings left there is nothing to cut short but the queries, so a second call
   // cancels those too.
   void stopQuery()
   {
      if (gState.pingList.empty())
      {
         cancelQuery();
         return;
      }
      // Counted as finished, so that a list packet or a LAN answer arriving later does not put
      // them back on the ping list.
      for (const PingEntry& entry : gState.pingList)
         addFinished(&entry.address);
      gState.pingList.clear();
   }

   // Each favourite is a script variable holding a name, a tab and an address. Entries without a
   // tab or with an address that does not parse are skipped. The servers are listed before they
   // answer, so one that is down still shows, marked as timed out once its pings run out.
   void addFavorites()
   {
      S32 count = Con::getIntVariable("$pref::Client::ServerFavoriteCount");
      if (count < 0)
      {
         Con::setIntVariable("$pref::Client::ServerFavoriteCount", 0);
         count = 0;
      }
      for (S32 i = 0; i < count; i++)
      {
         char name[64];
         Str::format(name, sizeof(name), "Pref::Client::ServerFavorite%d", i);
         const char* text = Con::getVariable(name);
         const char* tab = strchr(text, '\t');
         if (!tab)
            continue;
         NetAddress address;
         if (!Net::stringToAddress(tab + 1, &address))
            continue;
         ServerInfo* info = findOrCreateServerInfo(&address);
         // The text before the tab, cut to the longest name allowed. As the name is then not
         // empty, the one in the ping response does not replace it.
         info->name.assign(text, getMin(size_t(tab - text), size_t(MaxServerNameLength)));
         info->isFavorite = true;
         pushPingRequest(&address);
      }
   }

   //--- master servers --------------------------------------------------------------------------------

   bool pickMasterServer()
   {
      // The modulo below would divide by zero on an empty list. The false result tells the caller
      // that no master is left to try.
      if (gState.masters.empty())
         return false;
      const U32 count = U32(gState.masters.size());
      // The sim time spreads clients over the masters. With 3 masters and a time of 1000 the start
      // is 1, and the search goes 1, 2, 0.
      const U32 start = Sim::getCurrentTime() % count;
      const U32 region = U32(Con::getIntVariable("$pref::Net::RegionMask"));
      U32 pick = start;
      bool found = false;
      // Takes the first master of the player's region in ring order. If none has it, pick is still
      // the start, so some master is always chosen.
      for (U32 i = 0; i < count; i++)
      {
         const U32 index = (start + i) % count;
         // The whole mask has to be equal: a master sharing only some of the region bits does not
         // match.
         if (gState.masters[index].region == region)
         {
            pick = index;
            found = true;
            break;
         }
      }
      gState.masterAddress = gState.masters[pick].address;
      if (found)
         Con::printf("Found master server %s in same region.", addressText(&gState.masterAddress));
      else
         Con::printf("No master servers found in this region, trying %s.", addressText(&gState.masterAddress));
      gState.masterQuery = gState.queryNumber;
      gState.masterTries = MasterRetries;
      // Made to look timed out, so that the next run of the step sends at once. The step tests the
      // age before the tries, and the tries were just refilled.
      gState.lastListRequestTime = now() - ListRequestTimeoutMs - 1;
      return true;
   }

   // Goes by address, not by position, and takes out one entry. The caller picks again afterwards,
   // so each round of retries leaves one master fewer.
   void dropCurrentMaster()
   {
      for (size_t i = 0; i < gState.masters.size(); i++)
         if (Net::sameAddress(gState.masters[i].address, gState.masterAddress))
         {
            gState.masters.erase(gState.masters.begin() + i);
            return;
         }
   }

   /// Type 6: the whole request, or (index below 255) a re-request with zeros elsewhere.
   void sendListRequest(U8 index, U32 key, bool whole)
   {
      const Filter& filter = gState.filter;
      BitStream* stream = beginPacket(MasterServerListRequest, filter.queryFlags, key);
      // The order and widths of these writes are the packet's format and must stay as they are. A
      // re-request still writes every field, with empty strings and zeros, so both forms read
      // alike.
      stream->writeInt(index, 8);
      writeShortString(stream, whole ? filter.gameType.c_str() : "");
      writeShortString(stream, whole ? filter.missionType.c_str() : "");
      stream->writeInt(whole ? filter.minPlayers : 0, 8);
      stream->writeInt(whole ? filter.maxPlayers : 0, 8);
      stream->writeInt(whole ? filter.regionMask : 0, 32);
      stream->writeInt(whole && (filter.filterFlags & FilterCurrentVersion) ? ownVersionNumber() : 0, 32);
      stream->writeInt(whole ? filter.filterFlags : 0, 8);
      stream->writeInt(whole ? filter.maxBots : 0, 8);
      stream->writeInt(whole ? filter.minCPU : 0, 16);
      // The count has one byte on the wire, so a longer list is cut to its first 255 entries to
      // keep count and body in step.
      const U32 buddies = whole ? U32(getMin(filter.buddyList.size(), size_t(255))) : 0;
      stream->writeInt(buddies, 8);
      for (U32 i = 0; i < buddies; i++)
         stream->writeInt(filter.buddyList[i], 32);
      sendPacket(&gState.masterAddress, stream);
   }

   // Runs about every millisecond but sends only when the last request is older than the timeout.
   // It ends with the first list packet; from then on processMissingPackets looks after the rest.
   void processMasterServerQuery(U32 session)
   {
      if (!gState.active || gState.gotFirstListPacket || session != gState.queryNumber)
         return;
      const U32 time = now();
      if (time - gState.lastListRequestTime > ListRequestTimeoutMs)
      {
         // Reached only after the last send has had its full timeout. When another master is
         // picked, control falls through and the request goes to it in this same pass.
         if (gState.masterTries == 0)
         {
            Con::printf("Server list request to %s timed out.", addressText(&gState.masterAddress));
            dropCurrentMaster();
            if (!pickMasterServer())
            {
               Con::printf("There are no more master servers to try!");
               reportStatus("done", "No master servers found.", "0");
               gState.listAwaited = false;
               gState.active = false;
               return;
            }
            reportStatus("update", "Switching master servers...", "0");
         }
         gState.masterTries--;
         gState.lastListRequestTime = time;
         // Each request has its own key, and only an answer to the latest one is taken: a list
         // that comes after its request was repeated is ignored.
         gState.listRequestKey = nextKey();
         Con::printf("Requesting the server list from master server %s (%u tries left)...",
                     addressText(&gState.masterAddress), gState.masterTries);
         if (gState.masterTries < 2)
            reportStatus("update", "Retrying the master server...", "0");
         sendListRequest(255, gState.listRequestKey, true);
      }
      postStep(QueryStepEvent::MasterList, session, 1);
   }

   // Asks again for each overdue packet until its tries run out, then goes on without it. A master
   // that never delivers part of its list therefore costs those servers, not the whole query.
   void processMissingPackets(U32 session)
   {
      if (!gState.active || session != gState.queryNumber)
         return;
      const U32 time = now();
      // The index moves on only when nothing was erased, as an erase brings the next packet to the
      // same place.
      for (size_t i = 0; i < gState.missingPackets.size();)
      {
         MissingPacket& packet = gState.missingPackets[i];
         if (time - packet.time > ListPacketTimeoutMs)
         {
            if (packet.tries == 0)
            {
               Con::printf("Server list packet #%d timed out.", S32(packet.index) + 1);
               gState.missingPackets.erase(gState.missingPackets.begin() + i);
               continue;
            }
            packet.tries--;
            packet.time = time;
            // The new key shuts out a late answer to the earlier request for this packet.
            packet.key = nextKey();
            Con::printf("Rerequesting server list packet #%d...", S32(packet.index) + 1);
            sendListRequest(packet.index, packet.key, false);
         }
         i++;
      }
      // Pinging starts only now, when no packet is outstanding. If the last one arrived by itself,
      // handleListPacket has already started the ping step; this is then one more pass, and
      // postStep keeps it from starting a second chain.
      if (gState.missingPackets.empty())
         processPingsAndQueries(session, true);
      else
         postStep(QueryStepEvent::MissingPackets, session, ListPacketCheckMs);
   }

   //--- the ping step ---------------------------------------------------------------------------------

   void sendEmptyRequest(U8 type, PingEntry& entry)
   {
      // Callers make sure that tries is above 0, since the unsigned count would wrap. The time set
      // here is also the start of the ping measurement, so it has to be renewed together with the
      // key.
      entry.tries--;
      entry.time = now();
      entry.key = nextKey();
      sendPacket(&entry.address, beginPacket(type, 0, entry.key));
   }

   // One pass over both lists. Pings come first; info queries start only once the ping list is
   // empty and no master list is awaited. With both lists empty the query ends, otherwise progress
   // is reported and the next pass is posted.
   void processPingsAndQueries(U32 session, bool schedule)
   {
      if (!gState.active || session != gState.queryNumber)
         return;
      const U32 time = now();

      // Only the first MaxPingsOutstanding entries are handled, which limits the requests in
      // flight. An answered or expired entry is erased, and the next one moves up into the window.
      for (size_t i = 0; i < gState.pingList.size() && i < MaxPingsOutstanding;)
      {
         PingEntry& entry = gState.pingList[i];
         if (time - entry.time > PingTimeoutMs)
         {
            if (entry.tries == 0)
            {
               // Copied because the erase below destroys the entry that the address lies in, and
               // it is used for the message, the mark and the finished list before that.
               const NetAddress address = entry.address;
               if (!entry.broadcast)
               {
                  Con::printf("Ping to server %s timed out.", addressText(&address));
                  markTimedOut(&address);
               }
               addFinished(&address);
               gState.pingList.erase(gState.pingList.begin() + i);
               continue;
            }
            if (entry.broadcast)
               Con::printf("LAN server ping: %s...", addressText(&entry.address));
            else
               Con::printf("Pinging Server %s (%u)...", addressText(&entry.address), entry.tries);
            sendEmptyRequest(GamePingRequest, entry);
         }
         i++;
      }

      // The queries wait for the last ping so that their traffic does not lengthen the measured
      // times.
      if (gState.pingList.empty() && !awaitingMasterList())
      {
         for (size_t i = 0; i < gState.queryList.size() && i < MaxQueriesOutstanding;)
         {
            PingEntry& entry = gState.queryList[i];
            if (time - entry.time > PingTimeoutMs)
            {
               if (entry.tries == 0)
               {
                  const NetAddress address = entry.address;
                  Con::printf("Query to server %s timed out.", addressText(&address));
                  markTimedOut(&address);
                  // Nothing is added to the finished list here: the address went there when its
                  // ping was accepted.
                  gState.queryList.erase(gState.queryList.begin() + i);
                  continue;
               }
               Con::printf("Querying Server %s (%u)...", addressText(&entry.address), entry.tries);
               // Shown by scripts while the answer is pending. The info response overwrites the
               // status, and so does a timeout.
               if (ServerInfo* info = findServerInfo(&entry.address))
                  info->status |= ServerInfo::StatusQuerying;
               sendEmptyRequest(GameInfoRequest, entry);
            }
            i++;
         }
      }

      if (gState.pingList.empty() && gState.queryList.empty() && !awaitingMasterList())
      {
         char text[64];
         const size_t count = gServerList.size();
         if (count == 0)
            Str::copy(text, "No servers found.");
         else if (count == 1)
            Str::copy(text, "One server found.");
         else
            Str::format(text, sizeof(text), "%u servers found.", U32(count));
         // Cleared before the callback, so that a script that starts a new query on "done" does
         // not have it switched off again on return.
         gState.active = false;
         reportStatus("done", text, "1");
         return;
      }

      char text[64];
      if (!gState.pingList.empty())
      {
         // Counts servers only; with the broadcast alone on the list it is 0, and the text says
         // that LAN servers are being waited for.
         U32 left = 0;
         for (const PingEntry& entry : gState.pingList)
            left += entry.broadcast ? 0 : 1;
         const U32 toPing = gState.serversToPing;
         // Pings fill the first half of the bar: with 10 to ping and 4 left, 6 / 20 = 0.3. The
         // test for zero is needed because a broadcast is not counted and querySingleServer sets
         // the counter back.
         const F32 progress = toPing ? F32(S32(toPing) - S32(left)) / F32(2 * toPing) : 0.0f;
         if (left == 0)
            Str::copy(text, "Waiting for lan servers...");
         else
            Str::format(text, sizeof(text), "Pinging servers: %u left...", left);
         reportProgress("ping", text, progress);
      }
      else if (!gState.queryList.empty())
      {
         const U32 left = U32(gState.queryList.size());
         const U32 queried = gState.serversQueried;
         // Queries fill the second half: of 8 queried with 2 left, 0.5 + 6 / 16 = 0.875.
         const F32 progress = queried ? 0.5f + F32(S32(queried) - S32(left)) / F32(2 * queried) : 0.5f;
         Str::format(text, sizeof(text), "Querying servers: %u left...", left);
         reportProgress("query", text, progress);
      }

      // Posted after the status callback. If the script started another query there, the session
      // no longer matches and this chain ends.
      if (schedule)
         postStep(QueryStepEvent::Pings, session, 1);
   }

   // The first pass runs right away, so the first requests leave without waiting for the sim
   // queue.
   void startPingStep()
   {
      processPingsAndQueries(gState.queryNumber, true);
   }

   //--- responses -------------------------------------------------------------------------------------

   bool sessionOf(U32 key)
   {
      // Only 16 bits of the query number fit into a key, so both sides are compared in that width:
      // query 65539 sends keys that begin with 3.
      return (key >> 16) == (gState.queryNumber & 0xFFFF);
   }

   /// Filters apply to master queries only, and not to a server being refreshed.
   bool filtersApply(const ServerInfo* info)
   {
      return gState.type != LanQuery && !(info && (info->status & ServerInfo::StatusUpdating));
   }

   // With remove set, for servers the player's filter rejects, the record goes altogether.
   // Otherwise, for servers that cannot be joined, an existing record stays and is marked as timed
   // out. Either way the address is finished and is not pinged again by this query's list packets.
   void refuseServer(const NetAddress* address, bool remove)
   {
      addFinished(address);
      removeEntry(gState.pingList, address);
      removeEntry(gState.queryList, address);
      if (remove)
         removeServerInfo(address);
      else
         markTimedOut(address);
   }

   void handleListPacket(const NetAddress* address, const PacketHeader& header, PacketReader& in)
   {
      // Taken only from the master that was asked, and only while its query is the current one.
      if (!gState.active || gState.type == LanQuery || gState.masterQuery != gState.queryNumber ||
          !Net::sameAddress(*address, gState.masterAddress))
         return;
      const U8 index = in.u8();
      const U8 total = in.u8();
      const U16 count = in.u16();
      // As total is at most 255, a valid index is at most 254 and never meets the 255 that means
      // "all" in a request.
      if (!in.ok() || total == 0 || index >= total)
         return;

      MissingPacket* missing = nullptr;
      for (MissingPacket& packet : gState.missingPackets)
         if (packet.index == index)
            missing = &packet;
      if (gState.gotFirstListPacket && !missing)
         return; // a repeat of a packet already taken
      // The first packet answers the whole request; a later one may answer either that request or
      // its own re-request, whichever key its missing record now holds.
      const U32 expected = missing ? missing->key : gState.listRequestKey;
      if (header.key != expected)
         return;

      // Read in full before anything is changed. A truncated packet is dropped whole and stays
      // missing, so it can be asked for again.
      std::vector<NetAddress> servers;
      servers.reserve(count);
      for (U32 i = 0; i < count && in.ok(); i++)
      {
         NetAddress server = {};
         server.type = Net::IPAddress;
         for (U32 b = 0; b < 4; b++)
            server.netNum[b] = in.u8();
         server.port = in.u16();
         servers.push_back(server);
      }
      if (!in.ok())
         return;

      Con::printf("Received server list packet %d of %d from the master server (%d servers).", S32(index) + 1,
                  S32(total), S32(count));
      for (const NetAddress& server : servers)
      {
         // Pinged, they would let a hostile master turn every client into a broadcast or flood source.
         const U8* ip = server.netNum;
         const bool unusable = server.port == 0 || (ip[0] == 0 && ip[1] == 0 && ip[2] == 0 && ip[3] == 0) ||
                               (ip[0] == 255 && ip[1] == 255 && ip[2] == 255 && ip[3] == 255);
         // Finished servers are skipped because pushPingRequest looks only for servers still on
         // the ping list.
         if (unusable || isFinished(&server))
            continue;
         // Counts all servers queued in this query, answered ones too, so the cap holds across all
         // the packets of a list.
         if (gState.serversToPing >= MaxKnownServers)
            break;
         pushPingRequest(&server);
      }

      if (!gState.gotFirstListPacket)
      {
         gState.gotFirstListPacket = true;
         gState.masterAddress = *address;
         // The first packet to arrive need not be number 0. If number 1 of 3 comes first, 0 and 2
         // are recorded as missing. Being stamped now, they get a full timeout to arrive by
         // themselves before they are asked for again.
         for (U32 i = 0; i < total; i++)
            if (i != index)
               gState.missingPackets.push_back(MissingPacket{ U8(i), gState.listRequestKey, now(), ListPacketRetries });
         if (!gState.missingPackets.empty())
            postStep(QueryStepEvent::MissingPackets, gState.queryNumber, ListPacketCheckMs);
      }
      else
      {
         for (size_t i = 0; i < gState.missingPackets.size(); i++)
            if (gState.missingPackets[i].index == index)
            {
               gState.missingPackets.erase(gState.missingPackets.begin() + i);
               break;
            }
      }
      // A list of one packet gets here at once. An empty list does too, and the ping step then
      // reports that no servers were found.
      if (gState.missingPackets.empty())
         startPingStep();
   }

   void handlePingResponse(const NetAddress* address, const PacketHeader& header, PacketReader& in)
   {
      if (!gState.active || !sessionOf(header.key))
         return;
      // A server answering a broadcast does so from its own address, which is not the broadcast's,
      // so no entry is found. Its own ping is queued then, and only the answer to that one is
      // measured and listed.
      PingEntry* entry = findEntry(gState.pingList, address);
      if (!entry)
      {
         // A LAN server answering the broadcast: ping it on its own address.
         // (Outside a LAN query no broadcast went out: a stray answer would have the client ping
         // whatever source a forged packet names.)
         if (!isFinished(address) && gState.type == LanQuery)
            pushPingRequest(address);
         return;
      }
      // Only the answer to the latest send counts. An older one would be measured from the wrong
      // start and give too short a ping.
      if (entry->key != header.key)
         return;

      // The answer's own header says which string form it uses, not what the client asked for.
      const bool shortForm = (header.flags & ShortStrings) != 0;
      char versionText[256];
      char name[256];
      in.string(versionText, shortForm);
      const U32 protocol = in.u32();
      const U32 minProtocol = in.u32();
      const U32 version = in.u32();
      in.string(name, shortForm);
      if (!in.ok())
         return;

      // Taken before the entry is removed below, which would leave the pointer dangling.
      const U32 ping = now() - entry->time;
      ServerInfo* existing = findServerInfo(address);
      // Worked out from the record as it was before this answer; for a server not yet listed it is
      // null, and the filters apply in a master query.
      const bool filtered = filtersApply(existing);
      // The version and protocol checks hold for LAN and refreshed servers as well, since the
      // client could not join them. The two filter checks after them depend on the kind of query.
      if (strcmp(versionText, "VER1") != 0)
      {
         Con::printf("Server %s is a different version.", addressText(address));
         refuseServer(address, false);
         return;
      }
      // The server's protocol must be no older than the client's, and the minimum it demands must
      // be no newer. With a client at 12, a server at 13 demanding 12 passes, one at 11 or one
      // demanding 13 does not.
      if (protocol < CurrentProtocol)
      {
         Con::printf("Protocol for server %s does not meet minimum protocol.", addressText(address));
         refuseServer(address, false);
         return;
      }
      if (minProtocol > CurrentProtocol)
      {
         Con::printf("You do not meet the minimum protocol for server %s.", addressText(address));
         refuseServer(address, false);
         return;
      }
      // A maximum of 0 means no limit, so it is tested before the comparison.
      if (filtered && gState.filter.maxPing && ping > gState.filter.maxPing)
      {
         Con::printf("Server %s filtered out by maximum ping.", addressText(address));
         refuseServer(address, true);
         return;
      }
      if (filtered && (gState.filter.filterFlags & FilterCurrentVersion) && version != ownVersionNumber())
      {
         Con::printf("Server %s filtered out by version number.", addressText(address));
         refuseServer(address, true);
         return;
      }

      ServerInfo* info = findOrCreateServerInfo(address);
      info->ping = ping;
      info->version = version;
      // A name already there stays, such as the one a favourite was saved with. strnlen bounds the
      // copy to the allowed length.
      if (info->name.empty())
         info->name.assign(name, strnlen(name, MaxServerNameLength));
      // Finished and off the ping list first, then on to the query list, so that the address is
      // never on both.
      addFinished(address);
      removeEntry(gState.pingList, address);
      pushServerQuery(address);
      gState.serverListChanged = true;
   }

   // The length is tested first, as the start of the compared tail would otherwise lie before the
   // text.
   bool endsWithNoCase(const std::string& text, const char* ending)
   {
      const size_t length = strlen(ending);
      return text.size() >= length && Str::compareNoCase(text.c_str() + text.size() - length, ending) == 0;
   }

   // Whole names are compared without regard to case; part of a name does not match.
   bool typeMatches(const std::string& wanted, const char* offered)
   {
      return Str::compareNoCase(wanted.c_str(), "any") == 0 || Str::compareNoCase(wanted.c_str(), offered) == 0;
   }

   void handleInfoResponse(const NetAddress* address, const PacketHeader& header, PacketReader& in)
   {
      if (!gState.active || !sessionOf(header.key))
         return;
      PingEntry* entry = findEntry(gState.queryList, address);
      // Also turns away a second copy of an answer, because the first one took the entry off the
      // list.
      if (!entry || entry->key != header.key)
         return;

      const bool shortForm = (header.flags & ShortStrings) != 0;
      char gameType[256], missionType[256], missionName[256], infoText[256];
      std::string stateText;
      in.string(gameType, shortForm);
      in.string(missionType, shortForm);
      in.string(missionName, shortForm);
      const U8 statusFlags = in.u8();
      const U8 players = in.u8();
      const U8 maxPlayers = in.u8();
      const U8 bots = in.u8();
      const U16 cpu = in.u16();
      in.string(infoText, shortForm);
      in.longString(&stateText);
      if (!in.ok())
         return;
      // Done only after the whole packet was read, so a damaged answer leaves the entry to be
      // retried. The entry pointer must not be used from here on.
      removeEntry(gState.queryList, address);

      ServerInfo* info = findOrCreateServerInfo(address);
      // Read now because the status is overwritten further down, while the two strings at the end
      // still depend on it.
      const bool updating = (info->status & ServerInfo::StatusUpdating) != 0;
      const bool filtered = filtersApply(info);
      const Filter& filter = gState.filter;
      const char* where = addressText(address);
      if (filtered && !typeMatches(filter.gameType, gameType))
      {
         Con::printf("Server %s filtered out by rules set. (%s:%s)", where, filter.gameType.c_str(), gameType);
         // The address stays on the finished list from its ping, so a removed server does not come
         // back within this query.
         removeServerInfo(address);
         return;
      }
      if (filtered && !typeMatches(filter.missionType, missionType))
      {
         Con::printf("Server %s filtered out by mission type. (%s:%s)", where, filter.missionType.c_str(), missionType);
         removeServerInfo(address);
         return;
      }
      info->gameType = gameType;
      info->missionType = missionType;
      info->missionName = missionName;
      // Shows "Arena.mis" as "Arena"; the 4 is the length of that ending.
      if (endsWithNoCase(info->missionName, ".mis"))
         info->missionName.resize(info->missionName.size() - 4);

      // The first rule that fails gives the message. Each text holds exactly one %s, which the
      // shared printf below fills with the address.
      const char* refusal = nullptr;
      if (filtered && (filter.filterFlags & FilterDedicated) && !(statusFlags & ServerInfo::StatusDedicated))
         refusal = "Server %s filtered out by dedicated flag.";
      else if (filtered && (filter.filterFlags & FilterNotPassworded) && (statusFlags & ServerInfo::StatusPassworded))
         refusal = "Server %s filtered out by no-password flag.";
      else if (filtered && (players < filter.minPlayers || players > filter.maxPlayers))
         refusal = "Server %s filtered out by player count.";
      else if (filtered && bots > filter.maxBots)
         refusal = "Server %s filtered out by maximum bot count.";
      else if (filtered && cpu < filter.minCPU)
         refusal = "Server %s filtered out by minimum CPU speed.";
      if (refusal)
      {
         Con::printf(refusal, where);
         removeServerInfo(address);
         return;
      }

      // Assigned, not added: the querying, updating and timed-out marks give way to the server's
      // own flags, and with the updating mark gone the filters apply to it again.
      info->status = U32(statusFlags) | ServerInfo::StatusResponded;
      info->numPlayers = players;
      info->maxPlayers = maxPlayers;
      info->numBots = bots;
      info->cpuSpeed = cpu;
      // The first text received is kept; a later one replaces it only when the player asked for
      // this server to be refreshed.
      if (info->infoString.empty() || (updating && info->infoString != infoText))
         info->infoString = infoText;
      if (info->statusString.empty() || (updating && info->statusString != stateText))
         info->statusString = stateText;
      gState.serverListChanged = true;
   }

   void handleGameTypes(const NetAddress* address, PacketReader& in)
   {
      // Does not depend on a running query, so the sender has to be one of the known masters
      // rather than the one asked for a list.
      if (!isMasterServerAddress(address))
         return;
      char text[256];
      std::vector<std::string> gameTypes, missionTypes;
      for (std::vector<std::string>* list : { &gameTypes, &missionTypes })
      {
         const U32 count = in.u8();
         for (U32 i = 0; i < count && in.ok(); i++)
         {
            in.shortString(text);
            list->push_back(text);
         }
      }
      // Both lists are read before the first callback, so that a damaged packet does not empty the
      // script's menus and leave them half filled.
      if (!in.ok())
         return;
      Con::executef("onClearGameTypes");
      for (const std::string& type : gameTypes)
         Con::executef("onAddGameType", type.c_str());
      Con::executef("onClearMissionTypes");
      for (const std::string& type : missionTypes)
         Con::executef("onAddMissionType", type.c_str());
   }

   //--- script arguments ------------------------------------------------------------------------------

   U8 argU8(const char* text)
   {
      // Limits instead of cutting off bits: "300" gives 255, where a plain conversion would give
      // 44, and "-5" gives 0.
      return U8(getMax(0, getMin(Str::toInt(text), 255)));
   }

   // argv must start at the flags, so callers skip the function's name and, for LAN, the port. For
   // LAN the flags and both types are ignored, though they still have to be passed.
   void readFilter(const char* const* argv, bool lan)
   {
      // argv: flags, game type, mission type, min players, max players, max bots, region mask, max
      // ping, min CPU, filter flags.
      Filter& filter = gState.filter;
      // Starts from the defaults, so that nothing of the previous query's filter, its buddy list
      // included, carries over.
      filter = Filter();
      filter.queryFlags = lan ? 0 : argU8(argv[0]);
      filter.gameType = lan ? "Any" : argv[1];
      filter.missionType = lan ? "Any" : argv[2];
      filter.minPlayers = argU8(argv[3]);
      filter.maxPlayers = argU8(argv[4]);
      filter.maxBots = argU8(argv[5]);
      // Base 0 takes the mask in decimal or, with 0x in front, in hexadecimal: "0x10" gives 16. It
      // is read unsigned so that a mask with the top bit set survives.
      filter.regionMask = U32(strtoul(argv[6], nullptr, 0));
      filter.maxPing = U32(getMax(0, Str::toInt(argv[7])));
      filter.minCPU = U16(getMax(0, getMin(Str::toInt(argv[8]), 65535)));
      filter.filterFlags = argU8(argv[9]);
   }
}

//--- the interface -----------------------------------------------------------------------------------

const std::vector<ServerInfo>& ServerQuery::getServerList()
{
   return gServerList;
}

void ServerQuery::reset()
{
   // Carried over the reset because the number must not return to one that queued steps or packets
   // under way still hold.
   const U32 number = gState.queryNumber;
   gState = QueryState();
   gState.queryNumber = number + 1; // steps still queued end themselves
   gServerList.clear();
   resetReplyLimits();
}

void ServerQuery::handleInfoPacket(const NetAddress* address, U8 packetType, BitStream* stream)
{
   PacketReader in(stream);
   PacketHeader header;
   // Flags and key come first in every packet type and are read here once; the handlers go on from
   // that place in the stream.
   header.flags = in.u8();
   header.key = in.u32();
   if (!in.ok())
      return;
   switch (packetType)
   {
      case GameTypesResponse:
         handleGameTypes(address, in);
         break;
      case MasterServerListResponse:
         handleListPacket(address, header, in);
         break;
      case GamePingResponse:
         handlePingResponse(address, header, in);
         break;
      case GameInfoResponse:
         handleInfoResponse(address, header, in);
         break;
      default:
         // Any type that is not an answer to the client is handed to the server side, which gets
         // the header but not the rest of the packet.
         handleServerPacket(address, packetType, header);
         break;
   }
}

void DemoNetInterface::handleInfoPacket(const NetAddress* address, U8 packetType, BitStream* stream)
{
   ServerQuery::handleInfoPacket(address, packetType, stream);
}

//--- script functions --------------------------------------------------------------------------------

ConsoleFunctionGroupBegin(ServerQuery,
                          "Functions which allow you to query the LAN or a master server for online games.");

ConsoleFunction(queryLanServers, void, 12, 12, "queryLanServers(...);")
{
   // Read first, as the script calls made later may reuse the memory the arguments lie in.
   const S32 port = Str::toInt(argv[1]);
   startQuery();
   addFavorites();
   gState.type = LanQuery;
   readFilter(argv + 2, true);

   char broadcastText[64];
   // Port 28000, for example, gives "IP:BROADCAST:28000". If the text does not parse, the
   // favourites alone are pinged.
   Str::format(broadcastText, sizeof(broadcastText), "IP:BROADCAST:%d", port);
   NetAddress broadcast;
   if (Net::stringToAddress(broadcastText, &broadcast))
      pushPingBroadcast(&broadcast);
   reportStatus("start", "Querying LAN servers", "0");
   startPingStep();
}

ConsoleFunction(queryMasterServer, void, 11, 11, "queryMasterServer(...);")
{
   // The arguments live on the script's string stack, which the status callback reuses.
   startQuery();
   readFilter(argv + 1, false);
   gState.gotFirstListPacket = false;
   gState.listAwaited = true;
   reportStatus("start", "Querying master server", "0");
   gState.type = gState.filter.buddyList.empty() ? MasterQuery : BuddyQuery;
   // A copy, from which masters are dropped as they fail. It has to be set before
   // pickMasterServer, which chooses from it.
   gState.masters = getMasterServers();
   if (!pickMasterServer())
   {
      Con::errorf("No master servers found!");
      // Without a master the query would stay active for ever and its script never hear the end.
      reportStatus("done", "No master servers found.", "0");
      gState.listAwaited = false;
      gState.active = false;
      return;
   }
   processMasterServerQuery(gState.queryNumber);
}

ConsoleFunction(querySingleServer, void, 3, 3, "querySingleServer(address, flags);")
{
   NetAddress address;
   const bool parsed = Net::stringToAddress(argv[1], &address);
   // Joins whatever query is there instead of starting a new one: the server list, the filter and
   // the query number stay, so other servers keep their records and a step already queued serves
   // this ping too.
   gState.active = true;
   // The mark exempts the server from the filters and lets its info and status strings be
   // replaced. A server not on the list gets no mark and is treated like any new one.
   if (ServerInfo* info = parsed ? findServerInfo(&address) : nullptr)
      info->status |= ServerInfo::StatusUpdating;
   if (parsed)
      removeFinished(&address);
   // The progress shown is that of the refresh alone, so the counts of the earlier query are
   // dropped.
   gState.serversToPing = 0;
   gState.serversQueried = 0;
   reportStatus("start", "Refreshing server...", "0");
   // A text that is no address leaves nothing to ping (the address would be undefined).
   if (parsed)
      pushPingRequest(&address);
   // With nothing to ping or query, this pass reports "done" at once, so the script hears an end
   // even when the address did not parse.
   startPingStep();
}

ConsoleFunction(cancelServerQuery, void, 1, 1, "cancelServerQuery()")
{
   cancelQuery();
}

ConsoleFunction(stopServerQuery, void, 1, 1, "stopServerQuery()")
{
   stopQuery();
}

ConsoleFunction(startHeartbeat, void, 1, 1, "startHeartbeat()")
{
   startHeartbeat();
}

ConsoleFunction(stopHeartbeat, void, 1, 1, "stopHeartbeat();")
{
   stopHeartbeat();
}

ConsoleFunction(getServerCount, S32, 1, 1, "getServerCount();")
{
   return S32(gServerList.size());
}

ConsoleFunction(setServerInfo, bool, 2, 2, "setServerInfo(index);")
{
   // A position in the present list, not a lasting identity: servers filtered out later move the
   // ones behind them down. On a bad index the variables keep the values of the previous call.
   const S32 index = Str::toInt(argv[1]);
   if (index < 0 || index >= S32(gServerList.size()))
      return false;
   const ServerInfo& info = gServerList[size_t(index)];
   Con::setIntVariable("ServerInfo::Status", S32(info.status));
   Con::setVariable("ServerInfo::Address", addressText(&info.address));
   Con::setVariable("ServerInfo::Name", info.name.c_str());
   Con::setVariable("ServerInfo::GameType", info.gameType.c_str());
   Con::setVariable("ServerInfo::MissionName", info.missionName.c_str());
   Con::setVariable("ServerInfo::MissionType", info.missionType.c_str());
   Con::setVariable("ServerInfo::State", info.statusString.c_str());
   Con::setVariable("ServerInfo::Info", info.infoString.c_str());
   Con::setIntVariable("ServerInfo::PlayerCount", info.numPlayers);
   Con::setIntVariable("ServerInfo::MaxPlayers", info.maxPlayers);
   Con::setIntVariable("ServerInfo::BotCount", info.numBots);
   Con::setIntVariable("ServerInfo::Version", S32(info.version));
   Con::setIntVariable("ServerInfo::Ping", S32(info.ping));
   Con::setIntVariable("ServerInfo::CPUSpeed", S32(info.cpuSpeed));
   Con::setBoolVariable("ServerInfo::Favorite", info.isFavorite);
   // The status bits are split out for scripts, which would otherwise have to know their values.
   Con::setBoolVariable("ServerInfo::Dedicated", (info.status & ServerInfo::StatusDedicated) != 0);
   Con::setBoolVariable("ServerInfo::Password", (info.status & ServerInfo::StatusPassworded) != 0);
   return true;
}

ConsoleFunctionGroupEnd(ServerQuery);
