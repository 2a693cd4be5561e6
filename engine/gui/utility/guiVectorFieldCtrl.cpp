// The vector-field test control: its swirl field, test texture, additive green drawing and tick refreshes.
#include "gui/utility/guiVectorFieldCtrl.h"

#include <cmath>

#include "dgl/glBinding.h"
#include "math/mathScalar.h"

// Registration builds a 16 by 21 vector field and a test texture, and removal frees both. Every
// resize moves the dynamic texture's update area and, once the texture has a size, refills the
// field with the swirl. Rendering touches neither object and only adds a green quad to the screen,
// while each tick queues one update of the dynamic texture.
IMPLEMENT_CONOBJECT(GuiVectorFieldCtrl);

namespace
{
   /// Turns each vector about (0.5, 0.5) by an angle that grows with the cell's distance from the centre.
   void swirl(S32 x, S32 y, const Point2I& resolution, F32 extentX, F32 extentY, Point2F& vector)
   {
      // The angle is pi/64 per cell of distance: a cell 6 across and 8 down from the centre lies
      // 10 away and turns by 10*pi/64, about 28 degrees.
      const F32 dx = F32(x) - F32(resolution.x) * 0.5f;
      const F32 dy = F32(y) - F32(resolution.y) * 0.5f;
      const F32 angle = std::sqrt(dx * dx + dy * dy) * M_PI_F / 64.0f;
      const F32 vx = vector.x - 0.5f, vy = vector.y - 0.5f;
      const F32 c = std::cos(angle), s = std::sin(angle);
      vector.set(vx * c - vy * s + 0.5f, vx * s + vy * c + 0.5f);
   }
}

// The null pointers let resize and the destructor run before onAdd has created the objects.
GuiVectorFieldCtrl::GuiVectorFieldCtrl() : mVectorField(nullptr), mBorderColor{ 1, 0, 0, 1 }, mTestTexture(nullptr)
{
}

GuiVectorFieldCtrl::~GuiVectorFieldCtrl()
{
   delete mVectorField;
   delete mTestTexture;
}

bool GuiVectorFieldCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   mVectorField = new VectorField(Point2I(16, 21), 1.0f, 1.0f, 0, nullptr);
   mTestTexture = new TextureHandle("common/TestMap", NoMipTexture);
   mDynamicTexture.setUpdateRect(getBounds());
   return true;
}

void GuiVectorFieldCtrl::onRemove()
{
   // Nulling after each delete keeps the destructor from freeing the objects again and makes a
   // later resize return early.
   delete mVectorField;
   mVectorField = nullptr;
   delete mTestTexture;
   mTestTexture = nullptr;
   Parent::onRemove();
}

void GuiVectorFieldCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   mDynamicTexture.setUpdateRect(getBounds());
   // A resize can come before onAdd or after onRemove, and the texture sizes tested here are the
   // divisors below.
   if (!mVectorField || !mTestTexture || !*mTestTexture || !mTestTexture->getTextureWidth() ||
       !mTestTexture->getTextureHeight())
      return;
   mVectorField->initVectorField(F32(mTestTexture->getWidth()) / F32(mTestTexture->getTextureWidth()),
                                 F32(mTestTexture->getHeight()) / F32(mTestTexture->getTextureHeight()), 0, swirl);
}

void GuiVectorFieldCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   glDisable(GL_LIGHTING);
   glEnable(GL_BLEND);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
   glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, mBorderColor);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   // With a blend colour the green is scaled by 0.1 before being added, about 13 of 255; without
   // one the full 128 is added.
   if (gGLState.blendColor)
   {
      glBlendEquationEXT(GL_FUNC_ADD);
      glBlendColorEXT(0.1f, 0.1f, 0.1f, 0.0f);
      glBlendFunc(GL_CONSTANT_COLOR, GL_ONE);
   }
   else
      glBlendFunc(GL_ONE, GL_ONE);
   glColor4ub(0, 128, 0, 255);
   glBegin(GL_QUADS);
   glVertex2i(offset.x, offset.y);
   glVertex2i(offset.x + getExtent().x, offset.y);
   glVertex2i(offset.x + getExtent().x, offset.y + getExtent().y);
   glVertex2i(offset.x, offset.y + getExtent().y);
   glEnd();
   // Later drawing finds texturing and blending off and the usual alpha blend function set;
   // lighting stays disabled.
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GuiVectorFieldCtrl::processTick()
{
   // The request covers one update, so the refreshes end when ticking is switched off.
   mDynamicTexture.registerForUpdateOnce();
}
