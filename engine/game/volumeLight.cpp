// Volume lights: the shaft's fields and setters, its update and its draw.
//
// Ghost update (volumeLight::packUpdate), after vgLightObject's and whatever the mask:
//   transform (affine); texture name (string, 255)
//   lpDistance, ShootDistance, Xextent, Yextent (F32); SubdivideU, SubdivideV (S32)
//   FootColour, TailColour (4 bytes each)
#include "game/volumeLight.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sceneGraph/sceneState.h"

// Keeps the sizes, colours and texture of a light shaft in step between server and ghosts, and
// draws the shaft as one textured quad plus two crossed sets of blended slices. Each setter stores
// its value and calls changed(), which asks for a ghost update; setters whose value shapes the
// object box renew it first. packUpdate and unpackUpdate must handle the same values in the same
// order. For drawing, queueRenderImages inserts an image, renderObject prepares the matrices and
// renderVolume issues the geometry in object space.
IMPLEMENT_CO_NETOBJECT_V1(volumeLight);

namespace
{
   /// A foot point's far end: away from the virtual light at (0, 0, -lpDistance).
   Point3F farPoint(const Point3F& foot, F32 lpDistance, F32 shootDistance)
   {
      // With lpDistance 8 and shootDistance 15, foot (3, 0, 0) gives the direction (3, 0, 8) /
      // 8.54 and the far point (8.27, 0, 14.04).
      Point3F direction(foot.x, foot.y, lpDistance);
      direction.normalize();
      return foot + direction * shootDistance;
   }

   void vertex(const ColorF& colour, F32 s, F32 t, const Point3F& p)
   {
      // glVertex3f takes the colour and texture coordinate current at that moment, so both are set
      // before it.
      glColor4f(colour.red, colour.green, colour.blue, colour.alpha);
      glTexCoord2f(s, t);
      glVertex3f(p.x, p.y, p.z);
   }
}

volumeLight::volumeLight()
{
   // The header gives this member no initialiser, and onAdd and packUpdate read it.
   mTextureName = gStringTable->insert("");
}

volumeLight::~volumeLight() = default;

void volumeLight::declareFields()
{
   Parent::declareFields();
   // Fields are bound to the members by offset, so writing one runs no setter; onAdd and
   // afterInspectorApply renew the box for that reason.
   addField("Texture", TypeFilename, Offset(mTextureName, volumeLight));
   addField("lpDistance", TypeF32, Offset(mLpDistance, volumeLight));
   addField("ShootDistance", TypeF32, Offset(mShootDistance, volumeLight));
   addField("Xextent", TypeF32, Offset(mXExtent, volumeLight));
   addField("Yextent", TypeF32, Offset(mYExtent, volumeLight));
   addField("SubdivideU", TypeS32, Offset(mSubdivideU, volumeLight));
   addField("SubdivideV", TypeS32, Offset(mSubdivideV, volumeLight));
   addField("FootColour", TypeColorF, Offset(mFootColour, volumeLight));
   addField("TailColour", TypeColorF, Offset(mTailColour, volumeLight));
}

bool volumeLight::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Loads a texture named through the field; one already taken in by setLightTexture is kept.
   if (mTextureName && mTextureName[0] && !mLightTexture)
      setLightTexture(mTextureName);
   renewBox();
   mAdded = true;
   return true;
}

void volumeLight::onRemove()
{
   mAdded = false;
   mLightTexture.unlock();
   Parent::onRemove();
}

void volumeLight::afterInspectorApply()
{
   renewBox();
   Parent::afterInspectorApply();
   markDirty(fxLightConfigChangeMask);
}

void volumeLight::initObjectBox()
{
   // The box reaches a full extent to each side of the origin, the foot only half of one: an
   // extent of 6 gives a box from -6 to 6 and a foot from -3 to 3.
   mObjBox = Box3F(Point3F(-mXExtent, -mYExtent, -mShootDistance), Point3F(mXExtent, mYExtent, mShootDistance), true);
   updateWorldBox();
   updateRenderWorldBox();
}

