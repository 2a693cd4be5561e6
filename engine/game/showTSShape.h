// The shape viewer: shapes loaded into the client's scene for inspection, their animation threads,
// detail levels and lighting, and the free or orbiting camera of its view control.
#pragma once

#include <vector>

#include "dgl/textureHandle.h"
#include "gui/core/guiTSControl.h"
#include "sim/sceneObject.h"

class TSShapeInstance;
class TSThread;

/// One inspected shape, client side only; the last one added is the viewer's current shape.
class ShowTSShape : public SceneObject
{
   typedef SceneObject Parent;

public:
   explicit ShowTSShape(const char* shapeName);
   ~ShowTSShape() override;

   bool onAdd() override;
   void onRemove() override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   bool hasShape() const { return mShapeInstance != nullptr; }
   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
   const char* getShapeName() const { return mShapeName; }

   void newThread();
   void deleteThread(S32 i);
   S32 getThreadCount() const { return S32(mThreads.size()); }
   TSThread* getThread(S32 i) const { return i >= 0 && i < getThreadCount() ? mThreads[i] : nullptr; }
   bool isPlaying(S32 i) const { return i >= 0 && i < getThreadCount() && mPlaying[i]; }
   void setPlaying(S32 i, bool on);
   F32 getThreadScale(S32 i) const { return i >= 0 && i < getThreadCount() ? mThreadScale[i] : 0.0f; }
   void setThreadScale(S32 i, F32 scale);
   /// The thread's transition position during a transition, else its position.
   F32 getThreadPos(S32 i) const;
   void advanceThread(S32 i, F32 delta);

   void setPosition(const Point3F& pos);
   void rotate(const MatrixF& m);
   void advance(U32 dtMs);
   Point3F* getOrbitCentre() { return &mOrbitCentre; }
   bool getRootMotion() const { return mRootMotion; }
   void setRootMotion(bool on) { mRootMotion = on; }
   bool getStickToGround() const { return mStickToGround; }
   void setStickToGround(bool on) { mStickToGround = on; }

private:
   void drawShape(SceneState* state);

   TSShapeInstance* mShapeInstance = nullptr;
   TextureHandle mEnvironmentMap; ///< "emap.bmp"
   char mShapeName[256];
   std::vector<TSThread*> mThreads;
   std::vector<bool> mPlaying;
   std::vector<F32> mThreadScale;
   MatrixF mShapeTransform;
   Point3F mOrbitCentre;
   F32 mTimeScale = 1.0f;
   bool mRootMotion = false;
   bool mStickToGround = true;
};

/// The viewer's 3D view: its camera is the viewer's own.
class ShowTSCtrl : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   DECLARE_CONOBJECT(ShowTSCtrl);
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool queryCamera(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;
};

namespace ShowTool
{
   ShowTSShape* getCurrentShape();
   const MatrixF& getCameraMatrix();
   bool isOrbiting();
   F32 getOrbitDistance();
   F32 getMinOrbitDistance();
}

/// The viewer's per-frame work: threads advanced, the controls refreshed, the camera moved.
void showUpdateThreadControls(U32 dtMs);
/// Binds the viewer's script globals and resets its camera; game start-up.
void registerShowToolVariables();
/// Installs the viewer's per-frame update into the client step.
void installShowTool();
void removeShowTool();
