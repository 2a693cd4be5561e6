// The map interior object: loading, texture planes, the object box, drawing, brush convexes, ray
// casts and networking.
//
// Ghost update (bit stream):
//   flag init                1 bit
//   init:  transform (affine: position 3 x F32, rotation), scale 3 x F32, mapFile (string, 255 max)
//   flag draw style          1 bit
//   draw:  drawStyle U32
#include "interior/interiorMap.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

//------------------------------------------------------------------------------
// The brush convex

const ConvexBrush* InteriorMapConvex::brush() const
{
   // The brush is looked up by number on each call and no pointer to it is kept. A convex without
   // a loaded map, or with a number out of range such as the default -1, gives null, which callers
   // must handle.
   const InteriorMapResource* resource = map ? map->getMap() : nullptr;
   if (!resource || brushNo < 0 || U32(brushNo) >= resource->brushes.size())
      return nullptr;
   return resource->brushes[brushNo];
}

Box3F InteriorMapConvex::getBoundingBox(const MatrixF& transform, const Point3F& scale) const
{
   // Scale comes first, in object space, then the transform, as renderObject does for the drawn
   // brushes. buildConvex undoes the two in reverse.
   Box3F scaled(box.min * scale, box.max * scale);
   transform.mul(scaled);
   return scaled;
}

Box3F InteriorMapConvex::getBoundingBox() const
{
   return getBoundingBox(mObject->getTransform(), mObject->getScale());
}

// Support and features come from the brush itself: a fixed (0, 0, 0) support and no features
// would leave map brushes uncollidable.
Point3F InteriorMapConvex::support(const VectorF& direction) const
{
   const ConvexBrush* b = brush();
   return b ? b->support(direction) : Point3F(0.0f, 0.0f, 0.0f);
}

void InteriorMapConvex::getFeatures(const MatrixF& toWorld, const VectorF&, ConvexFeature* feature)
{
   // Set before the brush is looked up, so a convex without one still hands back its object and
   // material, with no geometry added.
   feature->material = 0;
   feature->object = mObject;
   const ConvexBrush* b = brush();
   if (!b)
      return;
   MatrixF toWorldOfBrush;
   toWorldOfBrush.mul(toWorld, b->transform);
   PlaneTransformer normals;
   normals.set(toWorldOfBrush, Point3F(1.0f, 1.0f, 1.0f));

   // The feature may already hold vertices, so the brush's indices are shifted by the count found
   // here: with 8 present, winding index 3 becomes 11.
   const U32 base = feature->mVertexList.size();
   for (const Point3F& p : b->faces.mPoints)
   {
      Point3F world;
      toWorldOfBrush.mulP(p, &world);
      feature->mVertexList.push_back(world);
   }
   for (U32 f = 0; f < b->getFaceCount(); f++)
   {
      U32 count = 0;
      const U32* winding = b->getFaceIndices(f, &count);
      // Fewer than three vertices make no triangle, and the edges of such a face are left out with
      // it.
      if (count < 3)
         continue;
      PlaneF plane;
      // A winding of n vertices becomes a fan of n - 2 triangles around its first vertex, sharing
      // this normal: vertices 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3).
      normals.transform(b->getFacePlane(f), plane);
      // The winding runs clockwise seen from outside, as the feature's triangles must.
      for (U32 i = 1; i + 1 < count; i++)
         feature->mFaceList.push_back(
            ConvexFeature::Face{ plane.getNormal(), { base + winding[0], base + winding[i], base + winding[i + 1] } });
      // Each edge once: from the face that walks it from its lower vertex.
      for (U32 i = 0; i < count; i++)
      {
         // The modulo joins the last vertex back to the first. Two faces sharing an edge walk it
         // in opposite directions: one sees 2 to 5 and adds it, the other sees 5 to 2 and skips
         // it.
         const U32 a = winding[i], c = winding[(i + 1) % count];
         if (a < c)
            feature->mEdgeList.push_back(ConvexFeature::Edge{ { base + a, base + c } });
      }
   }
}

