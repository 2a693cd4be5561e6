// What the game sees of a player beside its motion: the eye and camera, where its weapon fires
// from, the drawn body and images (first person, cloak, environment map, fog, shadow), dismounting,
// damage by body region with the corpse it leaves, and the player's script methods.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/gameConnection.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "player/player.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "ts/tsShapeInstance.h"

namespace
{
   /// The cloak texture crawls one step per cloaked player drawn; the two periods differ so that
   /// it does not repeat soon.
   U32 gCloakA = 0;
   U32 gCloakB = 0;

   /// The rotation of the look angles: yaw about z, then pitch about x.
   MatrixF headRotation(const Point3F& head)
   {
      // Pitch acts first, in the head's own frame, and yaw then turns the result about z. head.y
      // is not read, so the look has no roll.
      MatrixF pitch(Euler3F(head.x, 0.0f, 0.0f));
      MatrixF yaw(Euler3F(0.0f, 0.0f, head.z));
      MatrixF result;
      result.mul(yaw, pitch);
      return result;
   }

   void distanceAndFog(SceneState* state, SceneObject* object, F32* dist, F32* fog)
   {
      // Both ends are the drawn ones, so the fog fits the interpolated position on screen and not
      // the last tick's. The floor of 0.01 keeps the distance above zero when the camera sits on
      // the object.
      const Point3F camera = state->getCameraPosition();
      const Point3F position = object->getRenderPosition();
      *dist = std::max((position - camera).len(), 0.01f);
      *fog = state->getHazeAndFog(*dist, position.z - camera.z);
   }

   void setupFog(SceneState* state, F32 fog)
   {
      const ColorF& colour = state->getFogColor();
      TSShapeInstance::setupFog(fog, Point3F(colour.red, colour.green, colour.blue));
   }

   Container* containerOf(SceneObject* object)
   {
      // An object that is in no container yet still needs a world to cast rays in: the client's
      // for a ghost, the server's otherwise.
      if (object->getContainer())
         return object->getContainer();
      return object->isGhost() ? &gClientContainer : &gServerContainer;
   }

   // Indexed by row + column in getDamageLocation: rows start at 0 (back), 3 (middle) and 6
   // (front), columns add 0 (left) to 2 (right). The order of the names must keep to that.
   const char* const HeadQuadrants[9] = {
      "left_back",    "middle_back", "right_back",   "left_middle", "middle_middle",
      "right_middle", "left_front",  "middle_front", "right_front",
   };
}

F32 Player::cloakAlpha(F32 cloakLevel)
{
   // Level 0 gives 1.0 (opaque), 0.5 gives 0.52 and 1 gives 0.04, so a fully cloaked player keeps
   // a faint trace.
   return (1.0f - cloakLevel) * 0.96f + 0.04f;
}

//--- eye and camera ---------------------------------------------------------------------------------

void Player::eyeTransform(const MatrixF& objectTransform, MatrixF* mat)
{
   MatrixF local = headRotation(mHead);
   Point3F eye;
   // Without an eye node or a shape the eye falls back to the middle of the object box, so a
   // caller gets a usable transform in either case.
   if (mDataBlock && mDataBlock->eyeNode != -1 && mShapeInstance)
      eye = mShapeInstance->getNodeTransform(mDataBlock->eyeNode).getPosition();
   else
      eye = mObjBox.getCenter();
   // The scale goes on the eye's position alone. Put into the matrix, it would also stretch the
   // rotation and skew what is seen or aimed through it.
   const Point3F& scale = getScale();
   local.setPosition(Point3F(eye.x * scale.x, eye.y * scale.y, eye.z * scale.z));
   mat->mul(objectTransform, local);
}

void Player::getEyeTransform(MatrixF* mat)
{
   eyeTransform(getTransform(), mat);
}

void Player::getRenderEyeTransform(MatrixF* mat)
{
   eyeTransform(getRenderTransform(), mat);
}

