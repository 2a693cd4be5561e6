// The shape viewer: its shapes and threads, the script functions of the "ShowTool" group, the
// per-frame thread controls and camera, and its view control.
#include "game/showTSShape.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "game/gameProcess.h"
#include "gui/controls/guiTextListCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"
#include "ts/tsShapeConstructor.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CONOBJECT(ShowTSCtrl);

namespace
{
   /// The viewer's process-wide state.
   struct ShowState
   {
      // Set by onAdd, so the shape registered last is the one the controls act on. onRemove sets
      // it to null and picks no successor, so users must test it.
      ShowTSShape* currentShape = nullptr;
      // A SimObjectPtr goes null by itself when the set is deleted, so testing it is enough.
      SimObjectPtr<SimSet> showSet;
      // Derived state: the rotation comes from pitch and yaw, and column 3 from cameraPos. Whoever
      // rebuilds the rotation must write column 3 again.
      MatrixF camera = MatrixF(true);
      Point3F cameraPos = Point3F(10.0f, 10.0f, 10.0f);
      // In radians; scripts can write both through the variables showPitch and showYaw.
      F32 pitch = 0.0f, yaw = 0.0f;
      // Points into a shape, at its mOrbitCentre, and so follows it as it moves. Null means free
      // flight. The shape's destructor clears it, else it would dangle.
      Point3F* orbitTarget = nullptr;
      F32 orbitDistance = 10.0f;
      // Replaced by the shape's radius as soon as orbitShape runs.
      F32 minOrbitDistance = 1.0f;
      // Limits the sine of one step's turn, so a single step turns by at most about 0.201 radians.
      F32 maxAngleStep = 0.2f;
      // Amounts set from script through the variables registered below. Each is subtracted from
      // its opposite, so two opposed keys held together cancel out.
      F32 forward = 0.0f, backward = 0.0f, up = 0.0f, down = 0.0f, left = 0.0f, right = 0.0f;
      F32 movementSpeed = 1.0f;
      F32 turnLeft = 0.0f, turnRight = 0.0f;
      bool keyboardMovesShape = false;
      F32 lightDirection[4] = { 0.57f, 0.57f, -0.57f, 0.0f };
      F32 ambient[3] = { 0.7f, 0.7f, 0.7f };
      F32 diffuse[3] = { 0.9f, 0.9f, 0.9f };
      F32 emapAlpha = 0.0f;
      // False until syncThreadControls has written the starting light values into the sliders;
      // from then on the sliders are the source.
      bool controlsInitialised = false;
      /// Set while the lists are refilled: their selection commands call back into the viewer.
      bool refreshingLists = false;
   };
   ShowState gShow;

   // The order is tied to lightValue, which maps the same index to a value; change both together.
   const char* const LightSliders[7] = { "emapAlpha", "ambR", "ambG", "ambB", "diffR", "diffG", "diffB" };

   // Index 0 is the environment map's alpha, 1 to 3 are ambient and 4 to 6 are diffuse: 5 gives
   // diffuse[1], which belongs to "diffG". The index must be below 7.
   F32* lightValue(U32 i)
   {
      if (i == 0)
         return &gShow.emapAlpha;
      return i < 4 ? &gShow.ambient[i - 1] : &gShow.diffuse[i - 4];
   }

   // Null both when no object has the name and when the object is of another type, so callers need
   // only one test.
   template <class T> T* findControl(const char* name)
   {
      return dynamic_cast<T*>(Sim::findObject(name));
   }

   // Fields are addressed by interned names, so a plain literal must pass through the string table
   // first.
   StringTableEntry field(const char* name)
   {
      return gStringTable->insert(name);
   }

   void setField(SimObject* object, const char* name, const char* value)
   {
      object->setDataField(field(name), nullptr, value);
   }

   F32 fieldValue(SimObject* object, const char* name)
   {
      return F32(Str::toFloat(object->getDataField(field(name), nullptr)));
   }

   // Yaw is the left factor: the view is pitched about its own x axis, then turned about the
   // world's z axis, which keeps it free of roll. The product has no translation, so the camera's
   // position is lost here and callers set column 3 afterwards.
   void setCameraRotation()
   {
      MatrixF pitch(true), yaw(true);
      pitch.set(Euler3F(gShow.pitch, 0.0f, 0.0f));
      yaw.set(Euler3F(0.0f, 0.0f, gShow.yaw));
      gShow.camera.mul(yaw, pitch);
   }

   // Column 0 points right, 1 ahead and 2 up; 3 is the position.
   Point3F cameraColumn(U32 i)
   {
      return gShow.camera.getColumn(i);
   }

   // The distance is measured along the view direction: from (10, 10, 10) looking along y, a
   // centre at (10, 30, 10) is 20 away. A centre behind the camera gives a negative value, which
   // the minimum then replaces.
   void setOrbit(Point3F* centre, bool computeDistance)
   {
      gShow.orbitTarget = centre;
      if (computeDistance)
         gShow.orbitDistance = mDot(cameraColumn(1), *centre - gShow.cameraPos);
      if (gShow.orbitDistance < gShow.minOrbitDistance)
         gShow.orbitDistance = gShow.minOrbitDistance;
   }

