// The moving part of a building and its datablock.
//
// Datablock (PathedInteriorData::packData), for each of the start, sustain and stop sounds:
//   flag          set: the sound's datablock id - 3 in 10 bits
// then the SimDataBlock fields.
//
// Ghost update (PathedInterior::packUpdate), after GameBase's:
//   flag          initial (0x2): interiorResource (string, 255 max), interiorIndex S32,
//                 baseMatrix (affine transform), baseScale 3 F32, pathIndex S32
//   flag          time (0x40, with a path): currentTime as an integer in the path's time bits
//   flag          target (0x20, with a path): flag (target < 0); set: flag (target = -1);
//                 clear: the target in the path's time bits
//
// Placement: the offset is the base position minus the path's position at time 0, and server
// object and ghost alike stand at the path position of their current time plus that offset. A
// target change sends the current time with it, and ghosts tick towards the target by the same
// 32 ms rule as the server between updates, so both stand in one place.
#include "game/pathedInterior.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "audio/audioDataBlocks.h"
#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/builtins/mathTypes.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "interior/interior.h"
#include "lighting/lightManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "sim/pathManager.h"
#include "sim/simPath.h"

IMPLEMENT_CO_DATABLOCK_V1(PathedInteriorData);
IMPLEMENT_CO_NETOBJECT_V1(PathedInterior);

PathedInterior* PathedInterior::clientList = nullptr;

//--- PathedInteriorData ------------------------------------------------------------------------------

void PathedInteriorData::declareFields()
{
   addField("StartSound", TypeAudioProfilePtr, Offset(sounds[StartSound], PathedInteriorData));
   addField("SustainSound", TypeAudioProfilePtr, Offset(sounds[SustainSound], PathedInteriorData));
   addField("StopSound", TypeAudioProfilePtr, Offset(sounds[StopSound], PathedInteriorData));
   Parent::declareFields();
}

void PathedInteriorData::packData(BitStream* stream)
{
   for (U32 i = 0; i < SoundCount; i++)
   {
      const SimObjectId id = packed ? soundIds[i] : (sounds[i] ? sounds[i]->getId() : 0);
      const bool inRange = id >= DataBlockObjectIdFirst && id <= DataBlockObjectIdLast;
      if (stream->writeFlag(inRange))
         stream->writeInt(S32(id - DataBlockObjectIdFirst), DataBlockObjectIdBitSize);
   }
   SimDataBlock::packData(stream);
}

void PathedInteriorData::unpackData(BitStream* stream)
{
   for (U32 i = 0; i < SoundCount; i++)
   {
      sounds[i] = nullptr;
      soundIds[i] = stream->readFlag() ? stream->readInt(DataBlockObjectIdBitSize) + DataBlockObjectIdFirst : 0;
   }
   Parent::unpackData(stream);
}

bool PathedInteriorData::preload(bool server, char errorBuffer[256])
{
   const bool fromServer = packed;
   if (!Parent::preload(server, errorBuffer))
      return false;
   if (server || !fromServer)
      return true;
   // An id that names no sound leaves that sound out.
   for (U32 i = 0; i < SoundCount; i++)
      sounds[i] = soundIds[i] ? dynamic_cast<AudioProfile*>(Sim::findObjectById(soundIds[i])) : nullptr;
   return true;
}

//--- PathedInterior ----------------------------------------------------------------------------------

PathedInterior::PathedInterior()
{
   mTypeMask = InteriorObjectType;
   mNetFlags |= Ghostable;
   recordName = gStringTable->insert("");
}

PathedInterior::~PathedInterior()
{
   resource = static_cast<ResourceObject*>(nullptr);
}

void PathedInterior::declareFields()
{
   Parent::declareFields();
   addField("interiorResource", TypeFilename, Offset(interiorResource, PathedInterior));
   addField("interiorIndex", TypeS32, Offset(interiorIndex, PathedInterior));
   addField("basePosition", TypeMatrixPosition, Offset(baseMatrix, PathedInterior));
   addField("baseRotation", TypeMatrixRotation, Offset(baseMatrix, PathedInterior));
   addField("baseScale", TypePoint3F, Offset(baseScale, PathedInterior));
}

void PathedInterior::setInteriorResource(const char* file, S32 index)
{
   interiorResource = file ? gStringTable->insert(file) : nullptr;
   interiorIndex = index;
}

void PathedInterior::setBase(const MatrixF& matrix, const Point3F& scale)
{
   baseMatrix = matrix;
   baseScale = scale;
}

PathManager* PathedInterior::pathManager() const
{
   return isGhost() ? gClientPathManager : gServerPathManager;
}

U32 PathedInterior::totalTime() const
{
   const PathManager* manager = pathManager();
   if (!manager || !manager->isValidPath(pathIndex) || manager->getPathNumWaypoints(pathIndex) == 0)
      return 0;
   return manager->getPathTotalTime(pathIndex);
}

