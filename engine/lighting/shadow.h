// Shadow: the dynamic shadow one shape casts from one light: a square in the light's frame
// projected onto the terrain and interiors below the shape, drawn with the shape's silhouette or a
// shared soft blob by multiplicative blending. The object shadow manager owns and drives them.
#pragma once

#include "collision/depthSortList.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/matrixF.h"
#include "math/point.h"

class GBitmap;
class TSShapeInstance;

/// Direction bend and length reduction of shadows seen from far away.
struct ShadowFadeEntry
{
   F32 distance;
   F32 bend;
   F32 reduction;
};

/// What a shadow of a given size on screen is drawn with.
struct ShadowSizeRecord
{
   F32 threshold; ///< pixel size from which the record applies
   U32 interval;  ///< virtual ms between silhouette renders
   U32 size;      ///< silhouette bitmap edge
   U32 maskMode;  ///< 1 smoothed, 0 plain
   bool blobOnly;
};

class Shadow
{
public:
   static constexpr S32 TableEntries = 4;
   static constexpr S32 QualityCount = 7;

   Shadow();
   ~Shadow();
   Shadow(const Shadow&) = delete;
   Shadow& operator=(const Shadow&) = delete;

   /// The class-wide settings from a level 0..1 ("setShadowDetailLevel").
   static void setGlobalShadowDetailLevel(F32 level);

   void computeRadius(TSShapeInstance* instance, const Point3F& scale);
   /// Decides, projects and shades this frame's shadow; false when nothing is to be drawn.
   bool update(const Point3F& centre, Point3F lightDir, F32 shadowLength, const Point3F& scale, F32 distance, F32 fade,
               TSShapeInstance* instance);
   /// Makes the instance's detail for the silhouette current and returns it; maxDetail < 0 means
   /// maxShadowDetail.
   static S32 pickShapeDetail(TSShapeInstance* instance, F32 distance, F32 maxScale, S32 maxDetail);

   // The silhouette render: clearMask, drawShapeIntoMask per shape instance, uploadMask.
   void clearMask();
   void drawShapeIntoMask(TSShapeInstance* instance, const MatrixF& objToWorld, const Point3F& centre, Point3F scale);
   void uploadMask();

   /// Draws the shadow; leaves texturing, blending and polygon offset off, depth writes on and the
   /// three arrays disabled, and lighting as it was.
   void draw();

   /// The soft round blob: 180 at the centre, 0 from the rim out.
   static GBitmap* makeBlobBitmap(S32 size);
   /// Bend and reduction at a distance, interpolated between the fade table's entries.
   static ShadowFadeEntry lookupDistanceFade(F32 distance);
   const ShadowSizeRecord& lookupSizeRecord(F32 pixelSize) const;
   /// The shared light frame of a direction: columns a, dir, b.
   static void buildLightFrame(const Point3F& dir, Point3F& a, Point3F& b);
   static const ShadowSizeRecord* getSizeTable(S32 quality);

   bool needsRender() const { return mNeedsRender; }
   F32 getRadius() const { return mRadius; }
   GBitmap* getShadowBitmap() const { return mShadowBitmap; }
   S32 getQualityIndex() const { return mQualityIndex; }
   const Vector<Point3F>& getPartitionVerts() const { return mPartitionVerts; }
   const Vector<ColorF>& getVertexColors() const { return mVertexColors; }
   const Vector<DepthSortList::Poly>& getPartitionPolys() const { return mPartitionPolys; }
   /// The live shadows, which keep the blob texture.
   static U32 getLiveCount() { return smLiveCount; }

   // Set each frame by the object shadow manager.
   bool useBlob = false;
   bool cannotAnimate = false;
   bool cannotMove = false;
   U32 lastUsedTime = 0;      ///< tick count of the last frame drawn
   U32 lastDirectionTime = 0; ///< tick count of the last direction smoothing
   Point3F smoothedDirection = Point3F(0.0f, 0.0f, -1.0f);

   // Class-wide settings (setGlobalShadowDetailLevel).
   static F32 globalDetailLevel;
   static F32 pixelSizeScale;
   static S32 maxShadowDetail;
   static F32 minPixelSize;
   static F32 directionBend;
   static F32 lengthReduction;
   static S32 blobSize;
   static U32 receiverTypeMask;
   static F32 blobRadiusScale;
   /// The strength of the shadow being drawn, set by the manager per light.
   static F32 shadowIntensity;

private:
   void bindDetailTables();
   void refreshDetailTables();
   void projectOntoReceivers(const Point3F& centre, const Point3F& dir, F32 r, F32 length);
   void shadeVertices(F32 fade);

   GBitmap* mShadowBitmap = nullptr; ///< owned by mShadowTexture
   TextureHandle mShadowTexture;
   F32 mRadius = 0.0f;
   F32 mInvShadowLength = 1.0f;
   MatrixF mLightToWorld = MatrixF(true);
   MatrixF mWorldToLight = MatrixF(true);
   Vector<DepthSortList::Poly> mPartitionPolys;
   Vector<Point3F> mPartitionVerts;
   Vector<Point2F> mTexCoords;
   Vector<ColorF> mVertexColors;
   S32 mBitmapSize = 0;
   S32 mMaskMode = 0;
   U32 mLastRenderTime = 0;
   bool mNeedsRender = false;
   S32 mQualityIndex = 0;
   const ShadowFadeEntry* mFadeTable = nullptr;
   const ShadowSizeRecord* mSizeTable = nullptr;
   S32 mFadeCount = 0;
   S32 mSizeCount = 0;

   static U32 smLiveCount;
};
