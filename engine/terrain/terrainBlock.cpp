// The terrain block: placement, the file and its CRC check, empty squares, height and material
// queries, networking and the script interface.
//
// Ghost update (bit stream):
//   flag full                1 bit
//   full:  fileCRC U32, flag tile, terrainFile, detailTexture, bumpTexture (strings, 255 max),
//          bumpScale F32, bumpOffset F32, zeroBumpScale S32, squareSize S32, runs
//   else:  flag runs         1 bit; set: runs
//   runs:  U32 count (all the block holds that the packet holds; read up to what the packet holds),
//          count x U32 (start | length << 16)
//   then pieces of the runs past those a runs update held, in later updates:
//          flag 1, U32 total runs, U32 piece k, min(320, total - 320 k) x U32, runs from 320 k;
//          flag 0 ends them
//   A piece travels in one of 28 slots (mask bits 4..31) until its connection has it, when the slot
//   takes the next piece; bit 3 is kept while pieces remain.
#include "terrain/terrainBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/materialPropertyMap.h"
#include "dgl/textureManager.h"
#include "platform/platformString.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "sim/netDownload.h"
#include "terrain/blender.h"

namespace
{
   TerrainRenderHooks gRenderHooks;
   /// The most lights chosen for a block.
   constexpr S32 MaxBlockLights = 31;

   void flushRendererCache()
   {
      if (gRenderHooks.flushCache)
         gRenderHooks.flushCache();
   }
}

void TerrainBlock::setRenderHooks(const TerrainRenderHooks* hooks)
{
   gRenderHooks = hooks ? *hooks : TerrainRenderHooks();
}

const TerrainRenderHooks& TerrainBlock::getRenderHooks()
{
   return gRenderHooks;
}

void terrainInvalidateRect(const RectI& rect)
{
   if (gRenderHooks.invalidateRect)
      gRenderHooks.invalidateRect(rect);
}

IMPLEMENT_CO_NETOBJECT_V1(TerrainBlock);

TerrainBlock::TerrainBlock()
{
   mTypeMask |= StaticObjectType | TerrainObjectType | StaticRenderedObjectType | ShadowReceiverObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
   for (S32& index : materialPropertyIndex)
      index = -1;
}

TerrainBlock::~TerrainBlock()
{
   delete greyLightBitmap;
   delete lightMap;
   delete blender;
}

void TerrainBlock::declareFields()
{
   Parent::declareFields();
   removeField("position");
   addGroup("Media");
   addField("detailTexture", TypeFilename, Offset(detailTexture, TerrainBlock));
   addField("terrainFile", TypeFilename, Offset(terrainFile, TerrainBlock));
   addField("bumpTexture", TypeFilename, Offset(bumpTexture, TerrainBlock));
   endGroup("Media");
   addGroup("Misc");
   addField("squareSize", TypeS32, Offset(squareSize, TerrainBlock));
   addField("emptySquares", TypeS32Vector, Offset(emptySquares, TerrainBlock));
   addField("bumpScale", TypeF32, Offset(bumpScale, TerrainBlock));
   addField("bumpOffset", TypeF32, Offset(bumpOffset, TerrainBlock));
   addField("zeroBumpScale", TypeS32, Offset(zeroBumpScale, TerrainBlock));
   addField("tile", TypeBool, Offset(tile, TerrainBlock));
   endGroup("Misc");
}

void TerrainBlock::setFileName(const char* name)
{
   terrainFile = name ? gStringTable->insert(name, true) : nullptr;
}

//------------------------------------------------------------------------------
// Adding and removing

