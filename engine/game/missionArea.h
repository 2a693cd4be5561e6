// The mission area: the one rectangle that bounds a mission on the ground, with its flight ceiling.
#pragma once

#include "math/rect.h"
#include "sim/netObject.h"

/// Exactly one per server, ghosted to every client; a client's ghost sets the client's global area.
class MissionArea : public NetObject
{
   typedef NetObject Parent;

public:
   enum MissionAreaMasks
   {
      UpdateMask = BIT(0),
   };

   MissionArea();
   DECLARE_CONOBJECT(MissionArea);
   static void declareFields();

   bool onAdd() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   /// Sets this area and the global one; a server object sends it on.
   void setArea(const RectI& area);
   const RectI& getArea() const { return mArea; }
   F32 getFlightCeiling() const { return mFlightCeiling; }
   F32 getFlightCeilingRange() const { return mFlightCeilingRange; }

   /// The server's mission area, or null.
   static MissionArea* getServerObject();
   /// The area last set in this process (the editors read it).
   static const RectI& getGlobalArea();

private:
   RectI mArea = RectI(768, 768, 512, 512);
   F32 mFlightCeiling = 2000.0f;
   F32 mFlightCeilingRange = 50.0f;
};