void Player::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot)
{
   // Someone steering the very object they sit on gets that object's camera. A control object that
   // is not the mount leaves the player's own camera in use.
   ShapeBase* control = mControlObject.get();
   if (control && control == getObjectMount())
   {
      control->getCameraParameters(min, max, offset, rot);
      return;
   }
   const F32 scale = getScale().y;
   *min = mDataBlock ? mDataBlock->cameraMinDist * scale : 0.2f;
   *max = mDataBlock ? mDataBlock->cameraMaxDist * scale : 0.0f;
   offset->set(0.0f, 0.0f, 0.0f);
   rot->identity();
}

//--- muzzle -----------------------------------------------------------------------------------------

void Player::muzzleTransform(U32 slot, bool render, MatrixF* mat)
{
   // The ray runs from the image's mount point to its retraction point. A hit moves the retraction
   // point to the surface; with no hit the parent's muzzle transform replaces the whole matrix.
   // The Parent:: calls are qualified because the plain names would come back into this method.
   MatrixF retraction, image;
   if (render)
   {
      getRenderRetractionTransform(slot, &retraction);
      getRenderImageTransform(slot, &image);
   }
   else
   {
      getRetractionTransform(slot, &retraction);
      getImageTransform(slot, &image);
   }

   // A weapon pushed into a wall fires from the wall's surface, not from inside it.
   disableCollision();
   // The player's own collision is off during the ray, or the ray could stop at its own body. Each
   // path has to reach the enableCollision below. A player that is not Enabled casts no ray and
   // takes the parent's muzzle.
   RayInfo hit;
   if (getDamageState() == Enabled &&
       containerOf(this)->castRay(image.getPosition(), retraction.getPosition(), 0xFFFFFFFF, &hit))
   {
      Point3F point;
      point.interpolate(image.getPosition(), retraction.getPosition(), hit.t);
      retraction.setPosition(point);
   }
   else if (render)
      Parent::getRenderMuzzleTransform(slot, &retraction);
   else
      Parent::getMuzzleTransform(slot, &retraction);
   enableCollision();

   // A swimmer aims with its head like a runner.
   if (mActionAnimation.action < U32(PlayerData::NumTableActionAnims) ||
       S32(mActionAnimation.action) == mDataBlock->swimAction)
   {
      // Direction comes from the body's transform and the head's pitch, so the weapon's animation
      // does not sway the shot. The head's yaw is left out. mul writes the whole matrix, which is
      // why the muzzle's position is set after it. Other actions keep the muzzle's own rotation.
      MatrixF pitch(Euler3F(mHead.x, 0.0f, 0.0f));
      mat->mul(render ? getRenderTransform() : getTransform(), pitch);
      mat->setPosition(retraction.getPosition());
   }
   else
      *mat = retraction;
}

void Player::getMuzzleTransform(U32 slot, MatrixF* mat)
{
   muzzleTransform(slot, false, mat);
}

void Player::getRenderMuzzleTransform(U32 slot, MatrixF* mat)
{
   muzzleTransform(slot, true, mat);
}

//--- rendering --------------------------------------------------------------------------------------

bool Player::isFirstPersonControlObject()
{
   // False where there is no connection to a server, so code that runs on both sides can ask.
   GameConnection* connection = GameConnection::getConnectionToServer();
   return connection && connection->getControlObject() == this && connection->isFirstPerson();
}

void Player::prepClassRenderData()
{
   // The share of the barrel that is behind an obstacle, read later by renderMountedImage. A ray
   // stopped at t = 0.7 leaves 0.3. It is cleared first, so a player with no image in slot 0, or
   // with a clear ray, does not keep an old value. Water does not push the weapon back.
   mWeaponBackFraction = 0.0f;
   if (!getMountedImage(0))
      return;
   MatrixF image, retraction;
   getRenderImageTransform(0, &image);
   getRenderRetractionTransform(0, &retraction);
   disableCollision();
   RayInfo hit;
   if (containerOf(this)->castRay(image.getPosition(), retraction.getPosition(), ~U32(WaterObjectType), &hit) &&
       hit.t < 1.0f)
      mWeaponBackFraction = 1.0f - hit.t;
   enableCollision();
}