bool TerrainBlock::onAdd()
{
   if (!Parent::onAdd())
      return false;
   setPosition(Point3F(-128.0f * F32(squareSize), -128.0f * F32(squareSize), 0.0f));

   ResourceObject* entry = gResourceManager && terrainFile ? gResourceManager->load(terrainFile, true) : nullptr;
   if (!entry || !dynamic_cast<TerrainFile*>(entry->mInstance))
   {
      if (entry)
         gResourceManager->unlock(entry);
      if (isGhost())
         NetConnection::setLastError("You are missing a file needed to play this mission: %s",
                                     terrainFile ? terrainFile : "");
      return false;
   }
   terrainResource = entry;
   TerrainFile* file = terrainResource.getObject();
   heightMap = file->heightMap;
   baseMaterialMap = file->baseMaterialMap;
   squareFlags = file->squareFlags;
   materialNames = file->materialNames;
   std::copy(materialNames, materialNames + TerrainFile::MaxMaterials, reportedNames);
   chunkRecords = file->chunkRecords;
   for (U32 i = 0; i < TerrainFile::GridLevels; i++)
      gridLevels[i] = file->gridLevels[i];

   MaterialPropertyMap* properties = dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
   {
      materialPropertyIndex[i] = -1;
      if (!materialNames[i] || !properties)
         continue;
      const char* name = materialNames[i];
      if (std::strncmp(name, "terrain.", 8) == 0)
         name += 8;
      if (const char* slash = Str::findLastChar(name, '/'))
         name = slash + 1;
      materialPropertyIndex[i] = properties->findEntryIndex(name);
   }

   // Global: the heightfield repeats without end. The block enters its container below, after
   // the box is set.
   mGlobalBounds = true;
   mObjBox = Box3F(-1e10f, -1e10f, -1e10f, 1e10f, 1e10f, 1e10f);
   updateWorldBox();
   setRenderTransform(mObjToWorld);

   if (!isGhost())
   {
      fileCRC = entry->crc;
      NetDownload::setAnnouncedCrc(terrainFile, fileCRC);
   }
   else
   {
      if (fileCRC != entry->crc)
      {
         // A copy another server sent earlier is fetched again (the old one let go, so that the
         // retry reads the new); a terrain that came with the game is never replaced.
         terrainResource = Resource<TerrainFile>();
         gResourceManager->fetchAgain(terrainFile);
         NetConnection::setLastError("Your terrain file doesn't match the version that is running on the server.");
         return false;
      }
      const U32 mark = NetConnection::missingFilesMark();
      loadTextures();
      const bool lacksDetail = detailTexture && detailTexture[0] && !detailTextureHandle;
      const bool lacksBump = bumpTexture && bumpTexture[0] && !bumpTextureHandle;
      // An add tried again after the files it lacked were downloaded keeps the one map.
      delete lightMap;
      lightMap = new GBitmap(LightMapSize, LightMapSize, false, RGB5551);
      std::memset(lightMap->getWritableBits(), 0xFF, LightMapSize * LightMapSize * 2);
      if (!rebuildMaterialTextures())
         return false;
      // A detail or bump texture missing while the client may still ask for it fails the add too,
      // so that it is downloaded (with any material texture missing) rather than the ground drawn
      // without it.
      if ((lacksDetail || lacksBump) && NetConnection::lacksFilesSince(mark))
         return false;
      if (TextureManager::isCreated())
      {
         textureCallbackKey = TextureManager::registerEventCallback(textureEvent, this);
         dynLightTexture = TextureHandle("common/lighting/lightFalloffMono", NoMipTexture, true);
      }
   }
   addToScene();
   // A ghost beside its server shares the server's file, whose empty bits are whole; the runs it was
   // sent may not all have come yet, and applying them would drop the server's other holes.
   if (sharesServerFile())
      return true;
   return unpackEmpties();
}

bool TerrainBlock::sharesServerFile() const
{
   const TerrainBlock* server = isGhost() ? dynamic_cast<const TerrainBlock*>(getServerObject()) : nullptr;
   return server && server->getFile() == getFile();
}

void TerrainBlock::onRemove()
{
   delete blender;
   blender = nullptr;
   releaseConvexes();
   removeFromScene();
   flushRendererCache();
   if (textureCallbackKey >= 0 && TextureManager::isCreated())
      TextureManager::unregisterEventCallback(textureCallbackKey);
   textureCallbackKey = -1;
   Parent::onRemove();
}

void TerrainBlock::setRendererWork(GBitmap* grey, const TextureHandle& lightMapTex)
{
   delete greyLightBitmap;
   greyLightBitmap = grey;
   lightMapTexture = lightMapTex;
}

void TerrainBlock::deleteRendererWork()
{
   setRendererWork(nullptr, TextureHandle());
}

//------------------------------------------------------------------------------
// Rendering

bool TerrainBlock::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   // An interior holding the camera may keep the terrain drawn whatever the zones say.
   if (!state->mTerrainOverride && !state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, false, SceneRenderImage::SortTerrain);
   return false;
}