void volumeLight::renewBox()
{
   // The box comes from the shoot distance and the two extents alone, so the setters of the other
   // values do not call this.
   initObjectBox();
   setRenderTransform(getTransform());
}

void volumeLight::changed()
{
   // A ghost gets here too, when unpackUpdate calls setLightTexture, and has no update to send.
   if (!isGhost())
      markDirty(fxLightConfigChangeMask);
}

void volumeLight::setLightTexture(const char* name)
{
   // A null name counts as empty. An empty name leaves the handle without a texture, and
   // queueRenderImages then skips the light.
   mTextureName = gStringTable->insert(name ? name : "");
   mLightTexture.unlock();
   if (mTextureName[0])
      mLightTexture.set(mTextureName, NoMipTexture, true);
   changed();
}

void volumeLight::setLpDistance(F32 value)
{
   // A larger value makes the shaft spread less: for a foot point at x = 3 and a shoot distance of
   // 15, the far end moves out by 5.27 at 8 but by only 1.49 at 30.
   mLpDistance = value;
   changed();
}

void volumeLight::setShootDistance(F32 value)
{
   mShootDistance = value;
   renewBox();
   changed();
}

void volumeLight::setXExtent(F32 value)
{
   mXExtent = value;
   renewBox();
   changed();
}

void volumeLight::setYExtent(F32 value)
{
   mYExtent = value;
   renewBox();
   changed();
}

void volumeLight::setSubdivideU(S32 value)
{
   // Kept as given, also when negative or huge; renderVolume limits what is drawn.
   mSubdivideU = value;
   changed();
}

void volumeLight::setSubdivideV(S32 value)
{
   mSubdivideV = value;
   changed();
}

void volumeLight::setFootColour(const ColorF& colour)
{
   // The alpha counts only for the near edges of the slices, as the foot quad is drawn with alpha
   // 1.
   mFootColour = colour;
   changed();
}

void volumeLight::setTailColour(const ColorF& colour)
{
   mTailColour = colour;
   changed();
}

U32 volumeLight::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   // The parent's mask is returned unchanged: this class writes all its values each time and has
   // nothing left over for a later update.
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   stream->writeAffineTransform(getTransform().m);
   stream->writeString(mTextureName);
   for (F32 value : { mLpDistance, mShootDistance, mXExtent, mYExtent })
      stream->write(value);
   stream->write(mSubdivideU);
   stream->write(mSubdivideV);
   stream->write(mFootColour);
   stream->write(mTailColour);
   return retMask;
}

void volumeLight::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   MatrixF transform;
   stream->readAffineTransform(transform.m);
   // Room for the 255 characters of the format and the terminator.
   char name[256];
   stream->readString(name);
   // Everything is read into locals first, so that a broken stream leaves this class's members as
   // they were.
   F32 sizes[4] = { mLpDistance, mShootDistance, mXExtent, mYExtent };
   for (F32& value : sizes)
      stream->read(&value);
   S32 slicesU = 1, slicesV = 1;
   stream->read(&slicesU);
   stream->read(&slicesV);
   ColorF foot, tail;
   stream->read(&foot);
   stream->read(&tail);
   if (!stream->isValid())
   {
      stream->setError();
      return;
   }
   // The name comes with every update, so the texture is loaded again only if the name differs or
   // no texture is held.
   if (Str::compare(name, mTextureName) != 0 || !mLightTexture)
      setLightTexture(name);
   // Taken as the server holds them: a box they make of no number overlaps nothing and is not drawn.
   mLpDistance = sizes[0];
   mShootDistance = sizes[1];
   mXExtent = sizes[2];
   mYExtent = sizes[3];
   mSubdivideU = slicesU;
   mSubdivideV = slicesV;
   mFootColour = foot;
   mTailColour = tail;
   // The transform goes in before renewBox, which copies it to the render transform and builds the
   // box from the new sizes.
   setTransform(transform);
   renewBox();
}