void Player::renderImage(SceneState* state, SceneRenderImage* image)
{
   const bool firstPerson = isFirstPersonControlObject();
   // A swimmer's strokes sweep its arms through its own eye: in first person it sees the water.
   const bool swimming = mDataBlock && mDataBlock->swimAction && S32(mActionAnimation.action) == mDataBlock->swimAction;
   // Others see the body without condition; its own player sees it in first person only if the
   // datablock and the preference both allow it and it is not swimming. A swimAction of 0 counts
   // as having no swim animation.
   const bool drawBody = !firstPerson || (mDataBlock && mDataBlock->renderFirstPerson && smRenderMyPlayer && !swimming);
   const bool cloaked = mCloakLevel != 0.0f;
   F32 dist, fog;
   distanceAndFog(state, this, &dist, &fog);

   // The level is the detail manager's for this frame, which may be coarser than the distance rule's.
   const bool bodyDrawn = drawBody && mShapeInstance && mShapeDetail.selectCurrent(mShapeInstance);
   if (bodyDrawn)
   {
      PROFILE_SCOPE("PlayerRenderPrimary");
      glPushMatrix();
      dgl::multMatrix(getRenderTransform());
      glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
      if (cloaked)
      {
         // The counters run over 0 to 127 and 0 to 126, so each offset below covers 0 to 1. As 128
         // and 127 share no factor, the same pair returns only after 128 * 127 = 16256 cloaked
         // draws.
         gCloakA = (gCloakA + 1) % 128;
         gCloakB = (gCloakB + 1) % 127;
         glMatrixMode(GL_TEXTURE);
         glPushMatrix();
         glTranslatef(F32(gCloakB) / 126.0f, F32(gCloakA) / 127.0f, 0.0f);
         // Back to the modelview stack, which the drawing below expects; the texture matrix stays
         // pushed until the cloaked branch after the render pops it.
         glMatrixMode(GL_MODELVIEW);
         const F32 alpha = cloakAlpha(mCloakLevel);
         // Blending starts once alpha falls under 0.99, which is a cloak level just above 0.01.
         // Below that the body still draws opaque, though already with the cloak texture.
         mShapeInstance->setAlphaAlways(alpha < 0.99f, alpha);
         mShapeInstance->setOverrideTexture(mCloakTexture);
      }
      else
         mShapeInstance->setAlphaAlways(false, 1.0f);

      if (!cloaked && mDataBlock && mDataBlock->emap && smEnvironmentMaps && state->getEnvironmentMap())
         mShapeInstance->setEnvironmentMap(state->getEnvironmentMap(), true, 1.0f);
      // Fog is off for a first person body, which is at the camera, and for a cloaked one, which
      // the fog colour would make stand out.
      setupFog(state, firstPerson || cloaked ? 0.0f : fog);
      mShapeInstance->animate();
      mShapeInstance->render(&mObjScale);
      // The shape instance keeps these settings between draws, so the map, and for a cloak the
      // texture and alpha, are put back here. Otherwise a later draw that sets none of them would
      // inherit them.
      mShapeInstance->setEnvironmentMap(TextureHandle(), false, 1.0f);

      if (cloaked)
      {
         glMatrixMode(GL_TEXTURE);
         glPopMatrix();
         glMatrixMode(GL_MODELVIEW);
         mShapeInstance->clearOverrideTexture();
         mShapeInstance->setAlphaAlways(false, 1.0f);
      }
      glPopMatrix();
   }

   // The shadow waits until the body's matrix is popped, and is drawn only with the translucent
   // image. A cloaked player casts none, as it would give the player away, nor does a mounted one.
   if (bodyDrawn && !cloaked && !isMounted() && image->isTranslucent)
   {
      PROFILE_SCOPE("PlayerRenderShadow");
      renderShadow(dist, fog);
   }

   if (!mShapeInstance || smRenderBoundingBox)
   {
      // Plain white lines, whatever the body's drawing left on.
      glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_LIGHTING);
      glDisable(GL_FOG);
      glDisable(GL_BLEND);
      glColor3f(1.0f, 1.0f, 1.0f);
      // A min.x of -1e9 marks a query box that has not been filled, so there is nothing to
      // outline. Both boxes are in world space, which holds here because the player's matrix is
      // already off the stack.
      if (mWorkingQueryBox.min.x != -1e9f)
         renderWireBox((mWorkingQueryBox.max - mWorkingQueryBox.min) * 0.5f, mWorkingQueryBox.getCenter());
      const Box3F box = mConvex.getBoundingBox();
      renderWireBox((box.max - box.min) * 0.5f, box.getCenter());
      glPopAttrib();
   }
}