   // Needs a shape with an instance. The minimum is set first because setOrbit clamps against it.
   void orbitShape(ShowTSShape* shape)
   {
      gShow.minOrbitDistance = shape->getShapeInstance()->getShape()->radius;
      setOrbit(shape->getOrbitCentre(), true);
   }

   /// Turns or moves the current shape and orbits the camera; true when the camera was handled.
   bool orbitAndShapeStep(F32 s)
   {
      ShowTSShape* shape = gShow.currentShape;
      if (!shape)
         return false;
      MatrixF turn(true);
      // The turn is in radians: with s at 0.8 and turnRight at 1 the shape turns by 0.08 in this
      // step.
      turn.set(Euler3F(0.0f, 0.0f, (gShow.turnRight - gShow.turnLeft) * s * 0.1f));
      shape->rotate(turn);

      F32 forward = gShow.forward - gShow.backward, up = gShow.up - gShow.down, side = gShow.right - gShow.left;
      if (gShow.keyboardMovesShape)
      {
         Point3F right = cameraColumn(0), ahead = cameraColumn(1);
         // Movement is kept level, so looking down does not push the shape into the ground.
         // Looking straight up or down leaves no level part of the forward axis, hence the length
         // tests before normalizing.
         right.z = ahead.z = 0.0f;
         if (right.len() > 0.0f)
            right.normalize();
         if (ahead.len() > 0.0f)
            ahead.normalize();
         const Point3F step = right * (side * s) + ahead * (forward * s) + Point3F(0.0f, 0.0f, 1.0f) * (up * s);
         const Point3F position = shape->getTransform().getPosition();
         // In free flight the camera goes along with the shape, which keeps the shape in view.
         if (!gShow.orbitTarget)
            gShow.cameraPos += step;
         // This also moves the orbit centre, so it must come before the camera is placed from
         // orbitTarget below.
         shape->setPosition(position + step);
         if (!gShow.orbitTarget)
            return false;
         // The keys have been spent on the shape; cleared, they leave the orbit's distance and
         // angles alone.
         forward = up = side = 0.0f;
      }
      if (!gShow.orbitTarget)
         return false;

      gShow.orbitDistance = getMax(gShow.orbitDistance - s * forward, gShow.minOrbitDistance);
      // Turns a distance along the orbit into an angle: with s at 0.8, up at 1 and a distance of
      // 10 the step is 0.08. The farther the camera, the smaller the angle, so the speed across
      // the view stays even.
      const F32 inv = gShow.orbitDistance > 0.001f ? 1.0f / gShow.orbitDistance : 0.0f;
      // The clamp limits the turn and also keeps the value inside the domain of asin.
      const F32 dp = std::clamp(s * inv * up, -gShow.maxAngleStep, gShow.maxAngleStep);
      const F32 dy = std::clamp(s * inv * -side, -gShow.maxAngleStep, gShow.maxAngleStep);
      gShow.pitch += std::asin(dp);
      gShow.yaw += std::asin(dy);
      setCameraRotation();
      // Backing off from the target along the new view direction keeps the target in the middle of
      // the view.
      gShow.cameraPos = *gShow.orbitTarget - cameraColumn(1) * gShow.orbitDistance;
      gShow.camera.setColumn(3, gShow.cameraPos);
      return true;
   }

   // Declared ahead because ShowTSShape::onRemove calls it before its definition.
   void showUpdateThreadControl();
}

namespace ShowTool
{
   ShowTSShape* getCurrentShape()
   {
      return gShow.currentShape;
   }
   const MatrixF& getCameraMatrix()
   {
      return gShow.camera;
   }
   bool isOrbiting()
   {
      return gShow.orbitTarget != nullptr;
   }
   F32 getOrbitDistance()
   {
      return gShow.orbitDistance;
   }
   F32 getMinOrbitDistance()
   {
      return gShow.minOrbitDistance;
   }
}

//--- the shape --------------------------------------------------------------------------------------

namespace
{
   /// A shape's companion script (its name with the first ".dts" made ".cs") runs before the shape
   /// loads. A server cannot supply one: downloads never carry scripts.
   void runCompanionScript(const char* shapeName)
   {
      const char* dts = Str::findSubstring(shapeName, ".dts");
      if (!dts)
         return;
      char script[256];
      // "shapes/box.dts" gives "shapes/box.cs": the precision copies only the characters before
      // ".dts".
      Str::format(script, sizeof(script), "%.*s.cs", int(dts - shapeName), shapeName);
      Con::executef("exec", script);
   }
}