void TerrainBlock::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!gRenderHooks.renderBlock)
      return;
   MatrixF projection;
   dgl::getProjection(projection);
   const RectI viewport = dgl::getViewport();
   if (state->mTerrainOverride)
      state->setupBaseProjection();
   else
      state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   dgl::multMatrix(getRenderTransform());
   const Point3F& scale = getScale();
   glScalef(scale.x, scale.y, scale.z);
   // The lights of the visible range are chosen for the block, as every lit object's are; the
   // renderer's dynamic light table reads the frame's registered lights.
   const LightManagerHooks& lights = getLightManagerHooks();
   if (lights.setupLightsInRadius)
      lights.setupLightsInRadius(this, state->getCameraPosition(), state->getVisibleDistance(), MaxBlockLights);
   gRenderHooks.renderBlock(this, state);
   if (lights.resetGLLights)
      lights.resetGLLights();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   dgl::loadMatrix(projection);
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
   dgl::setDefaultGLState();
}

void TerrainBlock::textureEvent(U32 event, void* userData)
{
   if (event == 0)
      static_cast<TerrainBlock*>(userData)->flushTextureCache();
}

void TerrainBlock::flushTextureCache()
{
   flushRendererCache();
}

void TerrainBlock::loadTextures()
{
   if (!TextureManager::isCreated())
      return;
   if (detailTexture && detailTexture[0])
      detailTextureHandle = TextureHandle(detailTexture, UnreducedMipTexture);
   if (bumpTexture && bumpTexture[0])
   {
      bumpTextureHandle = TextureHandle(bumpTexture, HalfIntensityTexture);
      if (bumpTextureHandle.getGLName())
         invertedBumpTextureHandle = TextureHandle(bumpTexture, InvertedHalfIntensityTexture);
      else
         Con::errorf("Error: missing bump map texture\n%s", bumpTexture);
   }
}

void TerrainBlock::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (!isGhost())
      markDirty(FullUpdateMask);
}

void TerrainBlock::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   setRenderTransform(mat);
}

//------------------------------------------------------------------------------
// Networking

namespace
{
   /// Bits an update leaves after its runs: the pieces' closing flag, and the flags that close the
   /// packet's message and ghost sections after it.
   constexpr S32 RunsTrailerBits = 3;
}

U32 TerrainBlock::writeRuns(BitStream* stream) const
{
   // All of them, unless the packet cannot hold them: the rest follow in pieces.
   U32 count = U32(emptySquares.size());
   while (count != 0 && !stream->fitsBits(S32(32 * (count + 1) + RunsTrailerBits)))
      count--;
   stream->write(count);
   for (U32 i = 0; i < count; i++)
      stream->write(U32(emptySquares[i]));
   return count;
}

bool TerrainBlock::readRuns(BitStream* stream)
{
   U32 count = 0;
   stream->read(&count);
   // The packet must hold them all.
   if (S64(count) * 4 > S64(stream->getReadByteSize()) + 1)
   {
      NetConnection::setLastError("TerrainBlock: %u empty-square runs do not fit the update.", count);
      stream->setError();
      return false;
   }
   emptySquares.setSize(count);
   runsArrived = count;
   for (U32 i = 0; i < count; i++)
   {
      U32 run = 0;
      stream->read(&run);
      emptySquares[i] = S32(run);
   }
   return stream->isValid();
}

TerrainBlock::RunProgress& TerrainBlock::runProgressOf(NetConnection* conn)
{
   auto found = runProgress.find(conn->getId());
   if (found != runProgress.end())
      return found->second;
   // The records of connections gone go as a new one comes.
   for (auto it = runProgress.begin(); it != runProgress.end();)
      it = Sim::findObjectById(it->first) ? std::next(it) : runProgress.erase(it);
   RunProgress& progress = runProgress[conn->getId()];
   progress.next = U32(-1);
   std::fill(std::begin(progress.slots), std::end(progress.slots), U32(-1));
   return progress;
}

bool TerrainBlock::writeRunPiece(BitStream* stream, U32 piece) const
{
   const U32 total = U32(emptySquares.size());
   const U32 first = piece * RunsPerPiece;
   const U32 length = std::min(RunsPerPiece, total - first);
   if (!stream->fitsBits(S32(1 + 32 + 32 + 32 * length + RunsTrailerBits)))
      return false;
   stream->writeFlag(true);
   stream->write(total);
   stream->write(piece);
   for (U32 i = first; i < first + length; i++)
      stream->write(U32(emptySquares[i]));
   return true;
}