bool volumeLight::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!mEnable || !mLightTexture || !state->isObjectRendered(this))
      return false;
   // The image is sorted by a point, which can be set only once insertObjectImage has returned the
   // image.
   state->setImageRefPoint(this, state->insertObjectImage(this, true, SceneRenderImage::SortPoint));
   return false;
}

void volumeLight::renderObject(SceneState* state, SceneRenderImage* image)
{
   Parent::renderObject(state, image);
   mLastRenderTime = Platform::getVirtualMilliseconds();
   // Saved before setupBaseProjection and put back at the end, so that later drawing keeps its
   // viewport.
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupBaseProjection();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   dgl::multMatrix(getRenderTransform());
   renderVolume();
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   // glPopMatrix acts on the current matrix mode, so each stack is selected before its pop; model
   // view is left selected.
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   dgl::setViewport(viewport);
}

void volumeLight::renderVolume()
{
   // A negative count draws no slices in its direction; 0 divides as 1 (its one slice at 0). A huge
   // count (a server's) would stall every frame: drawn as at most MaxSubdivisions.
   const S32 slicesU = std::min(mSubdivideU, MaxSubdivisions);
   const S32 slicesV = std::min(mSubdivideV, MaxSubdivisions);
   // The loops below include both ends, so a count of 32 draws 33 slices, with t running from 0 to
   // 1 in steps of 1/32.
   const F32 divideU = F32(std::max(slicesU, 1));
   const F32 divideV = F32(std::max(slicesV, 1));
   const F32 hx = mXExtent * 0.5f;
   const F32 hy = mYExtent * 0.5f;
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
   // Source colour is scaled by its alpha and added to the screen, so the default tail colour, all
   // zeros, adds nothing and the shaft fades out.
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glBindTexture(GL_TEXTURE_2D, mLightTexture ? mLightTexture.getGLName() : 0);

   // The foot writes depth so that the slices behind it stay hidden.
   glEnable(GL_DEPTH_TEST);
   glDepthMask(GL_TRUE);
   const ColorF foot(mFootColour.red, mFootColour.green, mFootColour.blue, 1.0f);
   glBegin(GL_QUADS);
   vertex(foot, 0.0f, 0.0f, Point3F(-hx, -hy, 0.0f));
   vertex(foot, 1.0f, 0.0f, Point3F(hx, -hy, 0.0f));
   vertex(foot, 1.0f, 1.0f, Point3F(hx, hy, 0.0f));
   vertex(foot, 0.0f, 1.0f, Point3F(-hx, hy, 0.0f));
   glEnd();
   // The slices still test depth but do not write it, or the ones drawn first would hide parts of
   // the others.
   glDepthMask(GL_FALSE);

   glBegin(GL_QUADS);
   for (S32 n = slicesU; n >= 0; n--)
   {
      // Each step is one slice at a fixed x. With the default sizes t = 1 gives x = 3, and its
      // edge at y = -3 ends at about (7.97, -7.97, 13.25).
      const F32 t = F32(n) / divideU;
      const F32 x = t * mXExtent - hx;
      const Point3F nearFar = farPoint(Point3F(x, -hy, 0.0f), mLpDistance, mShootDistance);
      const Point3F farFar = farPoint(Point3F(x, hy, 0.0f), mLpDistance, mShootDistance);
      vertex(mFootColour, t, 0.0f, Point3F(x, -hy, 0.0f));
      vertex(mFootColour, t, 0.5f, Point3F(x, 0.0f, 0.0f));
      // The slice is two quads that meet at y = 0. Both edge points lie equally far from that
      // line, so their far ends share x and z and the halves join without a gap.
      vertex(mTailColour, t, 0.5f, Point3F(nearFar.x, 0.0f, nearFar.z));
      vertex(mTailColour, t, 0.0f, nearFar);
      vertex(mFootColour, t, 0.5f, Point3F(x, 0.0f, 0.0f));
      vertex(mFootColour, t, 1.0f, Point3F(x, hy, 0.0f));
      vertex(mTailColour, t, 1.0f, farFar);
      vertex(mTailColour, t, 0.5f, Point3F(farFar.x, 0.0f, farFar.z));
   }
   for (S32 i = 0; i <= slicesV; i++)
   {
      // The same construction with x and y exchanged: slices at a fixed y, split at x = 0.
      const F32 t = F32(i) / divideV;
      const F32 y = t * mYExtent - hy;
      const Point3F nearFar = farPoint(Point3F(-hx, y, 0.0f), mLpDistance, mShootDistance);
      const Point3F farFar = farPoint(Point3F(hx, y, 0.0f), mLpDistance, mShootDistance);
      vertex(mFootColour, 0.0f, t, Point3F(-hx, y, 0.0f));
      vertex(mFootColour, 0.5f, t, Point3F(0.0f, y, 0.0f));
      vertex(mTailColour, 0.5f, t, Point3F(0.0f, nearFar.y, nearFar.z));
      vertex(mTailColour, 0.0f, t, nearFar);
      vertex(mFootColour, 0.5f, t, Point3F(0.0f, y, 0.0f));
      vertex(mFootColour, 1.0f, t, Point3F(hx, y, 0.0f));
      vertex(mTailColour, 1.0f, t, farFar);
      vertex(mTailColour, 0.5f, t, Point3F(0.0f, farFar.y, farFar.z));
   }
   glEnd();
   // Depth writing goes back on for whatever is drawn next.
   glDepthMask(GL_TRUE);
}

