// Interior sub-objects: scene objects that belong to a detail level's geometry and are copied for
// each placed interior. The mirror, their one kind, is a transforming portal of the scene graph.
#pragma once

#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"

class Interior;
class InteriorInstance;
class Stream;

/// The image of a sub-object; the scene state frees it.
class SubObjectRenderImage : public SceneRenderImage
{
public:
   U32 detailLevel = 0;
};

class InteriorSubObject : public SceneObject
{
   typedef SceneObject Parent;

public:
   /// Kind keys of the stream.
   static constexpr U32 MirrorKey = 1;

   /// A sub-object of the stream (kind key, then body), or null with a console error.
   static InteriorSubObject* readSubObject(Stream& stream);
   bool writeSubObject(Stream& stream) const;

   virtual U32 getKindKey() const = 0;
   virtual bool readBody(Stream& stream);
   virtual bool writeBody(Stream& stream) const;
   /// An image for the camera point (interior space), or null.
   virtual SubObjectRenderImage* makeRenderImage(SceneState* state, const Point3F& cameraPoint) = 0;
   virtual bool dependsOnDetail() const = 0;
   virtual U32 getZoneIndex() const = 0;
   /// The instance moved.
   virtual void transformChanged() {}
   virtual InteriorSubObject* copyFor(InteriorInstance* owner) const = 0;
   /// False with a console error when the sub-object names surfaces or levels the file lacks.
   virtual bool validate(const InteriorInstance* owner) const = 0;

   /// The owning placed interior; null in the detail level's own copies.
   InteriorInstance* instance = nullptr;

protected:
   /// The instance's placement (identity without one) and scale.
   const MatrixF& getSOTransform() const;
   Point3F getSOScale() const;
};

class MirrorSubObject : public InteriorSubObject
{
   typedef InteriorSubObject Parent;

public:
   DECLARE_CONOBJECT(MirrorSubObject);
   MirrorSubObject();

   U32 getKindKey() const override { return MirrorKey; }
   bool readBody(Stream& stream) override;
   bool writeBody(Stream& stream) const override;
   SubObjectRenderImage* makeRenderImage(SceneState* state, const Point3F& cameraPoint) override;
   bool dependsOnDetail() const override { return true; }
   U32 getZoneIndex() const override { return zoneIndex; }
   void transformChanged() override;
   InteriorSubObject* copyFor(InteriorInstance* owner) const override;
   bool validate(const InteriorInstance* owner) const override;

   void transformModelview(U32 portalIndex, const MatrixF& oldMV, MatrixF* newMV) override;
   void transformPosition(U32 portalIndex, Point3F& point) override;
   bool computeNewFrustum(U32 portalIndex, const F64* oldFrustum, F64 nearPlane, F64 farPlane, const RectI& oldViewport,
                          F64* newFrustum, RectI& newViewport, bool flippedMatrix) override;
   void openPortal(U32 portalIndex, SceneState* state, SceneState* parentState) override;
   void closePortal(U32 portalIndex, SceneState* state, SceneState* parentState) override;
   void getPortalPlane(U32 portalIndex, PlaneF* plane) override;

   /// The reflection through the mirror's plane in the world, computed when first needed.
   const MatrixF& getMirrorMatrix();
   /// The mirror's plane in interior space (turned as its surface's plane index says).
   PlaneF getLocalPlane() const;
   /// The same plane in the world: scale first, then the instance's transform, renormalised.
   PlaneF getWorldPlane() const;
   /// A point of interior space in the world, as the mirror's drawing places it.
   Point3F toWorld(const Point3F& p) const;

   U32 detailIndex = 0;
   U32 zoneIndex = 0; ///< 1-based interior zone; 0 the outside
   F32 opacity = 1.0f;
   U32 faceCount = 0;
   U32 firstFace = 0;
   Point3F center = Point3F(0.0f, 0.0f, 0.0f);

private:
   Interior* getDetail() const;
   /// The scene zone of the mirror; `checkRange` asks the instance for a zone range first.
   U32 sceneZone(bool checkRange) const;
   /// The instance placement and scale onto the current modelview.
   void pushInstanceTransform() const;
   void drawSurfaces(const Interior* detail) const;

   bool matrixReady = false;
   MatrixF mirrorMatrix = MatrixF(true);
};
