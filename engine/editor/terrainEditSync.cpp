// Terrain edits reach the players who joined. The terrain's editing services report what they change
// (TerrainEditHooks); a server block keeps which 4 x 4 tiles changed since it was loaded, and for each
// remote client which of them it still has to send. A pump sends them as events, a few in flight per
// client so that the client's other traffic keeps flowing, and serves a client that joins later with
// every tile changed so far (its file from disk lacks them). The client lays each piece onto its copy.
//
// The terrain's ghost update carries its file's name and CRC only; without these pieces a joined
// player would keep the old ground while the host's players and bots stand on the new one.
#include "editor/terrainEditSync.h"

#include <bitset>
#include <cstring>
#include <map>

#include "console/core/console.h"
#include "console/objects/simEvents.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "fx/fxFoliageReplicator.h"
#include "fx/fxShapeReplicator.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "terrain/terrainBlock.h"

IMPLEMENT_CO_SERVEREVENT_V1(TerrainEditEvent);

namespace
{
   typedef std::bitset<TerrainEditEvent::TileCount> TileSet;

   /// Pieces in flight to one client at most (as many as a download's chunks): its chat, sounds and
   /// the rest keep their room in the packets.
   constexpr U32 MaxInFlight = 64;
   /// Between two rounds of the pump while pieces wait, and while only a later client may need them.
   constexpr U32 BusyPumpMs = 32;
   constexpr U32 IdlePumpMs = 500;
   /// A client lays its foliage and rocks onto the new ground, and builds the grid again, this long
   /// after the last piece that asked for it: once for a run of pieces.
   constexpr U32 ClientSettleMs = 200;

   struct ClientSync
   {
      TileSet heights, alphas;
      bool names = false, rebuild = false;
      U32 inFlight = 0;
      U32 epoch = 0;
      bool ready = false; ///< served since its ghosting of this block began
      U32 cursor = 0;     ///< where the search for the next tile goes on
   };

   struct BlockSync
   {
      /// What changed since the block was loaded: a client that joins gets all of it.
      TileSet heights, alphas;
      bool names = false, rebuild = false;
      std::map<SimObjectId, ClientSync> clients;
      bool pumpPosted = false;
      SimObjectPtr<TerrainBlock> block;
   };

   std::map<SimObjectId, BlockSync> gBlocks;

   /// A client's pending lay-out after pieces arrived.
   struct ClientSettle
   {
      Box3F area;
      bool replant = false, rebuild = false, names = false;
      bool posted = false;
      SimObjectPtr<TerrainBlock> block;
      char names8[TerrainEditEvent::MaterialCount][256] = {};
   };
   std::map<SimObjectId, ClientSettle> gSettles;

   /// The server block an edit of `block` belongs to: the block itself on a server, the server's
   /// twin of a ghost sharing its file (the host's own client); null on a joined client.
   TerrainBlock* serverBlockOf(TerrainBlock* block)
   {
      if (!block->isGhost())
         return block;
      TerrainBlock* server = dynamic_cast<TerrainBlock*>(block->getServerObject());
      return server && server->getFile() == block->getFile() ? server : nullptr;
   }

   bool servesClient(const NetConnection* conn)
   {
      return conn->isNetworkConnection() && !conn->isConnectionToServer() && !conn->isLocalConnection() &&
             conn->doesGhostTo();
   }

   /// Tiles of grid points min..max (wrapping) into `set`.
   void markTiles(TileSet& set, const Point2I& min, const Point2I& max)
   {
      static_assert(TerrainEditEvent::TileSide == 4, "a tile of grid point p is p >> 2");
      const S32 row = TerrainEditEvent::TilesPerRow;
      const S32 x0 = min.x >> 2, x1 = max.x >> 2, y0 = min.y >> 2, y1 = max.y >> 2;
      const S32 xs = x1 - x0 >= row - 1 ? 0 : x0, xe = x1 - x0 >= row - 1 ? row - 1 : x1;
      const S32 ys = y1 - y0 >= row - 1 ? 0 : y0, ye = y1 - y0 >= row - 1 ? row - 1 : y1;
      for (S32 y = ys; y <= ye; y++)
         for (S32 x = xs; x <= xe; x++)
            set.set(size_t((U32(y) & U32(row - 1)) * U32(row) + (U32(x) & U32(row - 1))));
   }

