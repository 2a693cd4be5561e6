// A lightning storm over a box of sky: the server picks strike points and may hit an exposed
// player, vehicle or damageable item; clients draw jagged branching bolts with their thunder.
#pragma once

#include <memory>
#include <vector>

#include "dgl/textureHandle.h"
#include "fx/contentBudget.h"
#include "game/gameBase.h"
#include "math/color.h"
#include "sim/netEvent.h"

class AudioProfile;
class Lightning;

class LightningData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      MaxThunders = 8,
      MaxTextures = 8,
   };

   LightningData();
   DECLARE_CONOBJECT(LightningData);
   static void declareFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   AudioProfile* strikeSound = nullptr;
   AudioProfile* thunderSounds[MaxThunders] = {};
   StringTableEntry strikeTextures[MaxTextures];
   S32 strikeSoundId = -1;                ///< as received; -1 for none
   S32 thunderSoundIds[MaxThunders] = {}; ///< as received; -1 for none
   TextureHandle textures[MaxTextures];   ///< client; only the first is drawn
   U32 numThunders = 0;                   ///< thunder sounds gathered at the front
};

/// A point of a bolt's path and its direction to the path's end.
struct BoltPoint
{
   Point3F position = Point3F(0, 0, 0);
   Point3F direction = Point3F(0, 0, 0);
};

/// A jagged line of up to MaxPoints points between two ends.
struct BoltPath
{
   enum
   {
      MaxPoints = 10,
   };
   BoltPoint points[MaxPoints];
   Point3F start = Point3F(0, 0, 0);
   Point3F end = Point3F(0, 0, 0);
   U32 count = 0;
   F32 maxAngle = 0.0f; ///< degrees

   /// Scatters the points between start and end, each turned at most maxAngle from the last.
   void scatter();
};

/// A bolt: a coarse main path, fine paths between its points scattered anew every frame while it
/// flickers, and branches that fade with it.
struct StrikeBolt
{
   BoltPath mainPath;
   std::vector<BoltPath> finePaths;
   std::vector<std::unique_ptr<StrikeBolt>> branches;
   F32 lifetime = 1.0f;
   F32 elapsed = 0.0f;
   F32 fadeTime = 0.0f;
   bool fading = false;
   F32 fadeFraction = 0.0f;
   bool visible = false;
   F32 startDelay = 0.0f;
   F32 width = 0.1f;
   Point3F start = Point3F(0, 0, 0);
   Point3F end = Point3F(0, 0, 0);
   U32 numMajorNodes = 10;
   F32 maxMajorAngle = 30.0f;
   U32 numMinorNodes = 4;
   F32 maxMinorAngle = 15.0f;

   void build();
   void buildFinePaths();
   void seedBranches();
   void addBranch(const Point3F& from, const Point3F& to, U32 depth, F32 branchWidth);
   void age(F32 dt);
   /// This bolt and its branches, every branch counted.
   U32 countBolts() const;
   void draw(const Point3F& camera, const class SceneState* fogState);
};

struct LightningStrike
{
   F32 x = 0.0f, y = 0.0f; ///< world
   Point3F point = Point3F(0, 0, 0);
   F32 deathAge = 1.6f;
   F32 currentAge = 0.0f;
   StrikeBolt bolts[3];
   /// Its three bolts' share of the client's total of lightning bolts.
   ContentBudget::Held budget;
};

/// The server tells each client of a strike: its point as fractions of the area and its target.
class LightningStrikeEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   LightningStrikeEvent() = default;
   DECLARE_CONOBJECT(LightningStrikeEvent);

   void pack(NetConnection* conn, BitStream* stream) override;
   void unpack(NetConnection* conn, BitStream* stream) override;
   void process(NetConnection* conn) override;

   SimObjectPtr<Lightning> lightning;
   F32 x = 0.0f, y = 0.0f;
   SimObjectPtr<SceneObject> target;
};

class Lightning : public GameBase
{
   typedef GameBase Parent;

public:
   Lightning();
   ~Lightning() override;
   DECLARE_CONOBJECT(Lightning);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 seconds) override;

   //--- server -------------------------------------------------------------------------------------
   void strikeRandomPoint();
   /// Flashes at a random point that strike nothing.
   void warningFlashes();
   /// Strikes the server sent so far (random points, objects and warning flashes).
   U32 getStrikeCount() const { return mStrikeCount; }

   //--- client -------------------------------------------------------------------------------------
   void onStrikeEvent(const LightningStrikeEvent* event);
   const std::vector<std::unique_ptr<LightningStrike>>& getStrikes() const { return mStrikes; }
   const std::vector<F32>& getPendingThunder() const { return mThunder; }
   /// Thunder sounds started so far (whether or not audio plays them).
   U32 getThunderCount() const { return mThunderCount; }

   // Script fields.
   S32 strikesPerMinute = 12;
   F32 strikeWidth = 2.5f;
   F32 strikeRadius = 20.0f;
   ColorF color = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   ColorF fadeColor = ColorF(0.1f, 0.1f, 1.0f, 1.0f);
   F32 chanceToHitTarget = 0.5f;
   F32 boltStartRadius = 20.0f;
   bool useFog = true;

private:
   /// Sends the strike at fractions (a along x, b along y) with its target to every client.
   void sendStrike(F32 fractionX, F32 fractionY, SceneObject* target);
   void damage(SceneObject* target);
   void queueThunder(const LightningStrike& strike);
   void playThunder();

   LightningData* mLightningData = nullptr;
   U32 mStrikeTimer = 0;                                   ///< ms, server
   std::vector<std::unique_ptr<LightningStrike>> mStrikes; ///< newest first
   std::vector<F32> mThunder;                              ///< seconds left of each delayed thunder
   U32 mThunderCount = 0;
   U32 mStrikeCount = 0;
};