void InteriorMapConvex::getPolyList(AbstractPolyList* list)
{
   ConvexBrush* b = const_cast<ConvexBrush*>(brush());
   if (!b)
      return;
   // The list must know the object and its transform before the brush adds polygons to it.
   list->setObjectTransform(&mObject->getTransform(), mObject->getScale());
   list->setCurrentObject(mObject);
   b->getPolyList(list);
}

//------------------------------------------------------------------------------
// The object

IMPLEMENT_CO_NETOBJECT_V1(InteriorMap);

InteriorMap::InteriorMap()
{
   mTypeMask |= StaticObjectType | InteriorMapObjectType | StaticRenderedObjectType;
   mNetFlags |= Ghostable;
   // The head of the list in which buildConvex registers its pieces; onRemove and the destructor
   // free them through it.
   brushConvexes = new Convex;
}

InteriorMap::~InteriorMap()
{
   // The pieces go before the head they hang on. The deletes below also hold for an object that
   // was never added, whose texture pointers are still null.
   brushConvexes->nukeList();
   delete brushConvexes;
   delete[] mapTextures;
   delete blankTexture;
}

void InteriorMap::declareFields()
{
   Parent::declareFields();
   addField("File", TypeFilename, Offset(mapFile, InteriorMap));
}

void InteriorMap::setMapFile(const char* path)
{
   // Stores the interned name and loads nothing; onAdd does the loading.
   mapFile = path ? gStringTable->insert(path, true) : nullptr;
}

void InteriorMap::setTextureDirectory(const char* directory)
{
   // A folder set before onAdd wins, because takePath fills in the map's own folder only where
   // none is set. It must end in a slash, since onAdd joins folder and texture name with nothing
   // between them.
   textureDirectory = directory ? gStringTable->insert(directory, true) : nullptr;
}

void InteriorMap::takePath(const char* path)
{
   // Null becomes the empty string, so onAdd can read mapFile without a null test.
   mapFile = gStringTable->insert(path ? path : "", true);
   // The folder keeps its slash: "maps/a/b.map" gives "maps/a/". A backslash is looked for only
   // when the path has no forward slash.
   const char* slash = Str::findLastChar(mapFile, '/');
   if (!slash)
      slash = Str::findLastChar(mapFile, '\\');
   // A file without a folder is at the root of the content tree, where its textures are too: the
   // working directory as an absolute path is no name the texture search finds, so they drew white.
   mapDirectory =
      slash ? gStringTable->insertn(mapFile, U32(slash - mapFile + 1), true) : gStringTable->insert("", true);
   if (!textureDirectory)
      textureDirectory = mapDirectory;
}

