// Terrain edits reach the players who joined: what the editors change in a server's terrain is sent
// to each remote client as it changes (and to each client that joins later, whose file lacks it),
// and laid onto that client's copy of the terrain.
#pragma once

#include "math/point.h"
#include "platform/types.h"
#include "sim/netEvent.h"

class TerrainBlock;

/// One piece of an edited terrain, server to client: a tile of 4 x 4 grid points' heights and
/// material bytes, or of their material alphas, the material names, or "build the grid again".
///
///   bits  field
///   12    the terrain's ghost index
///   2     kind: 0 heights, 1 alphas, 2 names, 3 rebuild
///   kind 0: 12 tile index (row * 64 + column); 16 x (16 height, 8 material byte: base material in
///           bits 0-2, the square's flag bit 0x80), points row by row
///   kind 1: 12 tile index; 8 mask of the alpha maps sent; per map in the mask 16 x 8 alphas
///   kind 2: 8 names, each a bit-stream string (an empty one for a free slot)
/// A client refuses a piece cut short, a material byte with other bits set, or a name outside the
/// game's folder: the connection ends with the reason.
class TerrainEditEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   enum Kind
   {
      HeightTile = 0,
      AlphaTile = 1,
      NameList = 2,
      RebuildGrid = 3,
   };
   enum
   {
      KindBits = 2,
      TileSide = 4,
      TilesPerRow = 64,
      TileCount = TilesPerRow * TilesPerRow,
      TileBits = 12,
      TilePoints = TileSide * TileSide,
      MaterialCount = 8,
      /// A material byte: the base material's index (bits 0-2) and the square's flag (0x80).
      MaterialByteBits = 0x87,
   };

   TerrainEditEvent() = default;
   /// The piece `kind` of tile `tile` of a server block as it is now, for the ghost `ghost`.
   TerrainEditEvent(TerrainBlock* block, S32 ghost, U32 kind, U32 tile);
   DECLARE_CONOBJECT(TerrainEditEvent);

   void pack(NetConnection* conn, BitStream* stream) override;
   void unpack(NetConnection* conn, BitStream* stream) override;
   void process(NetConnection* conn) override;
   void notifyDelivered(NetConnection* conn, bool madeIt) override;

   /// Lays the piece onto a client block's file (heights and alphas at once; names and the grid's
   /// rebuild a moment later, once for a run of them).
   void applyTo(TerrainBlock* block) const;
   U32 getKind() const { return mKind; }
   U32 getTile() const { return mTile; }

private:
   SimObjectId mBlockId = 0; ///< server: the block, for the flow of pieces to this client
   S32 mGhost = 0;
   U32 mKind = HeightTile;
   U32 mTile = 0;
   U16 mHeights[TilePoints] = {};
   U8 mMaterials[TilePoints] = {};
   U8 mAlphaMask = 0;
   U8 mAlphas[MaterialCount][TilePoints] = {};
   char mNames[MaterialCount][256] = {};
};

namespace TerrainEditSync
{
   /// Installs the terrain's edit hook (the program does at start-up).
   void install();
   void remove();
}