U32 TerrainBlock::writeRunPieces(NetConnection* conn, U32 mask, BitStream* stream, bool restart, U32 sent)
{
   const U32 pieces = U32((U64(emptySquares.size()) + RunsPerPiece - 1) / RunsPerPiece);
   if (!conn || !conn->doesGhostTo())
   {
      // Nothing tells what the receiver holds (a demo): the pieces after the runs, as many as fit.
      for (U32 k = sent / RunsPerPiece; restart && sent < emptySquares.size() && k < pieces; k++)
         if (!writeRunPiece(stream, k))
            break;
      stream->writeFlag(false);
      return 0;
   }
   RunProgress& progress = runProgressOf(conn);
   if (restart)
   {
      // The pieces go in ghost updates, whose loss comes back in their bits (the first update of a
      // client may come in a message whose unsent bits are not kept).
      progress.next = sent < emptySquares.size() ? sent / RunsPerPiece : pieces;
      std::fill(std::begin(progress.slots), std::end(progress.slots), U32(-1));
      stream->writeFlag(false);
      if (progress.next >= pieces)
         return 0;
      markDirty(MoreRunsMask);
      return MoreRunsMask;
   }
   // A slot's piece has come once it waits for no update and no update carrying it is in flight.
   const U32 busy = mask | conn->getGhostBitsInFlight(this);
   U32 unsent = 0;
   bool waiting = false;
   for (U32 s = 0; s < RunSlots; s++)
   {
      const U32 bit = 1u << (s + 4);
      U32& piece = progress.slots[s];
      if (piece != U32(-1) && (!(busy & bit) || piece >= pieces))
         piece = U32(-1);
      if (piece == U32(-1) && progress.next < pieces)
      {
         // Sent in the next update, whose bits the connection keeps until it hears of that packet.
         piece = progress.next++;
         unsent |= bit;
      }
      else if (piece != U32(-1) && (mask & bit) && !writeRunPiece(stream, piece))
         unsent |= bit;
      waiting |= piece != U32(-1);
   }
   stream->writeFlag(false);
   if (waiting || progress.next < pieces)
      unsent |= MoreRunsMask;
   return unsent;
}

bool TerrainBlock::readRunPieces(BitStream* stream)
{
   bool read = false;
   while (stream->readFlag())
   {
      U32 total = 0, k = 0;
      stream->read(&total);
      stream->read(&k);
      const U64 first = U64(k) * RunsPerPiece;
      const U32 length = first < total ? U32(std::min<U64>(RunsPerPiece, total - first)) : 0;
      // Its server sends no piece more than its slots past the runs come: the runs held grow only
      // with those that arrive, whatever total is told.
      if (!stream->isValid() || length == 0 || S64(length) * 4 > S64(stream->getReadByteSize()) + 1 ||
          first > runsArrived + U64(RunSlots) * RunsPerPiece)
      {
         NetConnection::setLastError("TerrainBlock: a piece of empty-square runs does not fit the update.");
         stream->setError();
         return false;
      }
      // Runs not yet come are (0, 0): they empty no square.
      runsArrived += length;
      const U32 had = std::min(U32(emptySquares.size()), total);
      const U32 size = std::max(had, U32(first) + length);
      emptySquares.setSize(size);
      for (U32 i = had; i < size; i++)
         emptySquares[i] = 0;
      for (U32 i = U32(first); i < U32(first) + length; i++)
      {
         U32 run = 0;
         stream->read(&run);
         emptySquares[i] = S32(run);
      }
      read = true;
   }
   return read && stream->isValid();
}

U32 TerrainBlock::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   bool restart = false;
   U32 sent = 0;
   if (stream->writeFlag(mask & FullUpdateMask))
   {
      stream->write(fileCRC);
      stream->writeFlag(tile);
      stream->writeString(terrainFile ? terrainFile : "");
      stream->writeString(detailTexture ? detailTexture : "");
      stream->writeString(bumpTexture ? bumpTexture : "");
      if (bumpScale <= 0.0f)
      {
         Con::errorf("Bump scale cannot be less than or equal to 0.  Setting to 0.0001.");
         bumpScale = 0.0001f;
      }
      stream->write(bumpScale);
      stream->write(bumpOffset);
      stream->write(zeroBumpScale);
      stream->write(squareSize);
      sent = writeRuns(stream);
      restart = true;
   }
   else if (stream->writeFlag(mask & EmptySquaresMask))
   {
      sent = writeRuns(stream);
      restart = true;
   }
   return writeRunPieces(conn, mask, stream, restart, sent);
}

