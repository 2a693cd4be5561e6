// The flare sprite of the fx light and the sun light.
#include "game/fxBase/fxFlareSprite.h"

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "sceneGraph/sceneState.h"

// Finds the eye a flare can be seen from, and sets up, draws and restores the GL state for one
// camera-facing quad. The drawing calls go in the order begin, faceCameraAt, setBlendMode,
// drawQuad, end. begin pushes two matrices that end pops, so each begin needs its end, with the
// viewport that begin returned. viewer stands apart from that sequence and writes eye only when it
// returns an object.
ShapeBase* fxFlareSprite::viewer(bool thirdPerson, Point3F* eye)
{
   GameConnection* connection = GameConnection::getConnectionToServer();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   if (!control || !(control->getTypeMask() & (CameraObjectType | PlayerObjectType | VehicleObjectType)))
      return nullptr;
   if (!control->isFirstPerson() && !thirdPerson)
      return nullptr;
   MatrixF transform;
   if (!connection->getControlCameraTransform(0.0f, &transform))
      return nullptr;
   *eye = transform.getPosition();
   return control;
}

RectI fxFlareSprite::begin(SceneState* state)
{
   // Read before setupBaseProjection runs, so that end can put back the caller's viewport.
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupBaseProjection();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   return viewport;
}

void fxFlareSprite::faceCameraAt(const MatrixF& at)
{
   dgl::multMatrix(at);
   // Keep the translation, drop the rotation: the sprite faces the camera.
   GLfloat modelview[16];
   glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
   // GL matrices are stored by column: elements 0 to 11 become identity, while 12 to 14, the
   // translation, stay. Any scale is lost along with the rotation.
   for (U32 column = 0; column < 3; column++)
      for (U32 row = 0; row < 4; row++)
         modelview[column * 4 + row] = row == column ? 1.0f : 0.0f;
   glLoadMatrixf(modelview);
   glEnable(GL_BLEND);
   glEnable(GL_TEXTURE_2D);
}

void fxFlareSprite::setBlendMode(S32 mode, const char* owner)
{
   switch (mode)
   {
      case 0:
         glBlendFunc(GL_SRC_ALPHA, GL_ONE);
         break;
      case 1:
         glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         break;
      case 2:
         glBlendFunc(GL_ONE, GL_ONE);
         break;
      default:
         // The mode itself is not corrected here, so the message repeats on each call with a bad
         // value.
         Con::errorf("%s: Invalid Blend Mode Selected!", owner);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE);
         break;
   }
}

void fxFlareSprite::drawQuad(F32 size, F32 rotation)
{
   // The quad lies in the x-z plane, so a turn about y spins it in place without tilting it.
   if (rotation != 0.0f)
      glRotatef(rotation, 0.0f, 1.0f, 0.0f);
   glBegin(GL_QUADS);
   glTexCoord2f(0.0f, 0.0f);
   glVertex3f(-size, 0.0f, size);
   glTexCoord2f(1.0f, 0.0f);
   glVertex3f(size, 0.0f, size);
   glTexCoord2f(1.0f, 1.0f);
   glVertex3f(size, 0.0f, -size);
   glTexCoord2f(0.0f, 1.0f);
   glVertex3f(-size, 0.0f, -size);
   glEnd();
}

void fxFlareSprite::end(const RectI& viewport)
{
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   // begin left the model view current, so that matrix is popped first and the projection second.
   // The model view is then made current again.
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
}
