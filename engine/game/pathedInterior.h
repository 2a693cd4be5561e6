// PathedInterior: a moving part of a building (door, lift, platform), one sub-object interior of a
// ".dif" file that rides a mission path, ticked by the server and placed alike on every client.
#pragma once

#include "core/resManager.h"
#include "game/gameBase.h"
#include "interior/interiorRes.h"

class AudioProfile;
class Interior;
class PathManager;

/// The moving part's datablock: three sounds (on a client, ids until preload).
class PathedInteriorData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Sounds
   {
      StartSound,
      SustainSound,
      StopSound,
      SoundCount
   };

   DECLARE_CONOBJECT(PathedInteriorData);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   AudioProfile* sounds[SoundCount] = {};
   SimObjectId soundIds[SoundCount] = {}; ///< as received, 0 for none
};

class PathedInterior : public GameBase
{
   typedef GameBase Parent;

public:
   enum UpdateMasks : U32
   {
      InitialMask = 0x2,
      TargetMask = 0x20,
      TimeMask = 0x40,
   };
   /// Target times that never stop.
   static constexpr S32 ForwardForever = -1;
   static constexpr S32 BackwardForever = -2;
   /// Milliseconds a tick moves the path time at most.
   static constexpr S32 TickMs = 32;
   /// The longest file name sent to clients.
   static constexpr U32 MaxNameLength = 255;

   PathedInterior();
   ~PathedInterior() override;
   DECLARE_CONOBJECT(PathedInterior);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   /// On a server object without a path: the first Path of its group, and the offset from the
   /// path's start to the base position.
   void resolvePathIndex();
   void setPathPosition(S32 time);
   void setTargetPosition(S32 time);

   /// The newest ghost first.
   static PathedInterior* getClientPathedInteriors() { return clientList; }
   PathedInterior* getNext() const { return clientListNext; }

   S32 getPathIndex() const { return pathIndex; }
   F64 getCurrentTime() const { return currentTime; }
   S32 getTargetTime() const { return targetTime; }
   const Point3F& getPathOffset() const { return pathOffset; }
   Interior* getInterior() const { return interior; }
   StringTableEntry getInteriorResource() const { return interiorResource; }
   S32 getInteriorIndex() const { return interiorIndex; }
   void setInteriorResource(const char* file, S32 index);
   void setBase(const MatrixF& matrix, const Point3F& scale);

   StringTableEntry recordName;
   U32 recordWord = 0;
   Vector<StringTableEntry> recordTriggers;
   Point3F pathOffset = Point3F(0.0f, 0.0f, 0.0f);

private:
   /// The path manager of this object's side, or null.
   PathManager* pathManager() const;
   /// The path's total time, 0 without a usable path.
   U32 totalTime() const;
   /// Moves the object to the path position of currentTime plus the offset.
   void placeOnPath();

   PathedInteriorData* pathedData = nullptr;
   [[maybe_unused]] U32 moveFlag = 0;
   U32 sustainSource = 0;
   StringTableEntry interiorResource = nullptr;
   S32 interiorIndex = 0;
   Resource<InteriorResource> resource;
   Interior* interior = nullptr;
   MatrixF baseMatrix = MatrixF(true);
   Point3F baseScale = Point3F(1.0f, 1.0f, 1.0f);
   S32 pathIndex = -1;
   F64 currentTime = 0;
   S32 targetTime = 0;
   PathedInterior* clientListNext = nullptr;
   SceneState* lastRenderState = nullptr;
   U32 lastRenderKey = 0;

   static PathedInterior* clientList;
};
