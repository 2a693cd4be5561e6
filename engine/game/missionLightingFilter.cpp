// Mission lighting filters.
//
// Datablock wire form (vgMissionLightingFilterData::packData), after GameBaseData's:
//   U8     CinematicFilter (non-zero: on)
//   F32    LightingIntensity
//   4 x U8 LightingFilter (channel x 255 + 0.5; read back / 255)
//   F32    CinematicFilterAmount
//   F32    CinematicFilterReferenceIntensity
//   4 x U8 CinematicFilterReferenceColor
// A float that is not finite is refused and the field keeps its value.
//
// Ghost update, after GameBase's: the transform (affine).
#include "game/missionLightingFilter.h"

#include <algorithm>
#include <cmath>

#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "sceneGraph/lightManagerHooks.h"

// Tints lights on the client by zone: a placed object refers to a datablock of filter values, and
// light colours reach it through a light manager hook that installMissionLightingFilter puts in
// place. Ghosts join a named set when added and leave it on removal; filterLightColor walks that
// set, picks one filter by zone and hands its datablock to applyFilter. Server objects stay out of
// the set, so without a ghost the colours pass unchanged. The network reads must follow the order
// of the matching writes.
IMPLEMENT_CO_DATABLOCK_V1(vgMissionLightingFilterData);
IMPLEMENT_CO_NETOBJECT_V1(vgMissionLightingFilter);

namespace
{
   const char* const FilterSetName = "vgMissionLightingFilterSet";

   /// Each channel into 0..1; a channel that overflowed into no number at all becomes 0.
   void clamp01(ColorF& c)
   {
      // NaN fails the >= test and lands in the 0 branch together with the negatives; a test for <
      // 0 would let it through.
      for (F32* channel : { &c.red, &c.green, &c.blue, &c.alpha })
         *channel = *channel >= 0.0f ? std::min(*channel, 1.0f) : 0.0f;
   }

   // The zone turns signed here, so 0xFFFFFFFF arrives as -1, the number filterLightColor gives a
   // filter that is in no zone.
   void filterHook(ColorF& colour, ColorF& ambient, U32 zone)
   {
      vgMissionLightingFilter::filterLightColor(colour, ambient, S32(zone));
   }
}

//--- datablock ---------------------------------------------------------------------------------------

vgMissionLightingFilterData::vgMissionLightingFilterData() = default;

void vgMissionLightingFilterData::declareFields()
{
   Parent::declareFields();
   addField("CinematicFilter", TypeBool, Offset(cinematicFilter, vgMissionLightingFilterData));
   addField("LightingIntensity", TypeF32, Offset(lightingIntensity, vgMissionLightingFilterData));
   addField("LightingFilter", TypeColorF, Offset(lightingFilter, vgMissionLightingFilterData));
   addField("CinematicFilterAmount", TypeF32, Offset(cinematicFilterAmount, vgMissionLightingFilterData));
   addField("CinematicFilterReferenceIntensity", TypeF32,
            Offset(cinematicFilterReferenceIntensity, vgMissionLightingFilterData));
   addField("CinematicFilterReferenceColor", TypeColorF,
            Offset(cinematicFilterReferenceColor, vgMissionLightingFilterData));
}

void vgMissionLightingFilterData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // A whole byte, not a flag bit, because unpackData reads it back into a U8.
   stream->write(U8(cinematicFilter ? 1 : 0));
   stream->write(lightingIntensity);
   stream->write(lightingFilter);
   stream->write(cinematicFilterAmount);
   stream->write(cinematicFilterReferenceIntensity);
   stream->write(cinematicFilterReferenceColor);
}

void vgMissionLightingFilterData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Starts at 0, so a read that stores nothing leaves the cinematic filter off.
   U8 flag = 0;
   stream->read(&flag);
   cinematicFilter = flag != 0;
   stream->read(&lightingIntensity);
   stream->read(&lightingFilter);
   stream->read(&cinematicFilterAmount);
   stream->read(&cinematicFilterReferenceIntensity);
   stream->read(&cinematicFilterReferenceColor);
}

//--- object ------------------------------------------------------------------------------------------

vgMissionLightingFilter::vgMissionLightingFilter()
{
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
   // ScopeAlways ghosts the object to clients wherever they are, since its effect does not depend
   // on being near it.
   mNetFlags |= ScopeAlways | Ghostable;
   mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
}

// Creates the set on first use, so no set-up call is needed. The result is null when the name
// cannot be registered, and callers have to test for it.
SimSet* vgMissionLightingFilter::getFilterSet()
{
   SimSet* set = nullptr;
   if (Sim::findObject(FilterSetName, set))
      return set;
   set = new SimSet;
   if (!set->registerObjectWithName(FilterSetName))
   {
      // An unregistered set is unknown to the simulation, so it has to be freed here.
      delete set;
      return nullptr;
   }
   if (SimGroup* root = Sim::getRootGroup())
      root->addObject(set);
   return set;
}

