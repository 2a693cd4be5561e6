// CloudLayer: one 5 x 5 dome of cloud over the eye, scrolled with the wind, faded at its rim and
// rolled in or out by the cloud storm that every sky on the client shares.
#pragma once

#include "dgl/textureHandle.h"
#include "math/planeF.h"
#include "math/point.h"

class CloudLayer
{
public:
   static constexpr U32 GridPoints = 25;
   /// The most points a clipped cell may hold.
   static constexpr U32 MaxWindingPoints = 128;

   CloudLayer();

   void setHeights(F32 centre, F32 inner, F32 edge);
   void setSpeed(const Point2F& newSpeed) { speed = newSpeed; }
   void setTexture(const TextureHandle& newTexture) { texture = newTexture; }
   /// Builds the grid points and their rim fade from the cloud radius.
   void calcPoints();
   /// The frame's step without drawing: the clock, the scroll and, when this is its layer, the
   /// storm. False when the layer is not drawn (no texture, or above the storm's layer).
   bool advance(U32 time, U32 layerIndex, U32 layerCount);
   /// Scrolls, steps the storm when this is its layer, and draws the cells clipped to the planes.
   void render(U32 time, U32 layerIndex, U32 layerCount, const PlaneF planes[4]);
   /// Puts this layer's storm patch at its start (speed per tick, alpha change per tick).
   void startStorm(F32 stormSpeed, F32 fadeSpeed);
   /// Starts a roll-in (1) or roll-out (2) for every layer.
   static void setStormState(S32 state);

   /// Keeps the part of the polygon in front of the plane with its coordinates and alphas; false
   /// when the winding would pass MaxWindingPoints.
   static bool clipToPlane(Point3F* points, Point2F* texCoords, F32* alphas, F32* stormAlphas, U32& count,
                           const PlaneF& plane);

   const Point3F& getPoint(U32 i) const { return points[i]; }
   F32 getBaseAlpha(U32 i) const { return baseAlpha[i]; }
   F32 getStormAlpha(U32 i) const { return stormAlpha[i]; }
   const Point2F& getTexOffset() const { return texOffset; }
   const Point2F& getTexCoord(U32 i) const { return texCoords[i]; }
   const Point2F& getStormOffset() const { return stormOffset; }
   const Point2F& getStormVelocity() const { return stormVelocity; }
   const TextureHandle& getTexture() const { return texture; }
   /// Cells drawn in the last render (0 to 16).
   U32 getDrawnCells() const { return drawnCells; }

   //--- the storm shared by every layer -----------------------------------------------------------
   static F32 stormFadeSpeed;
   static bool stormActive;
   static S32 stormState; ///< 1 roll in, 2 roll out
   static S32 stormLayer; ///< the layer being animated
   static F32 cloudRadius;
   static bool stormFadingIn;
   static bool stormFadingOut;
   static bool stormAxisY; ///< the patch moves mostly along y
   static S32 layersInStorm;

private:
   void stormStep();

   Point3F points[GridPoints];
   Point2F speed = Point2F(1.0f, 1.0f);
   F32 centerHeight = 0.5f;
   F32 innerHeight = 0.45f;
   F32 edgeHeight = 0.4f;
   F32 baseAlpha[GridPoints] = {};
   U32 lastTime = 0;
   F32 ticks = 0.0f;
   Point2F texOffset = Point2F(0.0f, 0.0f);
   Point2F texCoords[GridPoints];
   TextureHandle texture;
   Point2F stormOffset = Point2F(0.0f, 0.0f);
   Point2F stormVelocity = Point2F(0.0f, 0.0f);
   F32 stormAlpha[GridPoints];
   F32 stormBaseAlpha[GridPoints] = {};
   U32 drawnCells = 0;
};