// A shape that fails to load leaves the object without an instance instead of raising an error.
// onAdd refuses such an object, and showShapeLoad deletes it.
ShowTSShape::ShowTSShape(const char* shapeName)
{
   mTypeMask |= StaticObjectType;
   // A name that is too long is cut to the buffer; the terminator is written by hand on the next
   // line.
   Str::copyN(mShapeName, shapeName ? shapeName : "", sizeof(mShapeName) - 1);
   mShapeName[sizeof(mShapeName) - 1] = 0;
   mShapeTransform.identity();
   mOrbitCentre.set(0.0f, 0.0f, 0.0f);
   runCompanionScript(mShapeName);
   Resource<TSShape> shape;
   if (gResourceManager && *mShapeName)
      shape = gResourceManager->load(mShapeName, false);
   if (shape.isNull())
      return;
   mShapeInstance = new TSShapeInstance(shape, true);
   // "emap.bmp" beside the shape, as the shape's own materials are found.
   char emap[sizeof(mShapeName) + 8];
   const char* slash = Str::findLastChar(mShapeName, '/');
   // The precision keeps the path up to and including the slash: "shapes/box.dts" gives
   // "shapes/emap", and a name without a slash gives just "emap".
   Str::format(emap, sizeof(emap), "%.*semap", slash ? int(slash - mShapeName + 1) : 0, mShapeName);
   mEnvironmentMap = TextureHandle(emap, HeldMipTexture, true);
   mShapeInstance->setEnvironmentMap(mEnvironmentMap, true, gShow.emapAlpha);
   newThread();
   TSShape* data = mShapeInstance->getShape();
   // Must come before setPosition, which adds this centre to the position to find the orbit
   // centre. It is written to the shape's own data, not to this instance.
   data->center = (data->bounds.min + data->bounds.max) * 0.5f;
   setPosition(gShow.cameraPos);
}

ShowTSShape::~ShowTSShape()
{
   // Only a target inside this object is cleared; an orbit around another shape goes on.
   if (gShow.orbitTarget == &mOrbitCentre)
      gShow.orbitTarget = nullptr;
   delete mShapeInstance;
}

// The three vectors run in parallel, one entry per thread, and must grow and shrink together. A
// shape without sequences has nothing to play and gets no thread.
void ShowTSShape::newThread()
{
   if (!mShapeInstance || mShapeInstance->getShape()->sequences.empty())
      return;
   mThreads.push_back(mShapeInstance->addThread());
   mPlaying.push_back(true);
   mThreadScale.push_back(1.0f);
}

void ShowTSShape::deleteThread(S32 i)
{
   if (i < 0 || i >= getThreadCount())
      return;
   // The thread is destroyed while its pointer is still in the list. Erasing then moves later
   // threads down by one, so thread 2 becomes thread 1 and numbers held by a caller go stale.
   mShapeInstance->destroyThread(mThreads[i]);
   mThreads.erase(mThreads.begin() + i);
   mPlaying.erase(mPlaying.begin() + i);
   mThreadScale.erase(mThreadScale.begin() + i);
}

void ShowTSShape::setPlaying(S32 i, bool on)
{
   // A number out of range is ignored without a message, so script functions can pass on their
   // argument unchecked.
   if (i >= 0 && i < getThreadCount())
      mPlaying[i] = on;
}

void ShowTSShape::setThreadScale(S32 i, F32 scale)
{
   if (i >= 0 && i < getThreadCount())
      mThreadScale[i] = scale;
}

F32 ShowTSShape::getThreadPos(S32 i) const
{
   const TSThread* thread = getThread(i);
   if (!thread)
      return 0.0f;
   // A thread in transition reports how far the transition has come, not its place in the
   // sequence. A missing thread reads as 0.
   return thread->isInTransition() ? thread->transitionPos : thread->getPos();
}

void ShowTSShape::advanceThread(S32 i, F32 delta)
{
   if (TSThread* thread = getThread(i))
      mShapeInstance->advancePos(thread, delta);
}

// Placing and rotating both end here, which keeps the ground height, the orbit centre and the
// object's transform in step.
void ShowTSShape::setPosition(const Point3F& pos)
{
   Point3F p = pos;
   if (mStickToGround && gClientSceneGraph)
      if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(gClientSceneGraph->getCurrentTerrain()))
      {
         const Point3F origin = terrain->getTransform().getPosition();
         F32 height;
         // The terrain is asked in its own coordinates, so its origin is taken off before and its
         // height added back after. Where it has no height to give, z stays as the caller passed
         // it.
         if (terrain->getHeight(Point2F(p.x - origin.x, p.y - origin.y), &height))
            p.z = height + origin.z;
      }
   mOrbitCentre = p + (mShapeInstance ? mShapeInstance->getShape()->center : Point3F(0.0f, 0.0f, 0.0f));
   mShapeTransform.setColumn(3, p);
   setTransform(mShapeTransform);
}

void ShowTSShape::rotate(const MatrixF& m)
{
   // The factor stands on the right, so it acts in the shape's own axes. It may carry a
   // translation too, as root motion does; setPosition then puts the new place back on the ground
   // and moves the orbit centre.
   mShapeTransform.mul(m);
   setPosition(mShapeTransform.getPosition());
}

// Order matters: the threads move first, the ground motion is read from their new positions, and
// the nodes are posed last.
void ShowTSShape::advance(U32 dtMs)
{
   if (!mShapeInstance)
      return;
   for (S32 i = 0; i < getThreadCount(); i++)
   {
      if (!mPlaying[i])
         continue;
      TSThread* thread = mThreads[i];
      const F32 duration = thread->isInTransition() ? thread->transitionDuration : thread->getSequence().duration;
      // A sequence or transition of no length would divide by zero.
      if (duration <= 0.0f)
         continue;
      // Milliseconds become seconds, then a fraction of the run: 50 ms at scales of 1 over a
      // duration of 2 seconds moves the thread on by 0.025.
      mShapeInstance->advancePos(thread,
                                 F32(dtMs) * mTimeScale * 0.001f * mThreadScale[i] * thread->getTimeScale() / duration);
   }
   if (mRootMotion)
   {
      mShapeInstance->animateGround();
      rotate(mShapeInstance->getGroundTransform());
   }
   mShapeInstance->animate();
}

