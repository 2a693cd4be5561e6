// Decal textures through the texture manager, and the GL drawing of decals and markers.
#include "sceneGraph/worldObjectRender.h"

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "dgl/textureObject.h"
#include "sceneGraph/sceneState.h"
#include "sim/decalManager.h"
#include "sim/worldObjectHooks.h"

namespace
{
   // Gives the caller a heap-allocated TextureHandle as an opaque pointer. The caller owns it and
   // gives it back through releaseDecalTexture.
   void* loadDecalTexture(const char* name)
   {
      TextureHandle* handle = new TextureHandle(name, HeldMipTexture);
      TextureObject* object = handle->getObject();
      // An object with neither GL name counts as a failed load. The handle is deleted here because
      // a null result leaves the caller nothing to release.
      if (!object || (!object->glName && !object->smallGLName))
      {
         delete handle;
         return nullptr;
      }
      return handle;
   }

   void releaseDecalTexture(void* texture)
   {
      // The cast back to TextureHandle is what makes delete run the handle's destructor; a null
      // pointer is harmless.
      delete static_cast<TextureHandle*>(texture);
   }

   // Yields 0 when there is no handle or no object, and binding 0 selects GL's default texture.
   // The small texture is used only if small textures are on and this object has one.
   U32 decalGLName(const DecalKind* data)
   {
      const TextureHandle* handle = static_cast<const TextureHandle*>(data->texture);
      const TextureObject* object = handle ? handle->getObject() : nullptr;
      if (!object)
         return 0;
      return TextureManager::useSmallTextures && object->smallGLName ? object->smallGLName : object->glName;
   }

   bool isObjectRendered(SceneState* state, SceneObject* object)
   {
      return state->isObjectRendered(object);
   }

   void insertRenderImage(SceneState* state, SceneObject* object, bool translucent, U32 sortType)
   {
      state->insertObjectImage(object, translucent, sortType);
   }

   /// The viewport and both matrices are the caller's again afterwards.
   template <class Draw> void drawUnderProjection(SceneState* state, SceneObject* object, Draw draw)
   {
      // The matrix stacks do not cover the viewport, so it is kept by hand and set again at the
      // end.
      const RectI viewport = dgl::getViewport();
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      if (object)
         state->setupObjectProjection(object);
      else
         state->setupBaseProjection();
      // The pops below take one matrix from the modelview stack and one from the projection stack,
      // so this push balances only if the setup call leaves GL_MODELVIEW current.
      glPushMatrix();
      draw();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      dgl::setViewport(viewport);
   }

   void renderDecals(SceneState* state, DecalManager* manager)
   {
      drawUnderProjection(state, nullptr, [manager] { drawDecals(manager); });
   }

   void renderMarker(SceneState* state, SceneObject* marker)
   {
      drawUnderProjection(state, marker, [marker] { drawMarker(marker); });
   }

   // setHooks receives this table's address, so it has to outlive the installation.
   WorldObjectHooks gHooks;
}

void installWorldObjectRender()
{
   // The table is filled before setHooks, so no half-filled set of hooks is ever installed.
   gHooks.isObjectRendered = isObjectRendered;
   gHooks.insertRenderImage = insertRenderImage;
   gHooks.renderMarker = renderMarker;
   gHooks.renderDecals = renderDecals;
   gHooks.loadTexture = loadDecalTexture;
   gHooks.releaseTexture = releaseDecalTexture;
   WorldObjects::setHooks(&gHooks);
}

void removeWorldObjectRender()
{
   WorldObjects::setHooks(nullptr);
}

void drawDecals(DecalManager* manager)
{
   // Program-wide, grown as needed: the decals change every frame.
   static Vector<DecalVertex> vertices;
   static Vector<U16> indices;
   static Vector<DecalBatch> batches;
   manager->buildBatches(vertices, indices, batches);
   if (batches.empty())
      return;

   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_COLOR_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glEnable(GL_ALPHA_TEST);
   // Decals are blended on top of the scene and leave the depth buffer as it was.
   glDepthMask(GL_FALSE);
   glAlphaFunc(GL_GREATER, 0.1f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_POLYGON_OFFSET_FILL);
   // The negative offset pulls decals towards the viewer in depth, so they win against the
   // coplanar surface they lie on.
   glPolygonOffset(-1.0f, -1.0f);
   for (const DecalBatch& batch : batches)
   {
      // The array pointers start at the batch's first vertex, so its indices count from there:
      // index 0 of a batch with firstVertex 500 is vertex 500. This keeps 16-bit indices enough
      // however long the whole array is.
      const DecalVertex* first = &vertices[batch.firstVertex];
      glVertexPointer(3, GL_FLOAT, sizeof(DecalVertex), &first->x);
      glTexCoordPointer(2, GL_FLOAT, sizeof(DecalVertex), &first->s);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(DecalVertex), first->color);
      glBindTexture(GL_TEXTURE_2D, decalGLName(batch.data));
      // Self-illuminated decals add to the background. At alpha 0.25 they keep all of it, the
      // others 0.75.
      glBlendFunc(GL_SRC_ALPHA, batch.selfIlluminated ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      glDrawElements(GL_TRIANGLES, GLsizei(batch.indexCount), GL_UNSIGNED_SHORT, &indices[batch.firstIndex]);
   }
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_POLYGON_OFFSET_FILL);
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_ALPHA_TEST);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void drawMarker(SceneObject* marker)
{
   // Corners 0 to 2 form the base at z 0 and corner 3 is the apex; faces holds indices into this
   // table.
   static const F32 corners[4][3] = { { -1, -1, 0 }, { 0, 1, 0 }, { 1, -1, 0 }, { 0, -0.75f, 0.5f } };
   static const U32 faces[4][3] = { { 0, 3, 1 }, { 3, 1, 2 }, { 0, 3, 2 }, { 0, 2, 1 } };
   MatrixF transform = marker->getTransform();
   // glMultMatrixf reads column by column, hence the transpose, done on a local copy.
   transform.transpose();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glMultMatrixf(transform.m);
   const Point3F& scale = marker->getScale();
   // The base is 2 units wide, so at scale 1 the marker is 0.5 wide.
   glScalef(scale.x * 0.25f, scale.y * 0.25f, scale.z * 0.25f);
   glDisable(GL_CULL_FACE);
   glColor3f(0.0f, 1.0f, 0.0f);
   for (const auto& face : faces)
   {
      glBegin(GL_LINE_LOOP);
      for (U32 corner : face)
         glVertex3fv(corners[corner]);
      glEnd();
   }
   glPopMatrix();
}
