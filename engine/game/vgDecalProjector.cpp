// The decal projector and the client's direct decal functions.
//
// Ghost update (vgDecalProjector::packUpdate), after GameBase's and whatever the mask:
//   transform (affine); flag drop valid; when set: drop point x, y, z and normal x, y, z (F32 each)
// The decal's datablock is the object's own, sent by GameBase's part.
#include "game/vgDecalProjector.h"

#include <cstdio>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "dgl/glBinding.h"
#include "game/shapeBase.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneState.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "game/decalData.h"

// Finds where a ray from a placed object meets the terrain or an interior and keeps a decal there
// on the clients. The server casts when the object is moved, edited or first packed, and
// packUpdate sends the transform with the stored drop. A ghost does not cast: unpackUpdate stores
// what was sent, and placeDecal swaps the decal filed under the ghost's id. The two console
// functions at the end hand decals straight to the same manager, with no projector behind them.
IMPLEMENT_CO_NETOBJECT_V1(vgDecalProjector);

namespace
{
   const char* const NoDropObject = "Error in _vgDropDecal: no drop object found.";

   /// A script point "x y z"; one that does not parse keeps its default.
   Point3F scriptPoint(const char* text, const Point3F& fallback)
   {
      // sscanf can fill some coordinates before it stops: for "1 2" it sets x and y and returns 2.
      // Giving back the whole fallback keeps such a half-read point from getting out.
      Point3F p = fallback;
      if (std::sscanf(text, "%f %f %f", &p.x, &p.y, &p.z) != 3)
         return fallback;
      return p;
   }
}

vgDecalProjector::vgDecalProjector()
{
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
   // onRemove takes the decal away with the ghost, so a ghost that went out of scope would lose
   // it; ScopeAlways keeps the ghost wherever the viewer is.
   mNetFlags |= Ghostable | ScopeAlways;
}

vgDecalProjector::~vgDecalProjector() = default;

bool vgDecalProjector::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The world box is derived from mObjBox, so this unit cube must be set before updateWorldBox,
   // and both before the object enters the scene.
   mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
   updateWorldBox();
   setRenderTransform(getTransform());
   addToScene();
   // A ghost reads its first update before it has an id, the key its decal is filed under.
   placeDecal();
   return true;
}

void vgDecalProjector::onRemove()
{
   // The decal is withdrawn first, while the object is still registered under the id that serves
   // as its key.
   if (isGhost() && gDecalManager)
      gDecalManager->removeDecal(ownerKey());
   removeFromScene();
   Parent::onRemove();
}

void vgDecalProjector::afterInspectorApply()
{
   Parent::afterInspectorApply();
   findDropPoint();
   markDirty(0xFFFFFFFF);
}

void vgDecalProjector::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   findDropPoint();
   markDirty(0xFFFFFFFF);
}

void vgDecalProjector::findDropPoint()
{
   mDropValid = false;
   mDropPoint.set(0.0f, 0.0f, 0.0f);
   mDropNormal.set(0.0f, 0.0f, 0.0f);
   if (isGhost())
      return;
   const Point3F start = getPosition();
   // Column 2 is the object's z axis. Unrotated at (0, 0, 50), the ray runs up to (0, 0, 150);
   // turned over, it runs down to (0, 0, -50). On a miss the drop stays invalid with the zeros set
   // above.
   const Point3F end = start + getTransform().getColumn(2) * DropDistance;
   RayInfo info;
   if (!gServerContainer.castRay(start, end, TerrainObjectType | InteriorObjectType, &info))
   {
      Con::errorf("%s", NoDropObject);
      return;
   }
   mDropPoint = info.point;
   mDropNormal = info.normal;
   mDropValid = true;
   markDirty(0xFFFFFFFF);
}

U32 vgDecalProjector::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // Done once per object, not per connection. The cast is repeated here whatever an earlier
   // setTransform found, so geometry that entered the server container since then counts. It must
   // precede the writes below, which send its result.
   if (mNeedsFirstDrop && !isGhost())
   {
      mNeedsFirstDrop = false;
      findDropPoint();
   }
   stream->writeAffineTransform(getTransform().m);
   if (stream->writeFlag(mDropValid))
      for (F32 value : { mDropPoint.x, mDropPoint.y, mDropPoint.z, mDropNormal.x, mDropNormal.y, mDropNormal.z })
         stream->write(value);
   return retMask;
}