namespace
{
   F32 number(const char* text)
   {
      return F32(Str::toFloat(text));
   }

   ColorF colourOf(const char** argv)
   {
      // argv[0] and argv[1] are the method name and the object, so values start at 2; the fixed
      // count of 6 arguments guarantees argv[5].
      return ColorF(number(argv[2]), number(argv[3]), number(argv[4]), number(argv[5]));
   }
}

// The script methods go through the setters, so box renewal and ghost updates follow as they do
// for calls from code.
ConsoleMethod(volumeLight, setLTexture, void, 3, 3, "vlight.setTexture(bitmap)")
{
   object->setLightTexture(argv[2]);
}

ConsoleMethod(volumeLight, setlpDistance, void, 3, 3, "vlight.setlpDistance(value)")
{
   object->setLpDistance(number(argv[2]));
}

ConsoleMethod(volumeLight, setShootDistance, void, 3, 3, "vlight.setShootDistance(value)")
{
   object->setShootDistance(number(argv[2]));
}

ConsoleMethod(volumeLight, setXextent, void, 3, 3, "vlight.setXextent(value)")
{
   object->setXExtent(number(argv[2]));
}

ConsoleMethod(volumeLight, setYextent, void, 3, 3, "vlight.setYextent(value)")
{
   object->setYExtent(number(argv[2]));
}

ConsoleMethod(volumeLight, setSubdivideU, void, 3, 3, "vlight.setSubdivideU(value)")
{
   object->setSubdivideU(Str::toInt(argv[2]));
}

ConsoleMethod(volumeLight, setSubdivideV, void, 3, 3, "vlight.setSubdivideV(value)")
{
   object->setSubdivideV(Str::toInt(argv[2]));
}

ConsoleMethod(volumeLight, setfootColour, void, 6, 6, "vlight.setfootColour(r, g, b, a)")
{
   object->setFootColour(colourOf(argv));
}

ConsoleMethod(volumeLight, settailColour, void, 6, 6, "vlight.settailColour(r, g, b, a)")
{
   object->setTailColour(colourOf(argv));
}
