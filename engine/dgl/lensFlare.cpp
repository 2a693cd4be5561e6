// LensFlare: each element projected from the flare line to the screen and drawn as a square sprite.
#include "dgl/lensFlare.h"

#include "dgl/dgl.h"
#include "dgl/glBinding.h"

LensFlare::~LensFlare()
{
   for (LensFlareElement* element : elements)
      delete element;
   elements.clear();
}

void LensFlare::addElement(const LensFlareElement& element)
{
   elements.push_back(new LensFlareElement(element));
}

void LensFlare::render(const MatrixF& camera, const Point3F& light)
{
   // The view direction is the transform's +y column: its second row would mirror a turned camera.
   const Point3F centre = camera.getColumn(3) + camera.getColumn(1);
   Point3F towardsLight = light - centre;
   towardsLight.normalize();
   const Point3F start = centre - towardsLight;
   const Point3F line = towardsLight * 2.0f;

   for (const LensFlareElement* element : elements)
   {
      Point3F screen;
      if (!dgl::pointToScreen(start + line * element->position, screen))
         continue;
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();

      dgl::setClipRect(dgl::getViewport());
      glColor4f(element->color.red, element->color.green, element->color.blue, element->color.alpha);
      glBindTexture(GL_TEXTURE_2D, element->texture.getGLName());
      dgl::drawTexturedSquare(Point2F(screen.x, screen.y), element->size, 0.0f);

      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
   }
}
