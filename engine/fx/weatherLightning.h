// Distant lightning over a box of sky: the server triggers strikes at random points; clients draw
// each as a straight bolt with a glow and a cloud flash that brighten and fade, and thunder.
#pragma once

#include <memory>
#include <vector>

#include "dgl/textureHandle.h"
#include "fx/contentBudget.h"
#include "game/gameBase.h"
#include "sim/netEvent.h"

class AudioProfile;
class WeatherLightning;

class WeatherLightningData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      MaxStrikeTextures = 6,
      MaxFlashTextures = 4,
      MaxFuzzyTextures = 2,
      MaxThunders = 4,
   };

   WeatherLightningData();
   DECLARE_CONOBJECT(WeatherLightningData);
   static void declareFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[256]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   StringTableEntry strikeTextureNames[MaxStrikeTextures];
   StringTableEntry flashTextureNames[MaxFlashTextures];
   StringTableEntry fuzzyTextureNames[MaxFuzzyTextures];
   AudioProfile* strikeSound = nullptr;
   AudioProfile* thunderSounds[MaxThunders] = {};

   TextureHandle strikeTextures[MaxStrikeTextures]; ///< client, the loaded ones first
   TextureHandle flashTextures[MaxFlashTextures];
   TextureHandle fuzzyTextures[MaxFuzzyTextures];
   U32 numStrikeTextures = 0;
   U32 numFlashTextures = 0;
   U32 numFuzzyTextures = 0;
   S32 strikeSoundId = -1; ///< as received; -1 for none
   S32 thunderSoundIds[MaxThunders];
   U32 numThunders = 0;
};

/// One drawn strike: cloud end, ground end, and its three textures (null for a kind none loaded).
struct WeatherBolt
{
   Point3F start = Point3F(0, 0, 0);
   Point3F end = Point3F(0, 0, 0);
   F32 age = 0.0f;      ///< seconds
   F32 deathAge = 1.0f; ///< seconds
   F32 flashDuration = 0.35f;
   const TextureHandle* boltTexture = nullptr;
   const TextureHandle* glowTexture = nullptr;
   const TextureHandle* flashTexture = nullptr;
   /// Its share of the client's total of lightning bolts.
   ContentBudget::Held budget;

   /// The bolt's (and the flash's) alpha at its age.
   F32 boltAlpha() const;
   F32 glowAlpha() const;
};

struct WeatherThunder
{
   S32 sound = -1; ///< thunder sound index, -1 for none
   MatrixF transform = MatrixF(true);
   F32 delay = 0.0f; ///< seconds left
};

class WeatherLightningStrikeEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   WeatherLightningStrikeEvent() = default;
   DECLARE_CONOBJECT(WeatherLightningStrikeEvent);

   void pack(NetConnection* conn, BitStream* stream) override;
   void unpack(NetConnection* conn, BitStream* stream) override;
   void process(NetConnection* conn) override;

   F32 x = 0.0f, y = 0.0f; ///< fractions of the area
   SimObjectPtr<WeatherLightning> lightning;
};

class WeatherLightning : public GameBase
{
   typedef GameBase Parent;

public:
   WeatherLightning();
   ~WeatherLightning() override;
   DECLARE_CONOBJECT(WeatherLightning);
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

   /// Server: one strike at a random point, sent to every client.
   void strike();
   /// Client: the bolt, its sound and its thunder.
   void onStrikeEvent(const WeatherLightningStrikeEvent* event);
   /// The texture of `count` loaded that a fraction `r` picks: ceil(r x count) - 1, -1 for none; a
   /// fraction of exactly 0 takes the first rather than -1.
   static S32 chooseIndex(F32 r, U32 count);
   /// The listener's position; tests set their own.
   static Point3F (*smListenerPosition)();

   const std::vector<std::unique_ptr<WeatherBolt>>& getBolts() const { return mBolts; }
   const std::vector<WeatherThunder>& getPendingThunder() const { return mThunder; }
   U32 getThunderCount() const { return mThunderCount; }
   U32 getStrikeCount() const { return mStrikeCount; }

   S32 strikesPerMinute = 9;
   F32 boltDeathAge = 1.0f; ///< seconds; sent with the placement

private:
   WeatherLightningData* mWeatherData = nullptr;
   U32 mStrikeTimer = 0; ///< ms, server
   std::vector<std::unique_ptr<WeatherBolt>> mBolts;
   std::vector<WeatherThunder> mThunder;
   U32 mThunderCount = 0; ///< thunder started so far (with a sound or not)
   U32 mStrikeCount = 0;  ///< strikes the server sent
};