   class PumpEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override;
   };

   void schedulePump(TerrainBlock* block, BlockSync& sync, U32 ms)
   {
      if (sync.pumpPosted)
         return;
      sync.pumpPosted = true;
      Sim::postEvent(block, new PumpEvent, Sim::getCurrentTime() + ms);
   }

   /// Forgets the blocks deleted since (a mission ended): their pumps and settles died with them.
   template <class T> void forgetDeleted(std::map<SimObjectId, T>& records)
   {
      for (auto it = records.begin(); it != records.end();)
         it = it->second.block ? std::next(it) : records.erase(it);
   }

   void terrainEdited(TerrainBlock* block, U32 parts, const Point2I& min, const Point2I& max)
   {
      TerrainBlock* server = serverBlockOf(block);
      if (!server || !server->isProperlyAdded())
         return;
      forgetDeleted(gBlocks);
      BlockSync& sync = gBlocks[server->getId()];
      sync.block = server;
      auto mark = [&](TileSet& heights, TileSet& alphas, bool& names, bool& rebuild)
      {
         if (parts & TerrainEditHooks::Heights)
            markTiles(heights, min, max);
         if (parts & TerrainEditHooks::Alphas)
            markTiles(alphas, min, max);
         names |= (parts & TerrainEditHooks::Names) != 0;
         rebuild |= (parts & TerrainEditHooks::Rebuilt) != 0;
      };
      mark(sync.heights, sync.alphas, sync.names, sync.rebuild);
      for (auto& [id, client] : sync.clients)
         if (client.ready)
            mark(client.heights, client.alphas, client.names, client.rebuild);
      schedulePump(server, sync, BusyPumpMs);
   }

   /// The next tile of `set` from `cursor` on, or -1.
   S32 nextTile(const TileSet& set, U32 cursor)
   {
      for (U32 i = 0; i < TerrainEditEvent::TileCount; i++)
      {
         const U32 tile = (cursor + i) % TerrainEditEvent::TileCount;
         if (set.test(tile))
            return S32(tile);
      }
      return -1;
   }

   /// The client's next piece, taken from its lists; null when nothing waits. The names go first
   /// (the alphas of a new material need its slot), the rebuild last.
   TerrainEditEvent* nextPiece(TerrainBlock* block, S32 ghost, ClientSync& client)
   {
      if (client.names)
      {
         client.names = false;
         return new TerrainEditEvent(block, ghost, TerrainEditEvent::NameList, 0);
      }
      for (U32 kind : { U32(TerrainEditEvent::HeightTile), U32(TerrainEditEvent::AlphaTile) })
      {
         TileSet& set = kind == TerrainEditEvent::HeightTile ? client.heights : client.alphas;
         const S32 tile = nextTile(set, client.cursor);
         if (tile >= 0)
         {
            set.reset(size_t(tile));
            client.cursor = U32(tile);
            return new TerrainEditEvent(block, ghost, kind, U32(tile));
         }
      }
      if (client.rebuild)
      {
         client.rebuild = false;
         return new TerrainEditEvent(block, ghost, TerrainEditEvent::RebuildGrid, 0);
      }
      return nullptr;
   }

   void pump(TerrainBlock* block)
   {
      auto found = gBlocks.find(block->getId());
      if (found == gBlocks.end())
         return;
      BlockSync& sync = found->second;
      sync.pumpPosted = false;
      bool busy = false;
      std::map<SimObjectId, ClientSync> live;
      for (NetConnection* conn = NetConnection::getConnectionList(); conn; conn = conn->getNext())
      {
         if (!servesClient(conn))
            continue;
         ClientSync client = sync.clients.count(conn->getId()) ? sync.clients[conn->getId()] : ClientSync();
         const S32 ghost = conn->isGhostingActive() ? conn->getGhostIndex(block) : -1;
         if (ghost < 0)
         {
            client.ready = false;
            live[conn->getId()] = client;
            continue;
         }
         // Newly ghosted (a join, or the mission's ghosts sent again): its file lacks every change.
         if (!client.ready || client.epoch != conn->getGhostEpoch())
         {
            client.heights = sync.heights;
            client.alphas = sync.alphas;
            client.names = sync.names;
            client.rebuild = sync.rebuild;
            client.ready = true;
            client.epoch = conn->getGhostEpoch();
         }
         while (client.inFlight < MaxInFlight)
         {
            TerrainEditEvent* piece = nextPiece(block, ghost, client);
            if (!piece)
               break;
            if (!conn->postNetEvent(piece))
            {
               // Events are off on this connection: it is served again from the start later.
               client.ready = false;
               break;
            }
            client.inFlight++;
         }
         busy |= client.inFlight > 0 || client.names || client.rebuild || client.heights.any() || client.alphas.any();
         live[conn->getId()] = client;
      }
      sync.clients.swap(live);
      schedulePump(block, sync, busy ? BusyPumpMs : IdlePumpMs);
   }

   void PumpEvent::process(SimObject* object)
   {
      if (TerrainBlock* block = dynamic_cast<TerrainBlock*>(object))
         pump(block);
   }

   //--- the client ---------------------------------------------------------------------------------

   class SettleEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override;
   };

   ClientSettle& settleLater(TerrainBlock* block)
   {
      forgetDeleted(gSettles);
      ClientSettle& settle = gSettles[block->getId()];
      settle.block = block;
      if (!settle.posted)
      {
         settle.posted = true;
         Sim::postEvent(block, new SettleEvent, Sim::getCurrentTime() + ClientSettleMs);
      }
      return settle;
   }

   void SettleEvent::process(SimObject* object)
   {
      TerrainBlock* block = dynamic_cast<TerrainBlock*>(object);
      auto found = block ? gSettles.find(block->getId()) : gSettles.end();
      if (found == gSettles.end())
         return;
      const ClientSettle settle = found->second;
      gSettles.erase(found);
      if (settle.names)
      {
         const char* names[TerrainEditEvent::MaterialCount];
         for (U32 i = 0; i < TerrainEditEvent::MaterialCount; i++)
            names[i] = settle.names8[i];
         block->setMaterialNames(S32(TerrainEditEvent::MaterialCount), names);
         block->rebuildMaterialTextures();
      }
      if (settle.rebuild)
      {
         block->buildGridMap();
         fxShapeReplicator::rebuildAll();
         fxFoliageReplicator::rebuildAll();
      }
      else if (settle.replant)
      {
         fxShapeReplicator::replantAll(settle.area);
         fxFoliageReplicator::replantAll(settle.area);
      }
   }
}