void Player::renderMountedImage(SceneState* state, SceneRenderImage* image)
{
   PROFILE_SCOPE("PlayerRenderMounted");
   const S32 slot = getRenderImageSlot(image);
   if (slot < 0)
      return;
   if (isFirstPersonControlObject() && !smRenderMyItems)
      return;
   MountedImage& mounted = mMountedImageList[slot];
   TSShapeInstance* instance = mounted.shapeInstance;
   // Without a detail record for this frame selectCurrent fails and the image is not drawn.
   if (!mounted.dataBlock || !instance || !mounted.detail.selectCurrent(instance))
      return;
   F32 dist, fog;
   distanceAndFog(state, this, &dist, &fog);

   glPushMatrix();
   MatrixF at;
   getRenderImageTransform(U32(slot), &at);
   if (slot == 0 && mWeaponBackFraction != 0.0f && getDamageState() == Enabled)
   {
      // Pulled back from the wall along the barrel.
      MatrixF muzzle;
      getRenderMuzzleTransform(0, &muzzle);
      // The vector points from the muzzle back to the mount point. With a fraction of 0.3 the
      // image moves by 0.3 of that vector, away from what blocks it. Only slot 0 has a fraction,
      // set by prepClassRenderData, which therefore has to run before this.
      const Point3F back = (at.getPosition() - muzzle.getPosition()) * mWeaponBackFraction;
      at.setPosition(at.getPosition() + back);
   }
   dgl::multMatrix(at);

   const bool cloaked = mCloakLevel != 0.0f;
   // An image that is not cloakable stays opaque on a cloaked player, yet it still loses its
   // environment map and fog below, since those tests look at the player's cloak alone.
   if (mounted.dataBlock->cloakable && cloaked)
   {
      const F32 alpha = cloakAlpha(mCloakLevel);
      instance->setAlphaAlways(alpha < 0.99f, alpha);
   }
   else
      instance->setAlphaAlways(false, 1.0f);
   if (!cloaked && mounted.dataBlock->emap && smEnvironmentMaps && state->getEnvironmentMap())
      instance->setEnvironmentMap(state->getEnvironmentMap(), true, 1.0f);
   setupFog(state, isFirstPersonControlObject() || cloaked ? 0.0f : fog);
   instance->animate();
   instance->render();
   instance->setEnvironmentMap(TextureHandle(), false, 1.0f);
   instance->setAlphaAlways(false, 1.0f);
   glPopMatrix();
}

//--- mounting ---------------------------------------------------------------------------------------

void Player::onUnmount(ShapeBase* mountObject, S32 node)
{
   setActionThread(PlayerData::RootAnim, true, false, false);
   const MatrixF& mat = getTransform();
   // Column 1 is the direction the player faces. Only its heading is kept, so pitch and roll taken
   // from the mount are dropped and the player stands upright. Facing (0, 1, 0) gives a yaw of 0,
   // facing (1, 0, 0) gives +pi/2.
   const VectorF y = mat.getColumn(1);
   setPosition(mat.getPosition(), Point3F(0.0f, 0.0f, -std::atan2(-y.x, y.y)));
   Parent::onUnmount(mountObject, node);
}

