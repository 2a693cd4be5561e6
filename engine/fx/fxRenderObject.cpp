// The render object and its ghost update.
//
// Ghost update (fxRenderObject::packUpdate), after NetObject's (nothing):
//   flag (mask & 0x1): transform (affine), Texture (string, 255), QuadSize F32, QuadRotateSpeed F32,
//                      ObjColor (4 bytes r g b a)
#include "fx/fxRenderObject.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "game/fxBase/fxFlareSprite.h"
#include "platform/platformTimer.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

// Draws one textured, spinning square and keeps it in step between server and clients. The server
// packs the transform and all settings into a single block under one mask bit; the ghost unpacks
// it, loads the texture and refits its box. The first update arrives before onAdd, which then does
// the loading, while later updates load at once. Each draw advances the spin from the virtual
// clock, so the angle is local to the client and is not sent.
IMPLEMENT_CO_NETOBJECT_V1(fxRenderObject);

fxRenderObject::fxRenderObject()
{
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
   mNetFlags |= Ghostable;
   mTextureName = gStringTable->insert("");
}

fxRenderObject::~fxRenderObject() = default;

void fxRenderObject::declareFields()
{
   Parent::declareFields();
   addField("QuadSize", TypeF32, Offset(mQuadSize, fxRenderObject));
   addField("QuadRotateSpeed", TypeF32, Offset(mQuadRotateSpeed, fxRenderObject));
   addField("Texture", TypeFilename, Offset(mTextureName, fxRenderObject));
   addField("ObjColor", TypeColorI, Offset(mObjColor, fxRenderObject));
}

void fxRenderObject::initObjectBox()
{
   // Half the side: a QuadSize of 5 gives -2.5 to 2.5 in x and z, with a fixed half unit each way
   // in y. Run this again whenever the size changes, or culling works with the old box.
   const F32 h = mQuadSize * 0.5f;
   mObjBox.min.set(-h, -0.5f, -h);
   mObjBox.max.set(h, 0.5f, h);
   updateWorldBox();
   setRenderTransform(getTransform());
}

bool fxRenderObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The update that named the texture came before the add: loaded now, a texture missing while
   // the client may still ask for it fails the add, so that it is downloaded rather than never drawn.
   if (isGhost())
   {
      const U32 mark = NetConnection::missingFilesMark();
      loadTexture();
      if (!mTexture && NetConnection::lacksFilesSince(mark))
         return false;
   }
   initObjectBox();
   addToScene();
   return true;
}

void fxRenderObject::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

void fxRenderObject::afterInspectorApply()
{
   Parent::afterInspectorApply();
   markDirty(fxRenderObjectMask);
}

U32 fxRenderObject::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // The order and the types written here must match the reads in unpackUpdate exactly.
   if (stream->writeFlag(mask & fxRenderObjectMask))
   {
      stream->writeAffineTransform(getTransform().m);
      stream->writeString(mTextureName ? mTextureName : "");
      stream->write(mQuadSize);
      stream->write(mQuadRotateSpeed);
      stream->write(mObjColor.red);
      stream->write(mObjColor.green);
      stream->write(mObjColor.blue);
      stream->write(mObjColor.alpha);
   }
   return retMask;
}

void fxRenderObject::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   MatrixF transform;
   stream->readAffineTransform(transform.m);
   // Room for the longest string of 255 characters and its terminator.
   char name[256];
   stream->readString(name);
   F32 size = 0.0f, speed = 0.0f;
   ColorI colour;
   stream->read(&size);
   stream->read(&speed);
   stream->read(&colour.red);
   stream->read(&colour.green);
   stream->read(&colour.blue);
   stream->read(&colour.alpha);
   // Everything was read into locals, so a broken update leaves the object as it was.
   if (!stream->isValid())
   {
      Con::errorf("fxRenderObject::unpackUpdate - bad render object update");
      stream->setError();
      return;
   }
   mTextureName = gStringTable->insert(name);
   setTransform(transform);
   mQuadSize = size;
   mQuadRotateSpeed = speed;
   mObjColor = colour;
   // Dropped even before the add, so the old picture is never kept under a new name.
   mTexture = TextureHandle();
   if (isProperlyAdded())
      loadTexture();
   initObjectBox();
}

void fxRenderObject::loadTexture()
{
   mTexture = TextureHandle();
   if (!mTextureName[0] || !TextureManager::isCreated())
      return;
   // The name comes from the server: only the game's own tree may be read.
   if (!ResourceManager::isValidWriteFileName(mTextureName))
      Con::errorf("fxRenderObject: refused the texture name '%s'", mTextureName);
   else
      mTexture = TextureHandle(mTextureName, NoMipTexture, true);
}

bool fxRenderObject::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, false, SceneRenderImage::SortNormal);
   // The result is false on every path, whether or not an image was queued.
   return false;
}

void fxRenderObject::advanceSpin()
{
   const U32 now = Platform::getVirtualMilliseconds();
   // The unsigned difference taken as signed survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is
   // 32 ms. At 90 degrees per second, 16 ms make a step of 1.44 degrees.
   const F32 dt = F32(S32(now - mLastRenderTime)) * 0.001f;
   // Moved on before the texture test, so a texture that turns up later does not start with the
   // whole wait as one turn.
   mLastRenderTime = now;
   if (!mTexture)
      return;
   // A spin past floats would turn the quad by no angle at all, from then on: that step is not taken.
   const F32 step = std::fmod(dt * mQuadRotateSpeed, 360.0f);
   if (std::isfinite(step))
      mSpinAngle += step;
}

void fxRenderObject::renderObject(SceneState* state, SceneRenderImage*)
{
   advanceSpin();
   if (!mTexture)
      return;
   // The viewport and both matrices are saved here and put back at the end, so the objects drawn
   // next find them unchanged.
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupBaseProjection();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   dgl::multMatrix(getTransform());
   // Multiplied after the object's transform, so the turn is about the object's own z axis and not
   // the world's.
   glRotatef(mSpinAngle, 0.0f, 0.0f, 1.0f);

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, mTexture.getGLName());
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   fxFlareSprite::drawQuad(mQuadSize * 0.5f, 0.0f);

   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   // Modelview is still the current mode, so this pop matches the second push; the projection
   // follows.
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
}