bool PathedInterior::onAdd()
{
   // The file first: a part that cannot load is never added anywhere.
   resource = static_cast<ResourceObject*>(nullptr);
   interior = nullptr;
   // The name may come from a server: it stays inside the content tree.
   const char* file = interiorResource ? interiorResource : "";
   if (file[0] && std::strlen(file) <= MaxNameLength && ResourceManager::isValidWriteFileName(file) && gResourceManager)
      resource = gResourceManager->load(file, true);
   InteriorResource* res = resource.getObject();
   if (!res || interiorIndex < 0 || U32(interiorIndex) >= res->getNumSubObjects() ||
       !res->getSubObject(interiorIndex) || !Parent::onAdd())
   {
      resource = static_cast<ResourceObject*>(nullptr);
      return false;
   }
   interior = res->getSubObject(U32(interiorIndex));

   mObjBox = interior->boundingBox;
   updateWorldBox();
   setScale(baseScale);
   setTransform(baseMatrix);

   if (isGhost())
   {
      clientListNext = clientList;
      clientList = this;
      char folder[MaxNameLength + 1];
      const char* slash = std::strrchr(file, '/');
      std::snprintf(folder, sizeof(folder), "%.*s", slash ? int(slash - file) : 0, file);
      if (TextureManager::isCreated() && interior->materialList)
         interior->prepareForRender(folder);
      if (totalTime() > 0)
      {
         Point3F start;
         QuaternionF rotation;
         gClientPathManager->getPathPosition(pathIndex, 0.0, start, rotation);
         pathOffset = baseMatrix.getPosition() - start;
         placeOnPath();
      }
   }
   addToScene();
   return true;
}

void PathedInterior::onRemove()
{
   if (isGhost())
   {
      if (sustainSource)
      {
         alxStop(sustainSource);
         sustainSource = 0;
      }
      for (PathedInterior** link = &clientList; *link; link = &(*link)->clientListNext)
         if (*link == this)
         {
            *link = clientListNext;
            break;
         }
      clientListNext = nullptr;
   }
   removeFromScene();
   Parent::onRemove();
}

bool PathedInterior::onNewDataBlock(GameBaseData* dataBlock)
{
   pathedData = dynamic_cast<PathedInteriorData*>(dataBlock);
   return pathedData && Parent::onNewDataBlock(dataBlock);
}

void PathedInterior::resolvePathIndex()
{
   if (isGhost() || pathIndex != -1)
      return;
   SimGroup* group = getGroup();
   for (U32 i = 0; group && i < group->size(); i++)
      if (Path* path = dynamic_cast<Path*>(group->at(i)))
      {
         pathIndex = path->getPathId();
         break;
      }
   if (!gServerPathManager || !gServerPathManager->isValidPath(pathIndex) ||
       gServerPathManager->getPathNumWaypoints(pathIndex) == 0)
      return;
   Point3F start;
   QuaternionF rotation;
   gServerPathManager->getPathPosition(pathIndex, 0.0, start, rotation);
   pathOffset = baseMatrix.getPosition() - start;
   if (isProperlyAdded())
      placeOnPath();
}

void PathedInterior::placeOnPath()
{
   const PathManager* manager = pathManager();
   if (!manager || !manager->isValidPath(pathIndex) || manager->getPathNumWaypoints(pathIndex) == 0)
      return;
   Point3F position;
   QuaternionF rotation;
   manager->getPathPosition(pathIndex, currentTime, position, rotation);
   MatrixF placed = getTransform();
   placed.setPosition(position + pathOffset);
   setTransform(placed);
   setRenderTransform(placed);
}

void PathedInterior::setPathPosition(S32 time)
{
   resolvePathIndex();
   // A path's total may pass an S32: the clamp compares in 64 bits.
   const S64 total = totalTime();
   time = time < 0 ? 0 : (time > total ? S32(total) : time);
   targetTime = time;
   currentTime = time;
   placeOnPath();
   markDirty(TargetMask | TimeMask);
}

void PathedInterior::setTargetPosition(S32 time)
{
   resolvePathIndex();
   const S64 total = totalTime();
   if (time < BackwardForever)
      time = 0;
   if (time > total)
      time = S32(total);
   if (time == targetTime)
      return;
   targetTime = time;
   // The time goes with the target, so that a ghost starts moving from where the server stands.
   markDirty(TargetMask | TimeMask);
}

void PathedInterior::processTick(const Move* move)
{
   Parent::processTick(move);
   if (F64(targetTime) == currentTime)
      return;
   // A path of no length cannot be walked: the part stays where it is.
   const U32 total = totalTime();
   if (total == 0)
      return;
   S32 step;
   if (targetTime == ForwardForever)
      step = TickMs;
   else if (targetTime == BackwardForever)
      step = -TickMs;
   else
   {
      // The difference may pass an S32 on a long path: clamped before it becomes one.
      const F64 difference = F64(targetTime) - currentTime;
      step = difference > TickMs ? TickMs : (difference < -TickMs ? -TickMs : S32(difference));
      // Less than a millisecond short: the target itself.
      if (step == 0)
      {
         currentTime = targetTime;
         placeOnPath();
         return;
      }
   }
   currentTime += step;
   while (currentTime > F64(total))
      currentTime -= F64(total);
   while (currentTime < 0)
      currentTime += F64(total);
   placeOnPath();
}