bool Player::checkDismountPosition(const MatrixF& oldMatrix, const MatrixF& matrix)
{
   // A player that is not mounted has no mount to leave out of the test.
   ShapeBase* mount = getObjectMount();
   // Player and mount overlap the start of the path, so either could block its own test. Both are
   // switched back on below whatever the result, so an early return in between would leave them
   // without collision.
   disableCollision();
   if (mount)
      mount->disableCollision();
   Container* container = containerOf(this);
   const Point3F position = matrix.getPosition();
   RayInfo hit;
   // Two tests: the ray finds a wall between the old and the new place, which the box test at the
   // end point alone would miss; the box then finds out whether the body fits there.
   bool free = !container->castRay(oldMatrix.getPosition(), position, MoveMask, &hit);
   if (free)
   {
      // The box is moved but not turned: only the position of either matrix counts here.
      Box3F box = mObjBox;
      box.min += position;
      box.max += position;
      free = container->isBoxEmpty(box, MoveMask);
   }
   if (mount)
      mount->enableCollision();
   enableCollision();
   return free;
}

//--- damage -----------------------------------------------------------------------------------------

void Player::updateDamageLevel()
{
   if (!mDataBlock)
      return;
   // The state follows the damage on the server only; a ghost does not derive it here. Damage
   // equal to maxDamage already disables.
   if (!isGhost())
      setDamageState(mDamage >= mDataBlock->maxDamage ? Disabled : Enabled);
   // advancePos takes a step and not a target, hence the subtraction. Damage 25 at a
   // destroyedLevel of 100 with the thread at 0.1 advances it by 0.15. The test for a positive
   // level guards the division.
   if (mDamageThread && mShapeInstance && mDataBlock->destroyedLevel > 0.0f)
      mShapeInstance->advancePos(mDamageThread, mDamage / mDataBlock->destroyedLevel - mDamageThread->getPos());
}

void Player::updateDamageState()
{
   // Ray casts and box queries select by type mask, so the player carries exactly one of the two
   // types: a corpse is no longer found as a player, and becomes a player again if it is enabled.
   if (mDamageState == Enabled)
   {
      mTypeMask |= PlayerObjectType;
      mTypeMask &= ~U32(CorpseObjectType);
   }
   else
   {
      mTypeMask &= ~U32(PlayerObjectType);
      mTypeMask |= CorpseObjectType;
   }
   Parent::updateDamageState();
}

void Player::getDamageLocation(const Point3F& position, const char*& region, const char*& quadrant)
{
   Point3F p;
   // Into the player's own space, where +y is the front and +x the right, so the answer does not
   // depend on where the player stands or faces.
   getWorldToObj().mulP(position, &p);
   const Point3F box = mDataBlock ? mDataBlock->boundingBox : Point3F(1.0f, 1.0f, 2.3f);
   const F32 torso = mDataBlock ? mDataBlock->boxTorsoPercentage : 0.55f;
   const F32 headLine = mDataBlock ? mDataBlock->boxHeadPercentage : 0.85f;
   // Heights are shares of the box height, measured from the object's origin. With the fallback
   // values of 2.3, 0.55 and 0.85, legs reach up to 1.265, torso up to 1.955, and above that is
   // the head.
   if (p.z > headLine * box.z)
   {
      region = "head";
      // The head grid: the box's width (x) bounds the rows along y, its depth (y) the columns along x.
      const F32 back = ((mDataBlock ? mDataBlock->boxHeadBackPercentage : 0.0f) - 0.5f) * box.x;
      const F32 front = ((mDataBlock ? mDataBlock->boxHeadFrontPercentage : 1.0f) - 0.5f) * box.x;
      const F32 left = ((mDataBlock ? mDataBlock->boxHeadLeftPercentage : 0.0f) - 0.5f) * box.y;
      const F32 right = ((mDataBlock ? mDataBlock->boxHeadRightPercentage : 1.0f) - 0.5f) * box.y;
      // A point on a dividing line belongs to the middle cell. In front of the front line and left
      // of the left one gives 6 + 0, "left_front".
      const U32 row = p.y < back ? 0 : (p.y <= front ? 3 : 6);
      const U32 column = p.x < left ? 0 : (p.x <= right ? 1 : 2);
      quadrant = HeadQuadrants[row + column];
      return;
   }
   region = p.z <= torso * box.z ? "legs" : "torso";
   // The body has four quarters and no middle: y = 0 counts as front and x = 0 as left.
   if (p.y >= 0.0f)
      quadrant = p.x <= 0.0f ? "front_left" : "front_right";
   else
      quadrant = p.x <= 0.0f ? "back_left" : "back_right";
}

