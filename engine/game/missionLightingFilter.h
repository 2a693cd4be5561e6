// Mission lighting filters: a placed object whose datablock tints the lights of its zone, with an
// optional cinematic shift of bright light toward blue and dim light toward red. Light owners run
// their colours through filterLightColor before they register them.
#pragma once

#include "game/gameBase.h"
#include "math/color.h"

class vgMissionLightingFilterData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   vgMissionLightingFilterData();
   DECLARE_CONOBJECT(vgMissionLightingFilterData);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 lightingIntensity = 1.0f;
   ColorF lightingFilter = ColorF(1, 1, 1, 1);
   bool cinematicFilter = false;
   F32 cinematicFilterAmount = 1.0f;
   F32 cinematicFilterReferenceIntensity = 1.0f;
   ColorF cinematicFilterReferenceColor = ColorF(1, 1, 1, 1);
};

class vgMissionLightingFilter : public GameBase
{
   typedef GameBase Parent;

public:
   vgMissionLightingFilter();
   DECLARE_CONOBJECT(vgMissionLightingFilter);

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;

   vgMissionLightingFilterData* getFilterData() const { return mFilterData; }

   /// Tints a light of `zone` by the client filter of that zone, else by the last filter of zone 0.
   static void filterLightColor(ColorF& color, ColorF& ambient, S32 zone);
   /// The tint of one datablock, applied to a colour and an ambient.
   static void applyFilter(const vgMissionLightingFilterData& data, ColorF& color, ColorF& ambient);
   /// The client filters in the order they arrived ("vgMissionLightingFilterSet").
   static SimSet* getFilterSet();

private:
   vgMissionLightingFilterData* mFilterData = nullptr;
};

/// Light owners reach the filters through the light manager's hooks.
void installMissionLightingFilter();
void removeMissionLightingFilter();
