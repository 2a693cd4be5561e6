// A test control on the tick control: a swirling vector field and a dynamic texture of its own screen area.
#pragma once

#include "dgl/dynamicTexture.h"
#include "dgl/textureHandle.h"
#include "dgl/vectorField.h"
#include "gui/utility/guiTickCtrl.h"

/// Draws a faint green over what lies below; each tick asks for its screen area to be copied.
class GuiVectorFieldCtrl : public GuiTickCtrl
{
   typedef GuiTickCtrl Parent;

public:
   GuiVectorFieldCtrl();
   ~GuiVectorFieldCtrl() override;
   DECLARE_CONOBJECT(GuiVectorFieldCtrl);

   bool onAdd() override;
   void onRemove() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void processTick() override;

   VectorField* getVectorField() const { return mVectorField; }
   DynamicTexture& getDynamicTexture() { return mDynamicTexture; }

private:
   VectorField* mVectorField;
   DynamicTexture mDynamicTexture;
   F32 mBorderColor[4];
   TextureHandle* mTestTexture;
};