//--- the event ------------------------------------------------------------------------------------

TerrainEditEvent::TerrainEditEvent(TerrainBlock* block, S32 ghost, U32 kind, U32 tile)
   : mBlockId(block->getId()), mGhost(ghost), mKind(kind), mTile(tile % TileCount)
{
   const TerrainFile* file = block->getFile();
   const U32 x0 = (mTile % TilesPerRow) * TileSide, y0 = (mTile / TilesPerRow) * TileSide;
   for (U32 p = 0; p < TilePoints; p++)
   {
      const U32 at = TerrainFile::index(x0 + p % TileSide, y0 + p / TileSide);
      mHeights[p] = block->getHeightMap()[at];
      mMaterials[p] = U8((block->getSquareFlags()[at] & 0x80) | (block->getBaseMaterialMap()[at] & 0x7));
      for (U32 m = 0; m < MaterialCount; m++)
         if (file->alphaMaps[m])
         {
            mAlphaMask |= U8(1 << m);
            mAlphas[m][p] = file->alphaMaps[m][at];
         }
   }
   for (U32 m = 0; m < MaterialCount; m++)
   {
      const char* name = file->materialNames[m];
      Str::copyN(mNames[m], name ? name : "", sizeof(mNames[m]) - 1);
   }
}

void TerrainEditEvent::pack(NetConnection*, BitStream* stream)
{
   stream->writeInt(U32(mGhost), NetConnection::GhostIdBitSize);
   stream->writeInt(mKind, KindBits);
   if (mKind == HeightTile || mKind == AlphaTile)
      stream->writeInt(mTile, TileBits);
   if (mKind == HeightTile)
      for (U32 p = 0; p < TilePoints; p++)
      {
         stream->writeInt(mHeights[p], 16);
         stream->writeInt(mMaterials[p], 8);
      }
   else if (mKind == AlphaTile)
   {
      stream->writeInt(mAlphaMask, MaterialCount);
      for (U32 m = 0; m < MaterialCount; m++)
         if (mAlphaMask & (1 << m))
            for (U32 p = 0; p < TilePoints; p++)
               stream->writeInt(mAlphas[m][p], 8);
   }
   else if (mKind == NameList)
      for (U32 m = 0; m < MaterialCount; m++)
         stream->writeString(mNames[m]);
}