bool ShowTSShape::onAdd()
{
   // The missing shape is tested before the parent's onAdd, so a refusal at that point leaves
   // nothing to undo.
   if (!mShapeInstance || !Parent::onAdd())
      return false;
   orbitShape(this);
   gClientContainer.addObject(this);
   if (gClientSceneGraph)
      gClientSceneGraph->addObjectToScene(this);
   // The world boxes are worked out from the object box, so it has to be set before the two
   // updates.
   mObjBox = mShapeInstance->getShape()->bounds;
   updateWorldBox();
   updateRenderWorldBox();
   // The set is made once, with the first shape. If its name cannot be registered the set is
   // deleted and showSet stays null; showUpdateThreadControls finds shapes through this set, so
   // they would not be animated.
   if (!gShow.showSet)
   {
      SimSet* set = new SimSet;
      if (!set->registerObjectWithName("showSet"))
         delete set;
      else
      {
         Sim::getRootGroup()->addObject(set);
         gShow.showSet = set;
      }
   }
   if (gShow.showSet)
      gShow.showSet->addObject(this);
   gShow.currentShape = this;
   return true;
}

void ShowTSShape::onRemove()
{
   // Undoes onAdd's scene and container entries in reverse order, before the parent's own removal.
   if (gClientSceneGraph)
      gClientSceneGraph->removeObjectFromScene(this);
   gClientContainer.removeObject(this);
   if (gShow.currentShape == this)
   {
      // Cleared before the controls are refreshed, so that the refresh sees no shape and empties
      // both lists.
      gShow.currentShape = nullptr;
      showUpdateThreadControl();
   }
   Parent::onRemove();
}

bool ShowTSShape::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   state->insertObjectImage(this, true, SceneRenderImage::SortLast);
   return false;
}

void ShowTSShape::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mShapeInstance)
      return;
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   // Changes the projection matrix, which is why that stack is pushed as well as the model view.
   // Both must be popped again before returning.
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   dgl::multMatrix(getTransform());
   glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
   drawShape(state);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
}

void ShowTSShape::drawShape(SceneState* state)
{
   // The two enable flags are remembered so that the end of the method can put back what the
   // caller had.
   const bool lighting = glIsEnabled(GL_LIGHTING), light0 = glIsEnabled(GL_LIGHT0);
   glEnable(GL_LIGHTING);
   glEnable(GL_LIGHT0);
   const F32 zero[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
   const F32 white[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
   const F32 diffuse[4] = { gShow.diffuse[0], gShow.diffuse[1], gShow.diffuse[2], 1.0f };
   const F32 ambient[4] = { gShow.ambient[0], gShow.ambient[1], gShow.ambient[2], 0.0f };
   // The fourth component is 0, which makes this a directional light in OpenGL.
   glLightfv(GL_LIGHT0, GL_POSITION, gShow.lightDirection);
   glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
   // The light itself adds no ambient part. Ambient comes only from the light model below, so the
   // ambient sliders alone decide it.
   glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
   glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
   glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
   glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
   glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
   glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);

   // Passed again on each draw because the slider may have changed the alpha since the last one.
   mShapeInstance->setEnvironmentMap(mEnvironmentMap, true, gShow.emapAlpha);
   // Unfogged: else the fog the world's last shape set (a far bot's) tints this one.
   const ColorF& fogColor = state->getFogColor();
   TSShapeInstance::setupFog(0.0f, Point3F(fogColor.red, fogColor.green, fogColor.blue));

   GuiControl* slider = findControl<GuiControl>("showDetailSlider");
   char text[128];
   if (Con::getBoolVariable("$showAutoDetail"))
   {
      // In automatic mode the instance chooses the detail and the slider merely shows it;
      // otherwise the slider decides.
      mShapeInstance->selectDetailFromModelview();
      if (slider && slider->isAwake())
      {
         // One number holds both parts: detail 2 with an intra detail of 0.25 is shown as 2.75.
         // The manual branch below reverses this, as 2.75 gives level 2 and 1 - 0.75 = 0.25.
         Str::format(text, sizeof(text), "%g",
                     F64(mShapeInstance->getCurrentDetail() + 1 - mShapeInstance->getCurrentIntraDetail()));
         setField(slider, "value", text);
      }
   }
   else if (slider)
   {
      const F32 v = fieldValue(slider, "value");
      const F32 level = std::floor(v);
      const S32 detailCount = S32(mShapeInstance->getShape()->details.size());
      // Clamped as a float before the cast, so an odd slider value cannot give a level outside the
      // list. A shape without details gets level 0.
      mShapeInstance->setCurrentDetail(S32(std::clamp(level, 0.0f, F32(getMax(detailCount - 1, 0)))),
                                       1.0f - (v - level));
   }

   const S32 detail = mShapeInstance->getCurrentDetail();
   const TSShape* shape = mShapeInstance->getShape();
   // The index may lie outside the list, for example when the shape has no details; the texts then
   // show 0 instead of reading past it.
   const bool validDetail = detail >= 0 && detail < S32(shape->details.size());
   if (GuiControl* info = findControl<GuiControl>("showDetailInfoText1"))
   {
      Str::format(text, sizeof(text), "detail level: %i, detail size: %i", detail,
                  validDetail ? S32(shape->details[detail].size) : 0);
      info->setValue(text);
   }
   if (GuiControl* info = findControl<GuiControl>("showDetailInfoText2"))
   {
      const F32 dist = (getRenderWorldBox().getCenter() - state->getCameraPosition()).len();
      // The lower limit on the distance avoids a division by zero when the camera sits at the
      // shape's centre.
      const F32 size = dgl::projectRadius(getMax(dist, 0.001f), shape->radius) * dgl::getPixelScale() *
                       TSShapeInstance::smDetailAdjust;
      Str::format(text, sizeof(text), "size: %g, polys: %i, dist: %g", F64(size),
                  validDetail ? shape->details[detail].polyCount : 0, F64(dist));
      info->setValue(text);
   }

   mShapeInstance->animate();
   mShapeInstance->render();
   if (!lighting)
      glDisable(GL_LIGHTING);
   if (!light0)
      glDisable(GL_LIGHT0);
}

//--- the view ---------------------------------------------------------------------------------------

void ShowTSCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // The black fill is flat drawing and must not be tested against depths left from earlier. It is
   // done before the parent's onRender so that it ends up behind the view.
   glDisable(GL_DEPTH_TEST);
   dgl::drawRectFill(updateRect, ColorI(0, 0, 0, 255));
   Parent::onRender(offset, updateRect);
}