bool InteriorMap::onAdd()
{
   if (!Parent::onAdd())
      return false;
   takePath(mapFile);

   // The file name may come from a server: it stays inside the content tree.
   ResourceObject* entry = nullptr;
   // A name turned down here leaves entry null and so ends in the same error path as a failed
   // load.
   if (mapFile[0] && std::strlen(mapFile) <= MaxFileNameLength && ResourceManager::isValidWriteFileName(mapFile) &&
       gResourceManager)
      entry = gResourceManager->load(mapFile);
   resource = entry;
   if (!getMap())
   {
      Con::errorf(Con::General, "Unable to load interior: %s", mapFile);
      NetConnection::setLastError("Unable to load interior: %s", mapFile);
      resource = static_cast<ResourceObject*>(nullptr);
      return false;
   }
   isLoaded = true;
   InteriorMapResource* map = getMap();

   if (!mapTextures)
   {
      // The handles run parallel to map->textures, so a face's material number indexes both. A map
      // without textures still gets one handle, which keeps mapTextures non-null.
      mapTextureCount = map->textures.size();
      mapTextures = new TextureHandle[mapTextureCount ? mapTextureCount : 1];
      // A downloaded map may name thousands of textures in the folders of one reading.
      const TextureManager::SharedFolderLook sharedLook;
      // Without a texture manager the handles stay empty, usableTexture gives null for them and
      // prepareTexGens falls back to a size of 16 by 16.
      if (TextureManager::isCreated())
         for (U32 i = 0; i < mapTextureCount; i++)
         {
            char name[8192];
            std::snprintf(name, sizeof(name), "%s%s", textureDirectory, map->textures[i]);
            mapTextures[i] = TextureHandle(name, HeldMipTexture, false);
         }
   }
   // The flag lives in the shared resource because prepareTexGens changes the brushes in place. A
   // second object running it would divide again: 1/64 would become 1/4096.
   if (!map->texGensPrepared)
      map->texGensPrepared = prepareTexGens();

   // The box starts inside out, so the first built brush replaces both corners.
   mObjBox = Box3F(1e10f, 1e10f, 1e10f, -1e10f, -1e10f, -1e10f);
   for (const ConvexBrush* brush : map->brushes)
   {
      if (brush->status != ConvexBrush::Built)
         continue;
      Point3F lo, hi;
      brush->transform.mulP(brush->bounds.min, &lo);
      brush->transform.mulP(brush->bounds.max, &hi);
      for (U32 axis = 0; axis < 3; axis++)
      {
         mObjBox.min[axis] = std::min(mObjBox.min[axis], lo[axis] / brush->scale[axis]);
         mObjBox.max[axis] = std::max(mObjBox.max[axis], hi[axis] / brush->scale[axis]);
      }
   }
   // Made once and kept if the object is added again. The handle is empty when there is no texture
   // manager.
   if (!blankTexture)
      blankTexture = new TextureHandle(TextureManager::isCreated() ? TextureHandle(BlankTextureName, HeldMipTexture)
                                                                   : TextureHandle());
   // The world box follows from mObjBox, so it is updated after the loop above and before the
   // object enters the scene.
   updateWorldBox();
   setRenderTransform(mObjToWorld);
   addToScene();
   return true;
}

void InteriorMap::onRemove()
{
   brushConvexes->nukeList();
   removeFromScene();
   Parent::onRemove();
}

void InteriorMap::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // Makes packUpdate send the transform, scale and file name again.
   markDirty(InitMask);
}

const TextureHandle* InteriorMap::usableTexture(S32 material) const
{
   // The sign is tested before the cast to unsigned. For null, drawBrushes binds the blank texture
   // and prepareTexGens assumes 16 by 16.
   if (material < 0 || U32(material) >= mapTextureCount || !mapTextures)
      return nullptr;
   const TextureHandle& texture = mapTextures[material];
   return texture && texture.getWidth() != 0 ? &texture : nullptr;
}

bool InteriorMap::prepareTexGens()
{
   InteriorMapResource* map = getMap();
   // False leaves texGensPrepared clear, so writeMap knows that the planes do not carry the scale.
   if (map->brushFormat != InteriorMapResource::FormatValve220 && map->brushFormat != InteriorMapResource::FormatQuake)
      return false;
   // One pass over the faces, each taking its own texture's size: a pass per texture over every
   // face held a joiner for half a minute on a map whose faces each name a texture of their own.
   for (ConvexBrush* brush : map->brushes)
      for (U32 f = 0; f < brush->getFaceCount(); f++)
      {
         const S32 material = brush->getFaceMaterial(f);
         if (material < 0 || U32(material) >= map->textures.size())
            continue;
         const TextureHandle* texture = usableTexture(material);
         const F32 w = texture ? F32(texture->getWidth()) : 16.0f;
         const F32 h = texture ? F32(texture->getHeight()) : 16.0f;
         ConvexBrush::TexGen& texGen = brush->texGens[f];
         // The size is kept with the face because writeMap multiplies by it to get the file's
         // values back.
         texGen.textureWidth = w;
         texGen.textureHeight = h;
         // Turns texels into texture repeats, offset included: at a width of 64, a direction of 1
         // becomes 1/64 and an offset of 16 becomes 0.25.
         texGen.sPlane.set(texGen.sPlane.x / w, texGen.sPlane.y / w, texGen.sPlane.z / w, texGen.sPlane.d / w);
         texGen.tPlane.set(texGen.tPlane.x / h, texGen.tPlane.y / h, texGen.tPlane.z / h, texGen.tPlane.d / h);
      }
   // The geometry was divided by the scale, so the texture directions take it back.
   const F32 g = map->geometryScale;
   for (ConvexBrush* brush : map->brushes)
      for (ConvexBrush::TexGen& texGen : brush->texGens)
      {
         // The offset stays as it is, since it does not depend on the unit of length. With g = 32,
         // the direction 1/64 becomes 0.5: two scaled units are 64 file units, one repeat of a
         // texture 64 wide.
         texGen.sPlane.set(texGen.sPlane.x * g, texGen.sPlane.y * g, texGen.sPlane.z * g, texGen.sPlane.d);
         texGen.tPlane.set(texGen.tPlane.x * g, texGen.tPlane.y * g, texGen.tPlane.z * g, texGen.tPlane.d);
      }
   return true;
}

