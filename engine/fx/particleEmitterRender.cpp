// Drawing an emitter's particles: camera-facing billboards with spin or quads along a direction,
// additive or inverse-alpha, lit by dynamic lights through the combine texture environment.
#include <cmath>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/particleEmitter.h"
#include "lighting/lightManager.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneState.h"

namespace
{
   /// Degrees per second times milliseconds to radians.
   constexpr F32 SpinToRadians = 0.000017453292f;
   // Loaded by setupLighting on the first lit draw and then kept in mLightingTexture.
   const char* const LightingTextureName = "common/lighting/whiteNoAlpha";

   void texturedVertex(F32 u, F32 v, const Point3F& p)
   {
      glTexCoord2f(u, v);
      glVertex3f(p.x, p.y, p.z);
   }
}

// Returns false on every path; the only result is the image handed to the scene state, which later
// draws through renderObject.
bool ParticleEmitter::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   state->setImageRefPoint(this, state->insertObjectImage(this, true, SceneRenderImage::SortPoint));
   return false;
}

// Lit colour is texture x particle colour x light x 2: unit 0 does the first product, unit 1 the
// rest. When any condition fails, no state is touched and particles take the plain glColor path.
void ParticleEmitter::setupLighting(bool any)
{
   mLightingEnabled = !gGLState.isDirect3D && LightManager::smDynamicParticleSystemLighting && any;
   // Mirrors whether GL_LIGHTING is on, so setParticleColor can switch it only on a change.
   mCurrentAllowLighting = mLightingEnabled;
   if (!mLightingEnabled)
      return;
   if (!mLightingTexture)
      mLightingTexture = TextureHandle(LightingTextureName, HeldMipTexture, false);
   if (LightManager* manager = LightManager::getClient())
      manager->vgSetupLights(this);
   // The quads send no normals of their own, so this one serves every vertex.
   glNormal3f(0.0f, 0.0f, 1.0f);
   const U32 lightingName = mLightingTexture ? mLightingTexture.getGLName() : 0;
   // Unit 0 takes the particle's colour from the environment constant, because with lighting on
   // the primary colour carries the light. renderObject replaces this binding for each particle.
   glActiveTextureARB(GL_TEXTURE0);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, lightingName);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
   // Neither source here reads the texture, but GL skips a unit that has no complete texture
   // bound.
   glActiveTextureARB(GL_TEXTURE1);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, lightingName);
   LightManager::vgEnableTexEnvScale2();
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
   // Alpha passes through from unit 0, so light never changes a particle's transparency.
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
   // Unit 0 must stay active: the later texture binds and constant colours go to the active unit.
   glActiveTextureARB(GL_TEXTURE0);
   glEnable(GL_LIGHTING);
}