bool ShowTSCtrl::queryCamera(CameraQuery* query)
{
   // Scripts may have changed the pitch or yaw, so the matrix is rebuilt for each query. The
   // position follows on the next line because the rebuild wipes it.
   setCameraRotation();
   gShow.camera.setColumn(3, gShow.cameraPos);
   query->object = nullptr;
   query->nearPlane = 0.1f;
   query->farPlane = 2100.0f;
   // About 90 degrees, in radians.
   query->fov = 1.57075f;
   query->cameraMatrix = gShow.camera;
   return true;
}

void ShowTSCtrl::renderWorld(const RectI& updateRect)
{
   // Only the depth is cleared, so the black fill from onRender stays as the background.
   glClear(GL_DEPTH_BUFFER_BIT);
   glDisable(GL_CULL_FACE);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   dgl::setDefaultGLState();
   if (gClientSceneGraph)
      gClientSceneGraph->renderScene(0xFFFFFFFF);
   // Puts the state back for the flat controls drawn after the world: default settings, no depth
   // test, and the clip rectangle.
   dgl::setDefaultGLState();
   glDisable(GL_DEPTH_TEST);
   dgl::setClipRect(updateRect);
}

//--- thread controls --------------------------------------------------------------------------------

namespace
{
   void refillThreadControls();

   // A call that arrives during a refill returns at once. The flag is handled here and not in
   // refillThreadControls because that function has several early returns, any of which would
   // leave it set.
   void showUpdateThreadControl()
   {
      if (gShow.refreshingLists)
         return;
      gShow.refreshingLists = true;
      refillThreadControls();
      gShow.refreshingLists = false;
   }

   void refillThreadControls()
   {
      GuiTextListCtrl* threadList = findControl<GuiTextListCtrl>("threadList");
      GuiTextListCtrl* sequenceList = findControl<GuiTextListCtrl>("sequenceList");
      if (!threadList || !sequenceList)
         return;
      ShowTSShape* shape = gShow.currentShape;
      if (!shape)
      {
         threadList->clear();
         sequenceList->clear();
         return;
      }
      char text[64];
      // The rows are just the numbers 0, 1, 2 and so on, so an equal count means the list is
      // already right.
      if (S32(threadList->getRowCount()) != shape->getThreadCount())
      {
         threadList->clear();
         for (S32 i = 0; i < shape->getThreadCount(); i++)
         {
            Str::format(text, sizeof(text), "%i", i);
            threadList->addEntry(U32(i), text);
         }
      }
      // An empty list has no selection; a filled one without a selection gets its first row, so
      // that some thread is always chosen.
      if (threadList->getRowCount() == 0)
         threadList->setSelectedCell(Point2I(-1, -1));
      else if (threadList->getSelectedCell().y < 0)
         threadList->setSelectedCell(Point2I(0, 0));

      const TSShape* data = shape->getShapeInstance()->getShape();
      // Rows that already match are kept. If the list holds root, run, jump and the shape has
      // root, run, fall, then same is 2: only jump is removed and fall added.
      U32 same = 0;
      while (same < sequenceList->getRowCount() && same < data->sequences.size() &&
             sequenceList->getEntry(same).text == data->getName(data->sequences[same].nameIndex))
         same++;
      // Removing from the end leaves the indices of the kept rows unchanged.
      while (sequenceList->getRowCount() > same)
         sequenceList->removeEntryByIndex(S32(sequenceList->getRowCount()) - 1);
      // The row's id is the sequence index, which showSelectSequence and the selection below
      // depend on.
      for (U32 i = same; i < data->sequences.size(); i++)
         sequenceList->addEntry(i, data->getName(data->sequences[i].nameIndex));

      const S32 t = threadList->getSelectedCell().y;
      TSThread* thread = shape->getThread(t);
      if (thread)
         sequenceList->setSelectedCell(Point2I(0, sequenceList->findEntryById(U32(thread->getSequenceIndex()))));
      else
         sequenceList->setSelectedCell(Point2I(-1, -1));
      if (GuiControl* scale = findControl<GuiControl>("showScaleValue"))
      {
         Str::format(text, sizeof(text), "scale = %2.2f", F64(shape->getThreadScale(t)));
         scale->setValue(text);
      }
   }

