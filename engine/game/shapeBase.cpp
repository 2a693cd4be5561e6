// Shape-based game objects: the connection's queries answered with defaults.
#include "game/shapeBase.h"

IMPLEMENT_CO_NETOBJECT_V1(ShapeBase);

U32 ShapeBase::currentRenderFrame = 0;

ShapeBase::ShapeBase()
{
   mTypeMask |= ShapeBaseObjectType;
}

void ShapeBase::getCameraTransform(F32* pos, MatrixF* mat)
{
   *mat = getRenderTransform();
}

void ShapeBase::getEyeTransform(MatrixF* mat)
{
   *mat = getTransform();
}