F32 TerrainBlock::computeGhostPriority(CameraScopeQuery* query, U32 updateMask, U32 updateSkips)
{
   // A piece waiting goes first in the packet: behind the other ghosts no packet has room left for
   // it, and its record, written every packet while pieces remain, never grows urgent by waiting.
   if (updateMask & RunSlotsMask)
      return 1000.0f;
   return Parent::computeGhostPriority(query, updateMask, updateSkips);
}

void TerrainBlock::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   if (stream->readFlag())
   {
      stream->read(&fileCRC);
      tile = stream->readFlag();
      terrainFile = stream->readSTString(true);
      detailTexture = stream->readSTString(true);
      bumpTexture = stream->readSTString(true);
      F32 scale = 1.0f, offset = 0.0f;
      stream->read(&scale);
      stream->read(&offset);
      stream->read(&zeroBumpScale);
      stream->read(&squareSize);
      // An update cut short keeps the old scale.
      if (stream->isValid())
      {
         bumpScale = scale;
         bumpOffset = offset;
      }
      if (!readRuns(stream))
         return;
      if (!detailTexture[0] && !bumpTexture[0])
      {
         detailTextureHandle = TextureHandle();
         bumpTextureHandle = TextureHandle();
         invertedBumpTextureHandle = TextureHandle();
      }
      // A ghost's first update comes before its add, which loads the textures.
      else if (isProperlyAdded() && TextureManager::isCreated())
      {
         // Loaded again from the received names, quietly: the missing-bump error is the add's.
         detailTextureHandle = TextureHandle(detailTexture, UnreducedMipTexture);
         bumpTextureHandle = TextureHandle(bumpTexture, HalfIntensityTexture);
         invertedBumpTextureHandle = TextureHandle(bumpTexture, InvertedHalfIntensityTexture);
      }
   }
   else if (stream->readFlag())
   {
      if (!readRuns(stream))
         return;
      if (heightMap && !sharesServerFile())
         unpackEmpties();
   }
   if (readRunPieces(stream) && heightMap && !sharesServerFile())
      unpackEmpties();
}

//------------------------------------------------------------------------------
// Empty squares

bool TerrainBlock::unpackEmpties()
{
   for (U32 i = 0; i < TerrainFile::SquareCount; i++)
      squareFlags[i] &= U16(~TerrainFile::EmptySquare);
   for (S32 entry : emptySquares)
   {
      const U32 start = U32(entry) & 0xFFFF, length = U32(entry) >> 16;
      // A ghost takes the runs its server holds: squares past the last are only not written.
      if (start + length > TerrainFile::SquareCount && !isGhost())
      {
         for (U32 i = start; i < TerrainFile::SquareCount; i++)
            squareFlags[i] |= TerrainFile::EmptySquare;
         Con::errorf("TerrainBlock::unpackEmpties: invalid entry.");
         return false;
      }
      for (U32 i = start; i < std::min(start + length, TerrainFile::SquareCount); i++)
         squareFlags[i] |= TerrainFile::EmptySquare;
   }
   rebuildEmptyFlags();
   return true;
}

void TerrainBlock::packEmptySquares()
{
   emptySquares.clear();
   U32 runStart = 0;
   bool open = false;
   for (U32 i = 0; i <= TerrainFile::SquareCount; i++)
   {
      const bool empty = i < TerrainFile::SquareCount && (squareFlags[i] & TerrainFile::EmptySquare);
      if (empty && !open)
      {
         runStart = i;
         open = true;
      }
      else if (!empty && open)
      {
         const U32 length = i - runStart;
         // A length of 65536 does not fit 16 bits: the full block is two runs.
         if (length > 0xFFFF)
         {
            emptySquares.push_back(S32(runStart | (0x8000u << 16)));
            emptySquares.push_back(S32((runStart + 0x8000) | ((length - 0x8000) << 16)));
         }
         else
            emptySquares.push_back(S32(runStart | (length << 16)));
         open = false;
         if (emptySquares.size() >= MaxRuns)
         {
            Con::warnf("TerrainBlock::packEmptySquares: More than %d run pairs encountered.  Extras will not persist.",
                       S32(MaxRuns));
            break;
         }
      }
   }
   markDirty(EmptySquaresMask);
}