bool vgMissionLightingFilter::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The box has to be in place before updateWorldBox, which derives the world box from it.
   mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
   updateWorldBox();
   setRenderTransform(getTransform());
   if (isGhost())
      if (SimSet* set = getFilterSet())
         set->addObject(this);
   addToScene();
   return true;
}

void vgMissionLightingFilter::onRemove()
{
   if (isGhost())
   {
      // Looks the set up directly, because getFilterSet would create one during removal if none
      // existed.
      SimSet* set = nullptr;
      if (Sim::findObject(FilterSetName, set))
         set->removeObject(this);
   }
   removeFromScene();
   Parent::onRemove();
}

void vgMissionLightingFilter::afterInspectorApply()
{
   Parent::afterInspectorApply();
   markDirty(0xFFFFFFFF);
}

U32 vgMissionLightingFilter::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // Written without a flag and whatever the mask says, so unpackUpdate must read it in every
   // update.
   stream->writeAffineTransform(getTransform().m);
   return retMask;
}

void vgMissionLightingFilter::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   MatrixF transform(true);
   stream->readAffineTransform(transform.m);
   // A transform from a stream that ran short is dropped, and the object stays where it was.
   if (stream->isValid())
      setTransform(transform);
}

bool vgMissionLightingFilter::onNewDataBlock(GameBaseData* dataBlock)
{
   // Null for a datablock of another type; filterLightColor tests for that before it uses the
   // pointer.
   mFilterData = dynamic_cast<vgMissionLightingFilterData*>(dataBlock);
   return Parent::onNewDataBlock(dataBlock);
}

//--- the filter --------------------------------------------------------------------------------------

void vgMissionLightingFilter::applyFilter(const vgMissionLightingFilterData& data, ColorF& color, ColorF& ambient)
{
   // Filter and intensity form one factor: a red of 0.5 at intensity 1.5 scales red light by 0.75.
   const ColorF f = data.lightingFilter * data.lightingIntensity;
   color = ColorF(color.red * f.red, color.green * f.green, color.blue * f.blue, color.alpha * f.alpha);
   ambient = ColorF(ambient.red * f.red, ambient.green * f.green, ambient.blue * f.blue, ambient.alpha * f.alpha);
   // Clamping before the cinematic step keeps the brightness sum below within 0..6, however high
   // the intensity.
   clamp01(color);
   clamp01(ambient);
   if (!data.cinematicFilter)
      return;
   const ColorF ref =
      data.cinematicFilterReferenceColor * data.cinematicFilterReferenceIntensity * data.lightingIntensity;
   F32 r = (color.red + color.green + color.blue + ambient.red + ambient.green + ambient.blue) -
           (ref.red + ref.green + ref.blue);
   // Only light brighter than the reference is damped, so dim light shifts four times as strongly
   // for the same difference.
   if (r > 0)
      r *= 0.25f;
   const F32 u = r * data.cinematicFilterAmount * 0.1f;
   // Positive u lowers red and raises blue, negative u the reverse; mid is 1 - |u| / 2, so green
   // loses half the shift either way. With white filter and reference, intensities and amount 1,
   // colour channels 1 and ambient channels 0.5: 4.5 - 3 = 1.5, damped to 0.375, u = 0.0375,
   // factors 0.9625, 0.98125 and 1.0375.
   const F32 low = 1 - u, high = 1 + u, mid = 1 - (1 - std::min(low, high)) * 0.5f;
   color.red *= low;
   color.green *= mid;
   color.blue *= high;
   clamp01(color);
   ambient.red *= low;
   ambient.green *= mid;
   ambient.blue *= high;
   clamp01(ambient);
}

void vgMissionLightingFilter::filterLightColor(ColorF& color, ColorF& ambient, S32 zone)
{
   SimSet* set = nullptr;
   if (!Sim::findObject(FilterSetName, set))
      return;
   vgMissionLightingFilter* chosen = nullptr;
   for (SimObject* member : *set)
   {
      vgMissionLightingFilter* filter = dynamic_cast<vgMissionLightingFilter*>(member);
      if (!filter)
         continue;
      // Only the head of the zone list counts; -1 stands for a filter in no zone.
      const S32 filterZone = filter->mZoneRefHead ? S32(filter->mZoneRefHead->zone) : -1;
      if (filterZone == zone)
      {
         chosen = filter;
         break;
      }
      // A fallback only, so the search goes on: a later exact match replaces it, and so does a
      // later filter of zone 0.
      if (filterZone == 0)
         chosen = filter;
   }
   if (chosen && chosen->mFilterData)
      applyFilter(*chosen->mFilterData, color, ambient);
}

void installMissionLightingFilter()
{
   // The hooks are set as a whole, so the current ones are copied and one is changed, which keeps
   // the others.
   LightManagerHooks hooks = getLightManagerHooks();
   hooks.filterLightColor = filterHook;
   setLightManagerHooks(&hooks);
}

void removeMissionLightingFilter()
{
   LightManagerHooks hooks = getLightManagerHooks();
   hooks.filterLightColor = nullptr;
   setLightManagerHooks(&hooks);
}