   void showSetDetailSlider()
   {
      ShowTSShape* shape = gShow.currentShape;
      GuiControl* slider = findControl<GuiControl>("showDetailSlider");
      if (!shape || !slider)
         return;
      const S32 count = S32(shape->getShapeInstance()->getShape()->details.size());
      char text[64];
      // Slightly less than the count: 3 details give a range of 0 to 2.99, so rounding the value
      // down never yields level 3.
      Str::format(text, sizeof(text), "0 %g", F64(count) - 0.01);
      setField(slider, "range", text);
      Str::format(text, sizeof(text), "%d", count);
      setField(slider, "ticks", text);
      Str::format(text, sizeof(text), "%d", shape->getShapeInstance()->getCurrentDetail());
      setField(slider, "value", text);
   }

   /// Play or stop: every thread without an argument, else the one in range.
   void setPlaying(S32 argc, const char** argv, bool on)
   {
      ShowTSShape* shape = gShow.currentShape;
      if (!shape)
         return;
      // The function's own name counts as the first argument, so fewer than 2 means that no thread
      // was named.
      if (argc < 2)
      {
         for (S32 i = 0; i < shape->getThreadCount(); i++)
            shape->setPlaying(i, on);
         return;
      }
      shape->setPlaying(Str::toInt(argv[1]), on);
   }

   /// The thread list, position slider, transition signal and light sliders brought up to date.
   void syncThreadControls()
   {
      ShowTSShape* shape = gShow.currentShape;
      GuiTextListCtrl* threadList = findControl<GuiTextListCtrl>("threadList");
      GuiControl* position = findControl<GuiControl>("threadPosition");
      bool inTransition = false;
      // A slider that is not awake is left out altogether; otherwise it would drag a stopped
      // thread to a value nobody can see.
      if (shape && threadList && position && position->isAwake())
      {
         const S32 t = threadList->getSelectedCell().y;
         if (TSThread* thread = shape->getThread(t))
         {
            char text[32];
            // The direction depends on the state: a playing thread moves the slider, while the
            // slider moves a stopped thread.
            if (shape->isPlaying(t))
            {
               Str::format(text, sizeof(text), "%g", F64(shape->getThreadPos(t)));
               setField(position, "value", text);
            }
            else
               // A stopped thread follows its slider.
               shape->advanceThread(t, fieldValue(position, "value") - shape->getThreadPos(t));
            inTransition = thread->isInTransition();
         }
      }
      if (GuiControl* signal = findControl<GuiControl>("transitionSignal"))
         signal->setValue(inTransition ? "T" : " ");

      char text[32];
      // The starting values are written out before the loop below first reads the sliders back;
      // the other way round, the sliders' own values would replace them.
      if (!gShow.controlsInitialised)
      {
         for (U32 i = 0; i < 7; i++)
            if (GuiControl* slider = findControl<GuiControl>(LightSliders[i]))
            {
               Str::format(text, sizeof(text), "%g", F64(*lightValue(i)));
               setField(slider, "value", text);
            }
         gShow.controlsInitialised = true;
      }
      for (U32 i = 0; i < 7; i++)
         if (GuiControl* slider = findControl<GuiControl>(LightSliders[i]))
            *lightValue(i) = fieldValue(slider, "value");
   }
}

// Runs once per frame. The shapes advance first, so the controls show the new positions, and the
// camera moves last.
void showUpdateThreadControls(U32 dtMs)
{
   if (gShow.showSet)
      for (SimObject* object : *gShow.showSet)
         if (ShowTSShape* shape = dynamic_cast<ShowTSShape*>(object))
            shape->advance(dtMs);

   // The controls live on the canvas: a process without one (a dedicated server) has none, and
   // their ten look-ups by name each pass were 2 % of an idle server's time.
   if (gCanvas)
      syncThreadControls();

   // Scales movement with the time passed: 32 ms at a speed of 1 gives 0.8, and twice the time
   // gives twice the way.
   const F32 s = F32(dtMs) * gShow.movementSpeed * 0.025f;
   if (orbitAndShapeStep(s))
      return;
   // Free flight moves along the camera's own axes, so going forward while looking down also
   // descends.
   gShow.cameraPos += cameraColumn(0) * ((gShow.right - gShow.left) * s) +
                      cameraColumn(1) * ((gShow.forward - gShow.backward) * s) +
                      cameraColumn(2) * ((gShow.up - gShow.down) * s);
   gShow.camera.setColumn(3, gShow.cameraPos);
}