// Relies on mLightingEnabled as setupLighting left it for this same draw.
void ParticleEmitter::resetLighting()
{
   if (!mLightingEnabled)
      return;
   if (LightManager* manager = LightManager::getClient())
      manager->resetGLLights();
   glDisable(GL_LIGHTING);
   glActiveTextureARB(GL_TEXTURE1);
   LightManager::vgDisableTexEnvScale2();
   glDisable(GL_TEXTURE_2D);
   glActiveTextureARB(GL_TEXTURE0);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// Must be called before glBegin, since GL allows neither glTexEnv nor glEnable inside a primitive.
void ParticleEmitter::setParticleColor(const Particle& particle)
{
   if (!mLightingEnabled)
   {
      glColor4f(particle.color.red, particle.color.green, particle.color.blue, particle.color.alpha);
      return;
   }
   const F32 constant[4] = { particle.color.red, particle.color.green, particle.color.blue, particle.color.alpha };
   glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
   const bool allow = particle.dataBlock->allowLighting;
   // A run of unlit particles keeps the grey primary colour set by its first one, as nothing else
   // changes it while lighting is enabled.
   if (allow == mCurrentAllowLighting)
      return;
   mCurrentAllowLighting = allow;
   if (allow)
      glEnable(GL_LIGHTING);
   else
   {
      glDisable(GL_LIGHTING);
      // Unit 1 doubles it back to full brightness.
      glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
   }
}

void ParticleEmitter::renderObject(SceneState* state, SceneRenderImage*)
{
   PROFILE_START("ParticleEmitter_render");
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   // Applied before the matrix is read back, so the basis faces the camera in the same space the
   // vertices are given in.
   dgl::multMatrix(getTransform());
   MatrixF modelview;
   glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
   // GL's column-major matrix read as rows is already the transpose: the camera-facing basis.
   const MatrixF& basis = modelview;
   const Point3F cameraPosition = state->getCameraPosition();

   glEnable(GL_BLEND);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   // Without depth writes, a near particle does not cut out a farther one drawn after it.
   glDepthMask(GL_FALSE);

   bool any = false;
   for (Particle* particle = mParticleListHead; particle && !any; particle = particle->next)
      any = particle->dataBlock->allowLighting;
   setupLighting(any);

   // Has to match the additive blend function set above, or the first particles would be drawn
   // with the wrong one.
   bool invAlpha = false;
   for (Particle* particle = mParticleListHead; particle; particle = particle->next)
   {
      const ParticleData* data = particle->dataBlock;
      if (data->useInvAlpha != invAlpha)
      {
         invAlpha = data->useInvAlpha;
         glBlendFunc(GL_SRC_ALPHA, invAlpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
      }
      const TextureHandle& texture = data->frameTexture(particle->age);
      glBindTexture(GL_TEXTURE_2D, texture ? texture.getGLName() : 0);
      const F32 half = particle->size * 0.5f;

      if (!mEmitterData->orientParticles)
      {
         setParticleColor(*particle);
         // For example, 90 degrees per second at an age of 2000 ms gives 180 degrees, about 3.1416
         // radians.
         const F32 angle = F32(particle->age) * particle->spinSpeed * SpinToRadians;
         const F32 c = std::cos(angle), s = std::sin(angle);
         // Corners lie in the basis's x (right) and z (up) plane, one unit from the centre, so
         // scaling by half the size gives a side equal to the size.
         static const Point3F corners[4] = { Point3F(-1, 0, -1), Point3F(1, 0, -1), Point3F(1, 0, 1),
                                             Point3F(-1, 0, 1) };
         static const F32 uv[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
         glBegin(GL_QUADS);
         for (U32 i = 0; i < 4; i++)
         {
            const Point3F& k = corners[i];
            // Spinning before the basis is applied keeps the quad facing the camera. At 90 degrees
            // corner (1, 0, 1) becomes (-1, 0, 1).
            Point3F corner(c * k.x - s * k.z, k.y, s * k.x + c * k.z);
            Point3F world;
            basis.mulV(corner, &world);
            texturedVertex(uv[i][0], uv[i][1], world * half + particle->position);
         }
         glEnd();
         continue;
      }

      Point3F direction = mEmitterData->orientOnVelocity ? particle->velocity : particle->orientationDirection;
      // A particle at rest has no direction to lie along, so it is not drawn.
      if (mEmitterData->orientOnVelocity && direction.isZero())
         continue;
      // Perpendicular to both the line of sight and the direction, so the quad turns about its
      // direction to show its width to the camera.
      Point3F cross = mCross(particle->position - cameraPosition, direction);
      cross.normalize();
      direction.normalize();
      setParticleColor(*particle);
      cross *= half;
      direction *= half;
      // With size 2, half is 1 and the quad reaches one unit each way along the direction and
      // across it; u runs from start to end.
      const Point3F start = particle->position - direction;
      const Point3F end = particle->position + direction;
      glBegin(GL_QUADS);
      texturedVertex(0, 0, start + cross);
      texturedVertex(0, 1, start - cross);
      texturedVertex(1, 1, end - cross);
      texturedVertex(1, 0, end + cross);
      glEnd();
   }

   // Comes first because it leaves unit 0 active, the unit the following calls are meant for.
   resetLighting();
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   // Needed for unlit draws too, where resetLighting returns early and GL_MODULATE is still set.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDepthMask(GL_TRUE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   // Popped last so that model-view is the current matrix mode on return.
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   // Popping the matrices does not bring back the viewport, so the one saved at the start is set
   // again.
   dgl::setViewport(viewport);
   PROFILE_END();
}