void vgDecalProjector::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   MatrixF transform;
   stream->readAffineTransform(transform.m);
   bool valid = stream->readFlag();
   Point3F point(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
   if (valid)
      for (F32* value : { &point.x, &point.y, &point.z, &normal.x, &normal.y, &normal.z })
         stream->read(value);
   // A drop point or normal is taken as sent: the decal's corners are plain arithmetic on it.
   if (!stream->isValid())
   {
      Con::errorf("vgDecalProjector::unpackUpdate - bad projector update");
      stream->setError();
      return;
   }
   // setTransform comes before the three assignments because it calls findDropPoint, which on a
   // ghost only clears the drop. In the other order the received drop would be wiped and
   // placeDecal would lay nothing.
   setTransform(transform);
   mDropValid = valid;
   mDropPoint = point;
   mDropNormal = normal;
   placeDecal();
}

bool vgDecalProjector::onNewDataBlock(GameBaseData* dataBlock)
{
   // A datablock of another kind leaves the projector without a decal.
   DecalData* data = dynamic_cast<DecalData*>(dataBlock);
   // The old decal goes while mDecalData still names its datablock. The new one is laid by the
   // placeDecal call that ends unpackUpdate.
   if (data != mDecalData && isGhost() && gDecalManager)
      gDecalManager->removeDecal(ownerKey());
   mDecalData = data;
   return Parent::onNewDataBlock(dataBlock);
}

void vgDecalProjector::placeDecal()
{
   if (!isGhost() || !isProperlyAdded() || !mDecalData || !gDecalManager)
      return;
   // Removing before the validity test means that a projector whose new ray hit nothing also loses
   // its earlier decal. The object's x axis becomes the decal's tangent.
   gDecalManager->removeDecal(ownerKey());
   if (mDropValid)
      gDecalManager->addDecal(mDropPoint, getTransform().getColumn(0), mDropNormal, getScale(), mDecalData, ownerKey());
}

bool vgDecalProjector::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!missionEditorActive || !takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, true, SceneRenderImage::SortLast);
   return false;
}

void vgDecalProjector::renderObject(SceneState*, SceneRenderImage*)
{
   glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
   glBlendFunc(GL_ONE, GL_ZERO);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_LIGHTING);
   const Point3F start = getPosition();
   // The ends are world positions, so no matrix is pushed. The line is 10 units against a ray of
   // 100: it shows the direction, not the spot that was hit.
   const Point3F end = start + getTransform().getColumn(2) * 10.0f;
   glColor3f(0.0f, 1.0f, 0.0f);
   glBegin(GL_LINES);
   glVertex3f(start.x, start.y, start.z);
   glVertex3f(end.x, end.y, end.z);
   glEnd();
   glPopAttrib();
}

namespace
{
   /// The four points and the datablock of the two functions; false without a decal datablock.
   bool decalArguments(const char** argv, Point3F& pos, Point3F& tangent, Point3F& normal, Point3F& scale,
                       DecalData*& data)
   {
      pos = scriptPoint(argv[1], Point3F(0.0f, 0.0f, 0.0f));
      tangent = scriptPoint(argv[2], Point3F(1.0f, 0.0f, 0.0f));
      normal = scriptPoint(argv[3], Point3F(0.0f, 0.0f, 1.0f));
      scale = scriptPoint(argv[4], Point3F(1.0f, 1.0f, 1.0f));
      // An unknown name and an object of another kind both end as null here, which is the only way
      // the arguments are refused; bad points fall back to defaults.
      data = dynamic_cast<DecalData*>(Sim::findObject(argv[5]));
      return data != nullptr;
   }
}

ConsoleFunction(_vgCreateDecal, void, 6, 6,
                "(Point3F pos, Point3F tandir, Point3F norm, Point3F scale, decalDataBlock) - this method must be "
                "called on the client side!")
{
   Point3F pos, tangent, normal, scale;
   DecalData* data;
   if (decalArguments(argv, pos, tangent, normal, scale, data) && gDecalManager)
      gDecalManager->addDecal(pos, tangent, normal, scale, data);
}

ConsoleFunction(_vgDropDecal, void, 6, 6,
                "(Point3F pos, Point3F tandir, Point3F norm, Point3F scale, decalDataBlock) - this method must be "
                "called on the client side! This method drops a decal onto the interior or terrain directly below "
                "the given position.")
{
   Point3F pos, tangent, normal, scale;
   DecalData* data;
   if (!decalArguments(argv, pos, tangent, normal, scale, data))
      return;
   RayInfo info;
   // The ray goes straight down the world's z axis: from (5, 5, 120) it ends at (5, 5, 20). The
   // decal takes its point and normal from the hit, its tangent and scale from the caller.
   if (!gClientContainer.castRay(pos, pos - Point3F(0.0f, 0.0f, vgDecalProjector::DropDistance),
                                 TerrainObjectType | InteriorObjectType, &info))
   {
      Con::errorf("%s", NoDropObject);
      return;
   }
   if (gDecalManager)
      gDecalManager->addDecal(info.point, tangent, info.normal, scale, data);
}
