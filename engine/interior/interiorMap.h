// InteriorMap: a scene object that places a ".map" file in the world directly: its brushes are
// drawn face by face, collide through one convex per brush and answer ray casts.
#pragma once

#include "collision/convex.h"
#include "dgl/textureHandle.h"
#include "interior/interiorMapResource.h"
#include "sim/sceneObject.h"

class InteriorMap;

/// The collision proxy of one brush of an InteriorMap.
class InteriorMapConvex : public Convex
{
public:
   InteriorMapConvex() { mType = InteriorMapConvexType; }

   Box3F getBoundingBox(const MatrixF& transform, const Point3F& scale) const override;
   Box3F getBoundingBox() const override;
   /// The brush's farthest vertex, so that GJK measures against the brush itself.
   Point3F support(const VectorF& direction) const override;
   /// Every vertex, edge and face (as triangles) of the brush, in world space.
   void getFeatures(const MatrixF& toWorld, const VectorF& direction, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;

   Box3F box = Box3F(0, 0, 0, 0, 0, 0); ///< the brush bounds
   InteriorMap* map = nullptr;
   S32 brushNo = -1;

private:
   const ConvexBrush* brush() const;
};

class InteriorMap : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum UpdateMasks
   {
      InitMask = 0x1,
      DrawStyleMask = 0x2,
   };
   /// The texture of faces without a usable one of their own.
   static constexpr const char* BlankTextureName = "common/lighting/whiteAlpha255";
   /// The longest file name sent to clients.
   static constexpr U32 MaxFileNameLength = 255;

   InteriorMap();
   /// Deletes the brush convexes and releases the map and the textures.
   ~InteriorMap() override;

   DECLARE_CONOBJECT(InteriorMap);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   void onEditorEnable() override {}
   void onEditorDisable() override {}
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool castRayRendered(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return castRay(start, end, info);
   }
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   /// The file and the folders its textures come from.
   void takePath(const char* path);
   void setMapFile(const char* path);
   void setTextureDirectory(const char* directory);

   InteriorMapResource* getMap() const { return resource.getObject(); }
   StringTableEntry getMapFile() const { return mapFile; }
   StringTableEntry getTextureDirectory() const { return textureDirectory; }
   U32 getDrawStyle() const { return drawStyle; }
   const TextureHandle* getMapTextures() const { return mapTextures; }
   Convex* getConvexList() const { return brushConvexes; }

protected:
   /// Divides each face's texture planes by its texture's size and multiplies their directions
   /// by the geometry scale; false, doing nothing, unless the map's axes form is known.
   bool prepareTexGens();
   /// The texture of a material when it has loaded, else null.
   const TextureHandle* usableTexture(S32 material) const;
   void drawBrushes();

   bool isLoaded = false;
   TextureHandle* mapTextures = nullptr;
   U32 mapTextureCount = 0;
   TextureHandle* blankTexture = nullptr;
   StringTableEntry mapFile = nullptr;
   StringTableEntry mapDirectory = nullptr;
   StringTableEntry textureDirectory = nullptr;
   U32 drawStyle = 0;
   bool materialWhite = true;
   Resource<InteriorMapResource> resource;
   Convex* brushConvexes = nullptr;
};