void TerrainEditEvent::unpack(NetConnection*, BitStream* stream)
{
   static_assert(1u << TileBits == TileCount, "every tile index the wire can hold is a tile of the block");
   static_assert(MaterialCount == 8, "every bit of the alpha mask is a material slot");
   const char* refused = nullptr;
   mGhost = S32(stream->readInt(NetConnection::GhostIdBitSize));
   mKind = stream->readInt(KindBits);
   if (mKind == HeightTile || mKind == AlphaTile)
      mTile = stream->readInt(TileBits);
   if (mKind == HeightTile)
      for (U32 p = 0; p < TilePoints; p++)
      {
         mHeights[p] = U16(stream->readInt(16));
         mMaterials[p] = U8(stream->readInt(8));
         if (mMaterials[p] & ~U8(MaterialByteBits))
            refused = "a material byte holds more than a material index and the flag";
      }
   else if (mKind == AlphaTile)
   {
      mAlphaMask = U8(stream->readInt(MaterialCount));
      for (U32 m = 0; m < MaterialCount; m++)
         if (mAlphaMask & (1 << m))
            for (U32 p = 0; p < TilePoints; p++)
               mAlphas[m][p] = U8(stream->readInt(8));
   }
   else if (mKind == NameList)
      for (U32 m = 0; m < MaterialCount && stream->isValid(); m++)
      {
         stream->readString(mNames[m]);
         // The client loads a texture by each name: none is read from outside the game's tree.
         if (stream->isValid() && mNames[m][0] && !ResourceManager::isValidWriteFileName(mNames[m]))
            refused = "a material name outside the game's folder";
      }
   if (!stream->isValid())
      NetConnection::setLastError("TerrainEditEvent: the piece was cut short.");
   else if (refused)
      NetConnection::setLastError("TerrainEditEvent: %s.", refused);
}

void TerrainEditEvent::process(NetConnection* conn)
{
   TerrainBlock* block = dynamic_cast<TerrainBlock*>(conn->resolveGhost(mGhost));
   // The host's own client shares the server's file, which the edit changed already.
   if (!block || !block->isProperlyAdded() || !block->getFile() || block->sharesServerFile())
      return;
   applyTo(block);
}

void TerrainEditEvent::applyTo(TerrainBlock* block) const
{
   TerrainFile* file = block->getFile();
   if (!file)
      return;
   const U32 x0 = (mTile % TilesPerRow) * TileSide, y0 = (mTile / TilesPerRow) * TileSide;
   const Point2I min{ S32(x0), S32(y0) }, max{ S32(x0 + TileSide - 1), S32(y0 + TileSide - 1) };
   if (mKind == HeightTile)
   {
      for (U32 p = 0; p < TilePoints; p++)
      {
         const U32 at = TerrainFile::index(x0 + p % TileSide, y0 + p / TileSide);
         block->getHeightMap()[at] = mHeights[p];
         block->getBaseMaterialMap()[at] = U8(mMaterials[p] & 0x7);
         U16& flags = block->getSquareFlags()[at];
         flags = U16((flags & ~U16(0x80)) | (mMaterials[p] & 0x80));
      }
      block->updateGrid(min, max);
   }
   else if (mKind == AlphaTile)
   {
      for (U32 m = 0; m < MaterialCount; m++)
         if (mAlphaMask & (1 << m))
         {
            U8* alpha = file->ensureAlphaMap(m);
            for (U32 p = 0; p < TilePoints; p++)
               alpha[TerrainFile::index(x0 + p % TileSide, y0 + p / TileSide)] = mAlphas[m][p];
         }
      block->updateGridMaterials(min, max);
   }
   ClientSettle& settle = settleLater(block);
   if (mKind == NameList)
   {
      settle.names = true;
      std::memcpy(settle.names8, mNames, sizeof(mNames));
   }
   else if (mKind == RebuildGrid)
      settle.rebuild = true;
   else if (mKind == HeightTile)
   {
      // The squares beside the tile tilt with it.
      const Point3F origin = block->getTransform().getPosition();
      const F32 s = block->getSquareSize();
      const Box3F area(Point3F(origin.x + s * F32(min.x - 1), origin.y + s * F32(min.y - 1), 0.0f),
                       Point3F(origin.x + s * F32(max.x + 1), origin.y + s * F32(max.y + 1), 0.0f));
      if (settle.replant)
      {
         settle.area.min.setMin(area.min);
         settle.area.max.setMax(area.max);
      }
      else
         settle.area = area;
      settle.replant = true;
   }
}

void TerrainEditEvent::notifyDelivered(NetConnection* conn, bool)
{
   auto found = gBlocks.find(mBlockId);
   if (found == gBlocks.end())
      return;
   auto client = found->second.clients.find(conn->getId());
   if (client != found->second.clients.end() && client->second.inFlight > 0)
      client->second.inFlight--;
   if (TerrainBlock* block = dynamic_cast<TerrainBlock*>(Sim::findObjectById(mBlockId)))
      schedulePump(block, found->second, 0);
}

//--- installing -----------------------------------------------------------------------------------

void TerrainEditSync::install()
{
   TerrainEditHooks hooks;
   hooks.edited = terrainEdited;
   TerrainBlock::setEditHooks(&hooks);
}

void TerrainEditSync::remove()
{
   TerrainBlock::setEditHooks(nullptr);
   gBlocks.clear();
   gSettles.clear();
}