U32 PathedInterior::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 left = Parent::packUpdate(conn, mask, stream);
   resolvePathIndex();
   if (stream->writeFlag(mask & InitialMask))
   {
      stream->writeString(interiorResource ? interiorResource : "", MaxNameLength);
      stream->write(interiorIndex);
      stream->writeAffineTransform(baseMatrix.m);
      stream->write(baseScale.x);
      stream->write(baseScale.y);
      stream->write(baseScale.z);
      stream->write(pathIndex);
   }
   const bool hasPath = pathIndex != -1 && gServerPathManager && gServerPathManager->isValidPath(pathIndex);
   const U32 bits = hasPath ? gServerPathManager->getPathTimeBits(pathIndex) : 0;
   if (stream->writeFlag((mask & TimeMask) && hasPath))
      stream->writeInt(U32(currentTime), S32(bits)); // 0 .. the path's total, which may pass an S32
   if (stream->writeFlag((mask & TargetMask) && hasPath))
   {
      if (stream->writeFlag(targetTime < 0))
         stream->writeFlag(targetTime == ForwardForever);
      else
         stream->writeInt(targetTime, S32(bits));
   }
   return left;
}

void PathedInterior::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   auto refuse = [] { NetConnection::setLastError("Invalid packet PathedInterior::unpackUpdate()"); };

   if (stream->readFlag())
   {
      const StringTableEntry file = stream->readSTString(true);
      S32 index = 0, path = -1;
      stream->read(&index);
      MatrixF matrix(true);
      stream->readAffineTransform(matrix.m);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      stream->read(&path);
      if (!stream->isValid())
         return refuse();
      // Indices from the wire are checked before anything is looked up by them.
      if (index < 0 || path < -1)
         return refuse();
      interiorResource = file;
      interiorIndex = index;
      baseMatrix = matrix;
      baseScale = scale;
      pathIndex = path;
   }

   // The time fields are as wide as the path's time on the client: unknown paths cannot be read.
   const bool known = gClientPathManager && gClientPathManager->isValidPath(pathIndex);
   const U32 bits = known ? gClientPathManager->getPathTimeBits(pathIndex) : 0;
   if (stream->readFlag())
   {
      if (!known)
         return refuse();
      const U32 time = U32(stream->readInt(S32(bits)));
      if (!stream->isValid())
         return refuse();
      currentTime = F64(time > totalTime() ? totalTime() : time);
      if (isProperlyAdded())
         placeOnPath();
   }
   if (stream->readFlag())
   {
      if (!known)
         return refuse();
      if (stream->readFlag())
         targetTime = stream->readFlag() ? ForwardForever : BackwardForever;
      else
      {
         const U32 target = U32(stream->readInt(S32(bits)));
         targetTime = S32(target > totalTime() ? totalTime() : target);
      }
      if (!stream->isValid())
         return refuse();
   }
}

bool PathedInterior::fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF&)
{
   if (!interior)
      return false;
   list->setObjectTransform(&mObjToWorld, mObjScale);
   list->setCurrentObject(this);
   return interior->fillPolyList(list, box, mWorldToObj, getInvertibleScale());
}

bool PathedInterior::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (lastRenderState == state && lastRenderKey == stateKey)
      return false;
   lastRenderState = state;
   lastRenderKey = stateKey;
   if (pathIndex == -1 || !mZoneRefHead || !interior)
      return false;
   for (SceneObjectRef* ref = mZoneRefHead; ref; ref = ref->nextInObj)
      if (ref->zone < state->getNumZones() && state->getZoneState(ref->zone).render)
      {
         state->insertObjectImage(this, false, SceneRenderImage::SortNormal);
         break;
      }
   return false;
}

void PathedInterior::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!OpenGL::isLoaded() || !interior || !interior->preparedForRender)
      return;
   const bool smallBefore = TextureManager::useSmallTextures;
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   state->setupObjectProjection(this);
   const GLfloat white[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
   LightManager* lights = LightManager::getClient();
   if (lights)
      lights->vgSetupLights(this);
   dgl::multMatrix(getRenderTransform());
   glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
   glEnable(GL_CULL_FACE);
   // No visible-surface pass ran for this part: fog coordinates left by another interior are not its own.
   Interior::fogActive = false;
   interior->renderWithGLLighting();
   if (gGLState.multitexture)
      glActiveTextureARB(GL_TEXTURE0_ARB);
   if (lights)
      lights->resetGLLights();
   glDisable(GL_CULL_FACE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   TextureManager::useSmallTextures = smallBefore;
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(PathedInterior, setPathPosition, void, 3, 3, "(int ms)Jump to a time on the path.")
{
   object->setPathPosition(std::atoi(argv[2]));
}

ConsoleMethod(PathedInterior, setTargetPosition, void, 3, 3,
              "(int ms)Move towards a time on the path; -1 forward, -2 backward for ever.")
{
   object->setTargetPosition(std::atoi(argv[2]));
}