//------------------------------------------------------------------------------
// Networking

U32 InteriorMap::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   // unpackUpdate reads in exactly this order, the parent's part first; a change here needs the
   // same change there.
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & InitMask))
   {
      stream->writeAffineTransform(mObjToWorld.m);
      stream->write(mObjScale.x);
      stream->write(mObjScale.y);
      stream->write(mObjScale.z);
      stream->writeString(mapFile ? mapFile : "", MaxFileNameLength);
   }
   if (stream->writeFlag(mask & DrawStyleMask))
      stream->write(drawStyle);
   return retMask;
}

void InteriorMap::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (stream->readFlag())
   {
      MatrixF transform(true);
      stream->readAffineTransform(transform.m);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      const StringTableEntry file = stream->readSTString(true);
      // Nothing read so far has been applied, so a stream that ran out leaves the transform, scale
      // and file name as they were.
      if (!stream->isValid())
         return;
      setTransform(transform);
      setScale(scale);
      // Needs both the new transform and the new scale, hence its place after the two setters.
      updateWorldBox();
      setRenderTransform(mObjToWorld);
      mapFile = file;
   }
   if (stream->readFlag())
      stream->read(&drawStyle);
}

//------------------------------------------------------------------------------
// Collision

void InteriorMap::buildConvex(const Box3F& box, Convex* convex)
{
   InteriorMapResource* map = getMap();
   if (!map)
      return;
   // Pieces that no working list uses any more are freed first, so repeated queries do not pile
   // them up.
   brushConvexes->collectGarbage();

   // Brings the world box into the unscaled object space of the brushes. For an object at x = 100
   // with scale 2, a box from 104 to 110 becomes 4 to 10, then 2 to 5.
   Box3F local = box;
   mWorldToObj.mul(local);
   const Point3F scale = getInvertibleScale();
   for (U32 axis = 0; axis < 3; axis++)
   {
      local.min[axis] /= scale[axis];
      local.max[axis] /= scale[axis];
   }

   for (U32 i = 0; i < map->brushes.size(); i++)
   {
      const ConvexBrush* brush = map->brushes[i];
      // A brush that did not build has no vertices: its convex would have no real support point.
      if (!brush->isDrawnOrCollided() || brush->status != ConvexBrush::Built)
         continue;
      if (!local.isOverlapped(brush->bounds))
         continue;
      // The caller's working list may still hold this brush from an earlier query; a second piece
      // would make it collide twice.
      bool listed = false;
      CollisionWorkingList& head = convex->getWorkingList();
      // The list is a ring, so the walk ends on coming back to the head.
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head && !listed; node = node->wLink.mNext)
      {
         // The type is tested before the cast, since the list can hold convexes of other classes.
         const Convex* other = node->mConvex;
         listed = other->getType() == InteriorMapConvexType && other->getObject() == this &&
                  static_cast<const InteriorMapConvex*>(other)->brushNo == S32(i);
      }
      if (listed)
         continue;
      InteriorMapConvex* piece = new InteriorMapConvex;
      piece->mObject = this;
      piece->map = this;
      piece->brushNo = S32(i);
      piece->box = brush->bounds;
      // The piece belongs to brushConvexes; the working list only refers to it.
      brushConvexes->registerObject(piece);
      convex->addToWorkingList(piece);
   }
}

