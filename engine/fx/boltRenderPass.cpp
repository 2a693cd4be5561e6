// The drawing state of lightning bolts.
#include "fx/boltRenderPass.h"

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "sceneGraph/sceneState.h"

BoltRenderPass::BoltRenderPass(SceneState* state, SceneObject* object)
{
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   // Read before setupObjectProjection, so the destructor puts back the viewport from before this
   // pass.
   mViewport = dgl::getViewport();
   state->setupObjectProjection(object);
}

void BoltRenderPass::begin()
{
   glMatrixMode(GL_MODELVIEW);
   glDisable(GL_CULL_FACE);
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glDepthMask(GL_FALSE);
}

BoltRenderPass::~BoltRenderPass()
{
   glDepthMask(GL_TRUE);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   // glPopMatrix works on the selected stack, and begin() leaves the model view one selected. The
   // constructor's push is matched here even if begin() was not called.
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(mViewport);
}