void TerrainBlock::rebuildEmptyFlags()
{
   TerrainFile* file = getFile();
   for (U32 cy = 0; cy < 64; cy++)
      for (U32 cx = 0; cx < 64; cx++)
         file->updateChunk(cx, cy);
   for (U32 y = 0; y < TerrainFile::BlockSize; y++)
      for (U32 x = 0; x < TerrainFile::BlockSize; x++)
      {
         GridSquare* square = findSquare(0, x, y);
         if (file->isEmpty(x, y))
            square->flags |= GridSquare::AllEmpty;
         else
            square->flags &= U16(~GridSquare::AllEmpty);
      }
   for (U32 level = 1; level < TerrainFile::GridLevels; level++)
   {
      const U32 s = 1 << level, half = s >> 1;
      for (U32 y = 0; y < TerrainFile::BlockSize; y += s)
         for (U32 x = 0; x < TerrainFile::BlockSize; x += s)
         {
            bool all = true;
            for (U32 k = 0; k < 4 && all; k++)
               all =
                  (findSquare(level - 1, x + (k & 1) * half, y + (k >> 1) * half)->flags & GridSquare::AllEmpty) != 0;
            GridSquare* square = findSquare(level, x, y);
            if (all)
               square->flags |= GridSquare::AllEmpty;
            else
               square->flags &= U16(~GridSquare::AllEmpty);
         }
   }
   // Holes may have opened under what rested on the ground.
   releaseConvexes();
   wakeRestingOver(Point2I(0, 0), Point2I(S32(TerrainFile::BlockSize), S32(TerrainFile::BlockSize)));
}

//------------------------------------------------------------------------------
// Queries

bool TerrainBlock::getNormalAndHeight(const Point2F& pos, Point3F* normal, F32* height, bool normalize) const
{
   const F32 sx = pos.x / F32(squareSize), sy = pos.y / F32(squareSize);
   if (!std::isfinite(sx) || !std::isfinite(sy))
      return false;
   const F32 flx = std::floor(sx), fly = std::floor(sy);
   const F32 fx = sx - flx, fy = sy - fly;
   // Wrapped before the conversion, so that far points cannot overflow it.
   const U32 x = U32(S32(std::fmod(flx, 256.0f))) & TerrainFile::BlockMask;
   const U32 y = U32(S32(std::fmod(fly, 256.0f))) & TerrainFile::BlockMask;
   const GridSquare* square = findSquare(0, x, y);
   if (square->flags & GridSquare::AllEmpty)
      return false;
   const TerrainFile* file = getFile();
   const F32 scale = 1.0f / 32.0f;
   const F32 h00 = file->height(x, y) * scale, h10 = file->height(x + 1, y) * scale;
   const F32 h01 = file->height(x, y + 1) * scale, h11 = file->height(x + 1, y + 1) * scale;
   const F32 s = F32(squareSize);
   F32 h;
   Point3F n;
   if (square->flags & GridSquare::DiagonalSplit)
   {
      if (fx > fy)
      {
         h = h00 + fx * (h10 - h00) + fy * (h11 - h10);
         n.set(h00 - h10, h10 - h11, s);
      }
      else
      {
         h = h00 + fy * (h01 - h00) + fx * (h11 - h01);
         n.set(h01 - h11, h00 - h01, s);
      }
   }
   else if (1.0f - fx > fy)
   {
      h = h10 + (1.0f - fx) * (h00 - h10) + fy * (h01 - h00);
      n.set(h00 - h10, h00 - h01, s);
   }
   else
   {
      h = h10 + (1.0f - fx) * (h01 - h11) + fy * (h11 - h10);
      n.set(h01 - h11, h10 - h11, s);
   }
   if (normalize)
      n.normalize();
   if (normal)
      *normal = n;
   if (height)
      *height = h;
   return true;
}

bool TerrainBlock::getHeight(const Point2F& pos, F32* height) const
{
   return getNormalAndHeight(pos, nullptr, height, false);
}