bool InteriorMap::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   InteriorMapResource* map = getMap();
   if (!map)
      return false;
   // Starting at 1 means that a hit exactly at the end point does not count. With hits at 0.7 and
   // 0.3, the one at 0.3 is kept whatever the brush order.
   F32 bestT = 1.0f;
   Point3F bestNormal(0.0f, 0.0f, 1.0f);
   U32 bestMaterial = 0;
   for (ConvexBrush* brush : map->brushes)
   {
      if (brush->status == ConvexBrush::Excluded)
         continue;
      RayInfo hit;
      if (brush->castRay(start, end, &hit) && hit.t < bestT)
      {
         bestT = hit.t;
         bestNormal = hit.normal;
         bestMaterial = hit.material;
      }
   }
   // A miss leaves bestT at 1 and fails here, as does a negative t. The caller's info is written
   // only after this test.
   if (!(bestT >= 0.0f && bestT < 1.0f))
      return false;
   info->t = bestT;
   info->normal = bestNormal;
   info->material = bestMaterial;
   info->point = start + (end - start) * bestT;
   info->object = this;
   info->face = U32(-1);
   return true;
}

//------------------------------------------------------------------------------
// Drawing

bool InteriorMap::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   // The result is false either way; drawing is asked for through the inserted image alone.
   if (state->isObjectRendered(this))
   {
      state->insertObjectImage(this, false, SceneRenderImage::SortNormal);
   }
   return false;
}

void InteriorMap::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!OpenGL::isLoaded() || !getMap())
      return;
   // Other draw styles (random colours, light maps, nothing) are not made: every style draws as 0.
   if (materialWhite)
   {
      const GLfloat white[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
   }
   // Both matrices and the viewport are saved because setupBaseProjection and the object's
   // transform replace them; they are put back after drawing.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   const RectI viewport = dgl::getViewport();
   state->setupBaseProjection();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   // OpenGL applies the last multiplied matrix first, so a vertex takes the brush's transform,
   // then the scale, then the object's transform.
   dgl::multMatrix(mObjToWorld);
   glScalef(mObjScale.x, mObjScale.y, mObjScale.z);

   drawBrushes();

   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
}

void InteriorMap::drawBrushes()
{
   InteriorMapResource* map = getMap();
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glEnable(GL_TEXTURE_2D);
   const U32 blankName = blankTexture ? blankTexture->getGLName() : 0;
   glBindTexture(GL_TEXTURE_2D, blankName);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   // Hidden faces are skipped below, so no drawn face equals this value and the first one binds
   // its texture.
   S32 lastMaterial = ConvexBrush::HiddenMaterial;

   for (ConvexBrush* brush : map->brushes)
   {
      if (!brush->isDrawnOrCollided())
         continue;
      // Pushed per brush, so that one brush's transform does not carry over into the next.
      glPushMatrix();
      dgl::multMatrix(brush->transform);
      for (U32 f = 0; f < brush->getFaceCount(); f++)
      {
         const S32 material = brush->getFaceMaterial(f);
         if (material == ConvexBrush::HiddenMaterial)
            continue;
         if (material != lastMaterial)
         {
            if (const TextureHandle* texture = usableTexture(material))
            {
               glBindTexture(GL_TEXTURE_2D, texture->getGLName());
               lastMaterial = material;
            }
            else
            {
               // With lastMaterial at -1, a following face with a real texture sees a change and
               // binds it again.
               glBindTexture(GL_TEXTURE_2D, blankName);
               lastMaterial = -1;
            }
         }
         brush->debugRenderFace(f, false);
      }
      glPopMatrix();
   }

   // Unit 0 is handled last so that it stays the active unit for whatever draws next.
   glActiveTextureARB(GL_TEXTURE1_ARB);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_TEXTURE_2D);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_TEXTURE_2D);
}