//--- state and control ------------------------------------------------------------------------------

const char* Player::getStateName()
{
   // The order is a ranking: a dead player reports "Dead" even while mounted, and a mounted one
   // hides its recovery.
   if (getDamageState() != Enabled)
      return "Dead";
   if (isMounted())
      return "Mounted";
   if (mState == RecoverState)
      return "Recover";
   return "Move";
}

bool Player::isControlObject()
{
   // Unlike isFirstPersonControlObject, true in third person as well.
   GameConnection* connection = GameConnection::getConnectionToServer();
   return connection && connection->getControlObject() == this;
}

//--- script methods ---------------------------------------------------------------------------------

namespace
{
   Point3F scriptPoint(const char* text)
   {
      // Starts at zero, so a component that the scan does not fill is still defined.
      Point3F p(0.0f, 0.0f, 0.0f);
      Str::scan(text, "%g %g %g", &p.x, &p.y, &p.z);
      return p;
   }
}

ConsoleMethod(Player, getState, const char*, 2, 2, "Return the current state name.")
{
   return object->getStateName();
}

ConsoleMethod(Player, getDamageLocation, const char*, 3, 3, "(Point3F pos)")
{
   const char* region = "";
   const char* quadrant = "";
   object->getDamageLocation(scriptPoint(argv[2]), region, quadrant);
   // The console owns this buffer, so the text outlives the call and nothing here frees it. The
   // longest answer, "head middle_middle", has 18 characters.
   char* buffer = Con::getReturnBuffer(128);
   Str::format(buffer, 128, "%s %s", region, quadrant);
   return buffer;
}

ConsoleMethod(Player, setArmThread, bool, 3, 3, "(string sequenceName)")
{
   return object->setArmThread(argv[2]);
}

ConsoleMethod(Player, setActionThread, bool, 3, 5, "(string sequenceName, bool hold, bool fsp)")
{
   // argc counts the method name and the object too, so the first script argument is argv[2]. Left
   // out, hold is false and fsp true.
   const bool hold = argc > 3 && Str::toBool(argv[3]);
   const bool fsp = argc > 4 ? Str::toBool(argv[4]) : true;
   return object->setActionThread(argv[2], hold, true, fsp);
}

ConsoleMethod(Player, setControlObject, bool, 3, 3, "(ShapeBase obj)")
{
   // An unknown name and an object that is no ShapeBase both become null, which clears the current
   // control object and returns false.
   ShapeBase* shape = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   object->setControlObject(shape);
   return shape != nullptr;
}

ConsoleMethod(Player, getControlObject, S32, 2, 2, "Get the current control object.")
{
   ShapeBase* control = object->getControlObject();
   // Script gets 0 for no control object.
   return control ? S32(control->getId()) : 0;
}

ConsoleMethod(Player, clearControlObject, void, 2, 2, "")
{
   object->setControlObject(nullptr);
}

ConsoleMethod(Player, checkDismountPoint, bool, 4, 4, "(Point3F oldPos, Point3F pos)")
{
   // Identity rotations will do, as checkDismountPosition reads only the positions.
   MatrixF from(true), to(true);
   from.setPosition(scriptPoint(argv[2]));
   to.setPosition(scriptPoint(argv[3]));
   return object->checkDismountPosition(from, to);
}