bool TerrainBlock::getNormal(const Point2F& pos, Point3F* normal, bool normalize) const
{
   return getNormalAndHeight(pos, normal, nullptr, normalize);
}

S32 TerrainBlock::getMaterialProperty(const Point3F& worldPos) const
{
   const Point3F origin = getPosition();
   const F32 s = F32(squareSize);
   const F32 gx = std::trunc((worldPos.x - origin.x + s / 2) / s), gy = std::trunc((worldPos.y - origin.y + s / 2) / s);
   // Squares of size 0 place no point on the grid (the index would be no number).
   if (!std::isfinite(gx) || !std::isfinite(gy))
      return -1;
   // Wrapped before the conversion, so that far points cannot overflow it.
   const U32 x = U32(S32(std::fmod(gx, 256.0f))) & TerrainFile::BlockMask;
   const U32 y = U32(S32(std::fmod(gy, 256.0f))) & TerrainFile::BlockMask;
   if (!Sim::findObject("MaterialPropertyMap"))
      return -1;
   U8 alphas[TerrainFile::MaxMaterials];
   getMaterialAlphas(Point2I(S32(x), S32(y)), alphas);
   U32 best = 0;
   for (U32 i = 1; i < TerrainFile::MaxMaterials; i++)
      if (alphas[i] > alphas[best])
         best = i;
   return materialPropertyIndex[best];
}

//------------------------------------------------------------------------------
// Script interface

ConsoleMethod(TerrainBlock, save, bool, 3, 3,
              "(string fileName) - saves the terrain block's terrain file to the specified file name.")
{
   char fileName[1024];
   TerrainFile::withExtension(argv[2], fileName, sizeof(fileName));
   TerrainFile* file = object->getFile();
   if (!file || !file->save(fileName))
      return false;
   // The running terrain's own file saved again: visitors from now on are sent these bytes, so they
   // are told their CRC (with the CRC of the file loaded at the start, every one was refused).
   const char* running = object->getTerrainFileName();
   Stream* saved = nullptr;
   if (!object->isGhost() && running && Str::compareNoCase(running, fileName) == 0 &&
       (saved = gResourceManager->openStream(fileName)) != nullptr)
   {
      object->setFileCRC(calculateCRCStream(saved, 0xFFFFFFFF));
      NetDownload::setAnnouncedCrc(running, object->getFileCRC());
      gResourceManager->closeStream(saved);
   }
   return true;
}

ConsoleMethod(TerrainBlock, getSquareSize, F32, 2, 2, "Return the square size of the terrain.")
{
   return object->getSquareSize();
}

ConsoleMethod(TerrainBlock, setTextureScript, void, 3, 3,
              "(string script) - sets the texture script associated with this terrain file.")
{
   if (TerrainFile* file = object->getFile())
      file->setTextureScript(argv[2]);
}

ConsoleMethod(TerrainBlock, setHeightfieldScript, void, 3, 3,
              "(string script) - sets the heightfield script associated with this terrain file.")
{
   if (TerrainFile* file = object->getFile())
      file->setHeightfieldScript(argv[2]);
}

ConsoleMethod(TerrainBlock, getTextureScript, const char*, 2, 2,
              "() - gets the texture script associated with the terrain file.")
{
   TerrainFile* file = object->getFile();
   return file ? file->getTextureScript() : "";
}

ConsoleMethod(TerrainBlock, getHeightfieldScript, const char*, 2, 2,
              "() - gets the heightfield script associated with the terrain file.")
{
   TerrainFile* file = object->getFile();
   return file ? file->getHeightfieldScript() : "";
}

ConsoleFunction(getTerrainHeight, F32, 2, 2, "(Point2I pos) - gets the terrain height at the specified position.")
{
   F32 x = 0.0f, y = 0.0f;
   // Str::scan reads plain numbers as sscanf does without its general machinery (the lake's
   // shore takes thousands of heights when a mission loads).
   if (Str::scan(argv[1], "%g %g", &x, &y) != 2)
      return 0.0f;
   TerrainBlock* block = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   if (!block || block->isGhost() || !block->getFile())
      return 0.0f;
   const Point3F origin = block->getPosition();
   F32 height = 0.0f;
   if (!block->getHeight(Point2F(x - origin.x, y - origin.y), &height))
      return 0.0f;
   return height;
}