void registerShowToolVariables()
{
   // Each variable is bound to the address of its field, so a script's assignment takes effect
   // directly. The viewer's state lives as long as the process, which keeps these addresses valid.
   Con::addVariable("showForwardAction", TypeF32, &gShow.forward);
   Con::addVariable("showBackwardAction", TypeF32, &gShow.backward);
   Con::addVariable("showUpAction", TypeF32, &gShow.up);
   Con::addVariable("showDownAction", TypeF32, &gShow.down);
   Con::addVariable("showLeftAction", TypeF32, &gShow.left);
   Con::addVariable("showRightAction", TypeF32, &gShow.right);
   Con::addVariable("showMovementSpeed", TypeF32, &gShow.movementSpeed);
   Con::addVariable("showPitch", TypeF32, &gShow.pitch);
   Con::addVariable("showYaw", TypeF32, &gShow.yaw);
   // The identity matrix matches a pitch and yaw of 0, so the matrix and the angles agree from the
   // start.
   gShow.camera.identity();
   gShow.cameraPos.set(10.0f, 10.0f, 10.0f);
   gShow.camera.setColumn(3, gShow.cameraPos);
   gShow.pitch = gShow.yaw = 0.0f;
}

void installShowTool()
{
   // The whole set of hooks is read, one entry changed and the set written back, which keeps the
   // hooks that others have installed.
   GameProcessHooks hooks = getGameProcessHooks();
   hooks.showUpdateThreadControls = showUpdateThreadControls;
   setGameProcessHooks(hooks);
}

void removeShowTool()
{
   GameProcessHooks hooks = getGameProcessHooks();
   // Only this entry is cleared; the rest of the set goes back as it was read.
   hooks.showUpdateThreadControls = nullptr;
   setGameProcessHooks(hooks);
}

//--- script functions -------------------------------------------------------------------------------

ConsoleFunctionGroupBegin(ShowTool, "Functions for controlling the show tool.");

ConsoleFunction(showShapeLoad, void, 2, 3, "(string shapeName, bool faceCamera)")
{
   // The shape is placed 20 units ahead: from (10, 10, 10) looking along y it stands at (10, 30,
   // 10).
   const Point3F at = gShow.cameraPos + cameraColumn(1) * 20.0f;
   ShowTSShape* shape = new ShowTSShape(argv[1]);
   // Must come before registration, because onAdd starts the orbit and measures its distance from
   // the position set here.
   shape->setPosition(at);
   if (shape->hasShape() && shape->registerObject())
      Sim::getRootGroup()->addObject(shape);
   else
      delete shape;
   showUpdateThreadControl();
   showSetDetailSlider();
}

ConsoleFunction(showSequenceLoad, void, 2, 3, "(string sequenceFile, string sequenceName=NULL)")
{
   ShowTSShape* shape = gShow.currentShape;
   if (!shape)
      return;
   // Made natively: names go into fields as data, never into script text.
   char sequence[1024];
   // File and sequence name go into one field, separated by a space: "run.dsq" and "run" become
   // "run.dsq run".
   if (argc > 2)
      Str::format(sequence, sizeof(sequence), "%s %s", argv[1], argv[2]);
   else
      Str::format(sequence, sizeof(sequence), "%s", argv[1]);
   TSShapeConstructor* constructor = new TSShapeConstructor;
   constructor->baseShape = gStringTable->insert(shape->getShapeName());
   constructor->sequences[0] = gStringTable->insert(sequence);
   // A constructor that fails to register belongs to no group, so it has to be deleted here.
   if (!constructor->registerObject())
   {
      delete constructor;
      return;
   }
   // Where a script's `new` puts it: the instant group, else the root group.
   SimGroup* group = nullptr;
   const char* instant = Con::getVariable("$instantGroup");
   if (instant[0])
      Sim::findObject(instant, group);
   if (!group)
      group = Sim::getRootGroup();
   group->addObject(constructor);
}

ConsoleFunction(showSelectSequence, void, 1, 1, "")
{
   ShowTSShape* shape = gShow.currentShape;
   GuiTextListCtrl* threadList = findControl<GuiTextListCtrl>("threadList");
   GuiTextListCtrl* sequenceList = findControl<GuiTextListCtrl>("sequenceList");
   // Refilling the lists selects rows, which can run this command. Without the flag a mere refresh
   // would set the thread's sequence again.
   if (!shape || !threadList || !sequenceList || gShow.refreshingLists)
      return;
   const S32 t = threadList->getSelectedCell().y;
   const S32 row = sequenceList->getSelectedCell().y;
   TSThread* thread = shape->getThread(t);
   if (!thread || row < 0 || row >= S32(sequenceList->getRowCount()))
      return;
   // The id, not the row number, is the sequence index. It is checked against the shape in case
   // the list does not match it.
   const S32 q = S32(sequenceList->getEntry(U32(row)).id);
   TSShapeInstance* instance = shape->getShapeInstance();
   if (q < 0 || q >= S32(instance->getShape()->sequences.size()))
      return;
   // Read before the sequence changes, so that the new one starts at the same fraction of its
   // length.
   const F32 current = shape->getThreadPos(t);
   // A sequence with flag bit 0x8 is switched at once even when transitions are turned on.
   if (!Con::getBoolVariable("$showTransition") || (instance->getShape()->sequences[q].flags & 0x8))
      instance->setSequence(thread, q, current);
   else
   {
      GuiControl* slider = findControl<GuiControl>("transitionPosition");
      // The slider gives the target position only if transitions are not synchronised and the
      // slider exists; in every other case the thread's current position is used.
      const F32 pos = !Con::getBoolVariable("$showTransitionSynched") && slider ? fieldValue(slider, "value") : current;
      instance->transitionToSequence(thread, q, pos, Con::getFloatVariable("$showTransitionDuration", 0.2f),
                                     Con::getBoolVariable("$showTransitionTargetPlay", true));
   }
   if (GuiControl* position = findControl<GuiControl>("threadPosition"))
      if (position->isAwake())
      {
         char text[32];
         // A stopped thread follows this slider, so an old value left here would pull it away on
         // the next update.
         Str::format(text, sizeof(text), "%g", F64(shape->getThreadPos(t)));
         setField(position, "value", text);
      }
   showUpdateThreadControl();
}

ConsoleFunction(showSetDetailSlider, void, 1, 1, "")
{
   showSetDetailSlider();
}

ConsoleFunction(showUpdateThreadControl, void, 1, 1, "")
{
   showUpdateThreadControl();
}

ConsoleFunction(showPlay, void, 1, 2, "(int threadNum = -1)")
{
   setPlaying(argc, argv, true);
}

ConsoleFunction(showStop, void, 1, 2, "(int threadNum = -1)")
{
   setPlaying(argc, argv, false);
}

ConsoleFunction(showSetScale, void, 3, 3, "(int threadNum, float scale)")
{
   if (!gShow.currentShape)
      return;
   gShow.currentShape->setThreadScale(Str::toInt(argv[1]), F32(Str::toFloat(argv[2])));
   showUpdateThreadControl();
}

ConsoleFunction(showSetPos, void, 3, 3, "(int threadNum, float pos)")
{
   ShowTSShape* shape = gShow.currentShape;
   if (!shape)
      return;
   const S32 t = Str::toInt(argv[1]);
   // advanceThread takes a step and not a position, so the difference is passed: from 0.5 to 0.75
   // is a step of 0.25. A thread that does not exist is ignored.
   if (shape->getThread(t))
      shape->advanceThread(t, F32(Str::toFloat(argv[2])) - shape->getThreadPos(t));
}

ConsoleFunction(showNewThread, void, 1, 1, "")
{
   if (!gShow.currentShape)
      return;
   gShow.currentShape->newThread();
   showUpdateThreadControl();
}

ConsoleFunction(showDeleteThread, void, 2, 2, "(int threadNum)")
{
   if (!gShow.currentShape)
      return;
   // A bad number deletes nothing. After a real deletion the row count no longer matches, so the
   // refresh rebuilds the thread list.
   gShow.currentShape->deleteThread(Str::toInt(argv[1]));
   showUpdateThreadControl();
}

ConsoleFunction(showToggleRoot, void, 1, 1, "")
{
   if (gShow.currentShape)
      gShow.currentShape->setRootMotion(!gShow.currentShape->getRootMotion());
}

ConsoleFunction(showToggleStick, void, 1, 1, "")
{
   if (gShow.currentShape)
      gShow.currentShape->setStickToGround(!gShow.currentShape->getStickToGround());
}

ConsoleFunction(showSetCamera, void, 2, 2, "(char orbitShape) t or T to orbit, else free-fly.")
{
   // Asking to orbit without a current shape ends in free flight too. The camera's position is
   // untouched when an orbit ends, so the view does not jump.
   if ((argv[1][0] == 't' || argv[1][0] == 'T') && gShow.currentShape)
      orbitShape(gShow.currentShape);
   else
      gShow.orbitTarget = nullptr;
}

ConsoleFunction(showSetKeyboard, void, 2, 2, "(char moveShape) Set to t or T.")
{
   // Any other first letter, or an empty argument, turns it off.
   gShow.keyboardMovesShape = argv[1][0] == 't' || argv[1][0] == 'T';
}

ConsoleFunction(showTurnLeft, void, 2, 2, "(float amt)")
{
   // The amount stays in force on each update until it is set again, so a key's release has to
   // send 0.
   gShow.turnLeft = F32(Str::toFloat(argv[1]));
}

ConsoleFunction(showTurnRight, void, 2, 2, "(float amt)")
{
   gShow.turnRight = F32(Str::toFloat(argv[1]));
}

ConsoleFunction(showSetLightDirection, void, 1, 1, "")
{
   const Point3F forward = cameraColumn(1);
   // OpenGL takes the vector towards a directional light, so the reversed view direction makes the
   // light shine from the camera. The fourth component is left at 0, which keeps the light
   // directional.
   gShow.lightDirection[0] = -forward.x;
   gShow.lightDirection[1] = -forward.y;
   gShow.lightDirection[2] = -forward.z;
}

ConsoleFunctionGroupEnd(ShowTool);
