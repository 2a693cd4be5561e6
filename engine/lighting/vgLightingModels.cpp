// The six lighting models and their registry.
#include "lighting/vgLightingModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "dgl/glBinding.h"
#include "lighting/lightManager.h"
#include "platform/platformString.h"

namespace
{
   /// The models in registration order; filled by their constructors during static start-up.
   struct ModelRegistry
   {
      static constexpr U32 Capacity = 8;
      vgLightingModel* models[Capacity];
      U32 count;
   };
   // Built on the first call, so a model constructed during static start-up finds it ready
   // whatever the order of initialization between source files.
   ModelRegistry& registry()
   {
      static ModelRegistry theRegistry = {};
      return theRegistry;
   }

   // Attenuation at or below this leaves a lexel unlit in the base model; it is also the least
   // local ambient with which a point or spot light still reaches a back-facing lexel.
   constexpr F32 MinLexelLight = 0.00392f;
   constexpr F32 NearZeroDivisor = 0.000001f;

   F32 clamp01(F32 v)
   {
      return std::clamp(v, 0.0f, 1.0f);
   }

   // Clamps the point to the box axis by axis, so a point inside gives 0. For a box from 0 to 10
   // on each axis, (13, 5, -4) has the nearest point (10, 5, 0) and gives 9 + 0 + 16 = 25.
   F32 distanceSquaredToBox(const Point3F& p, const Box3F& box)
   {
      F32 sum = 0.0f;
      for (U32 axis = 0; axis < 3; axis++)
      {
         const F32 nearest = std::clamp(p[axis], box.min[axis], box.max[axis]);
         sum += (p[axis] - nearest) * (p[axis] - nearest);
      }
      return sum;
   }
}

//------------------------------------------------------------------------------
// The base and the registry

vgLightingModel::vgLightingModel()
{
   ModelRegistry& r = registry();
   AssertFatal(r.count < ModelRegistry::Capacity, "vgLightingModel: too many models");
   // The position in the array is the index getModel takes, and the bare pointer stored here
   // requires the model to outlive its lookups.
   r.models[r.count++] = this;
}

void vgLightingModel::setName(const char* words)
{
   // findModel compares this whole formatted string, so the bare words alone do not match.
   Str::format(name, sizeof(name), "VG - %s (Rivudide Vodi)", words);
}

void vgLightingModel::setLight(LightInfo* newLight)
{
   light = newLight;
   active = true;
   // Cone and radius values prepared for the previous light no longer apply; prepareLexelLighting
   // has to run again before lightLexel.
   lexelReady = false;
}

void vgLightingModel::clearLight()
{
   active = false;
   lexelReady = false;
   light = nullptr;
}

U32 vgLightingModel::getModelCount()
{
   return registry().count;
}

vgLightingModel* vgLightingModel::getModel(U32 index)
{
   return index < registry().count ? registry().models[index] : nullptr;
}

// The first exact match wins; a null, empty or unknown name gives the default model.
vgLightingModel* vgLightingModel::findModel(const char* modelName)
{
   if (modelName && modelName[0])
      for (U32 i = 0; i < registry().count; i++)
         if (std::strcmp(registry().models[i]->name, modelName) == 0)
            return registry().models[i];
   return getDefaultModel();
}

//------------------------------------------------------------------------------
// The GL base

void vgLightingModelGLBase::setupGLBase(LightInfo* newLight)
{
   // Qualified on purpose: this class's own setLight calls setupGLBase, so an unqualified call
   // would recurse.
   vgLightingModel::setLight(newLight);
   // A model is reused for one light after another and each setLight writes only the factors it
   // needs, so the old ones must be zeroed here.
   constantAtten = linearAtten = quadraticAtten = 0.0f;
   glDiffuse = ColorF(newLight->color.red * newLight->occlusion, newLight->color.green * newLight->occlusion,
                      newLight->color.blue * newLight->occlusion, 1.0f);
   glAmbient = ColorF(newLight->ambient.red, newLight->ambient.green, newLight->ambient.blue, 1.0f);
   glPosition[0] = newLight->pos.x;
   glPosition[1] = newLight->pos.y;
   glPosition[2] = newLight->pos.z;
   glPosition[3] = 1.0f;
   // A spot's direction points back against its beam and a sun's along its rays. The negated
   // vector therefore serves as the GL beam direction for one and, with w 0, as the vector toward
   // the light for the other.
   glDirection[0] = -newLight->direction.x;
   glDirection[1] = -newLight->direction.y;
   glDirection[2] = -newLight->direction.z;
   glDirection[3] = 0.0f;
}

void vgLightingModelGLBase::setLight(LightInfo* newLight)
{
   setupGLBase(newLight);
}

F32 vgLightingModelGLBase::attenuationDivisor(F32 distanceSquared) const
{
   // Constant + linear * d + quadratic * d * d, with the square root taken only when needed. With
   // constant 1 and quadratic 0.01, distance 10 gives 2, which is half the light.
   F32 a = quadraticAtten * distanceSquared + constantAtten;
   if (linearAtten > 0.0f)
      a += linearAtten * std::sqrt(distanceSquared);
   return a;
}

// GL transforms the position and spot direction by the model-view matrix current at this call, so
// that matrix must be the one for world coordinates.
void vgLightingModelGLBase::installGLLight(U32 glLight)
{
   const F32 black[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
   if (!light->isSunLike())
   {
      glLightfv(glLight, GL_POSITION, glPosition);
      if (light->isSpot())
         glLightfv(glLight, GL_SPOT_DIRECTION, glDirection);
      glLightfv(glLight, GL_DIFFUSE, &glDiffuse.red);
      glLightfv(glLight, GL_AMBIENT, black);
      glLightfv(glLight, GL_SPECULAR, black);
      // GL wants the angle from axis to edge, so a spotAngle of 90 passes 45; 180 means no cone.
      glLightf(glLight, GL_SPOT_CUTOFF, light->isSpot() ? light->spotAngle * 0.5f : 180.0f);
      glLightf(glLight, GL_CONSTANT_ATTENUATION, constantAtten);
      glLightf(glLight, GL_QUADRATIC_ATTENUATION, quadraticAtten);
      glLightf(glLight, GL_LINEAR_ATTENUATION, linearAtten);
      return;
   }
   // The ambient takes its share from the diffuse so that the two together do not over-light.
   const F32 k = clamp01(1.0f - (glAmbient.red + glAmbient.green + glAmbient.blue) * 0.33333334f);
   // Scales the stored colour in place: ambient 0.3 in each channel gives k = 0.7. Installing
   // again without a new setLight would scale it again.
   glDiffuse.red *= k;
   glDiffuse.green *= k;
   glDiffuse.blue *= k;
   glLightfv(glLight, GL_POSITION, glDirection);
   glLightfv(glLight, GL_DIFFUSE, &glDiffuse.red);
   glLightfv(glLight, GL_AMBIENT, &glAmbient.red);
   glLightfv(glLight, GL_SPECULAR, black);
   if (!LightManager::smUseCustomAmbientLighting)
   {
      const ColorF& from = light->type == LightInfo::Vector ? glDiffuse : glAmbient;
      LightManager::smAdaptiveSelfIllumination = ColorF(from.red, from.green, from.blue, 1.0f);
   }
   glLightf(glLight, GL_SPOT_CUTOFF, 180.0f);
   // GL does not attenuate a light whose position has w 0, so these only replace what the slot
   // held before.
   glLightf(glLight, GL_CONSTANT_ATTENUATION, 0.0f);
   glLightf(glLight, GL_QUADRATIC_ATTENUATION, 0.0f);
   glLightf(glLight, GL_LINEAR_ATTENUATION, 1.0f);
}

F32 vgLightingModelGLBase::attenuationAtPoint(LightInfo* target, const Point3F& point)
{
   if (target->isSunLike())
      return 0.5f;
   // The position comes from target but the factors from the last setLight, so both should concern
   // the same light.
   const F32 a = attenuationDivisor((point - target->pos).lenSquared());
   // Without a constant term the divisor is 0 at the light itself; the result is capped at about
   // one million.
   const F32 result = a > NearZeroDivisor ? 1.0f / a : 1.0f / NearZeroDivisor;
   return result > 0.0f ? result : 0.0f;
}

bool vgLightingModelGLBase::canLightBox(const Box3F& box)
{
   if (light->isSunLike())
      return true;
   const F32 d2 = distanceSquaredToBox(light->pos, box);
   // A light inside the box is tested at full colour, which avoids the zero divisor of models
   // without a constant term. Otherwise the box's nearest point decides, and one bright enough
   // channel suffices.
   F32 a = 1.0f;
   if (d2 > 0.0f)
   {
      a = attenuationDivisor(d2);
      if (a <= 0.0f)
         return false;
   }
   return light->color.red / a >= MinChannel || light->color.green / a >= MinChannel ||
          light->color.blue / a >= MinChannel;
}

F32 vgLightingModelGLBase::effectiveRange(bool coarse, bool)
{
   if (light->isSunLike())
      return 1000000.0f;
   // The range is the distance at which the divisor reaches this threshold. With constant 1 and
   // quadratic 0.01, the coarse range is sqrt(9 / 0.01) = 30.
   const F32 threshold = coarse ? 10.0f : 255.00447f;
   const F32 s = threshold - constantAtten;
   if (s <= 0.0f)
      return 0.0f;
   if (linearAtten > 0.0f)
      return s / linearAtten;
   if (quadraticAtten > 0.0f)
      return std::sqrt(s / quadraticAtten);
   // A constant divisor never dims the light, hence the huge range; with no factor at all the
   // range is 0.
   return constantAtten > 0.0f ? 1000000.0f : 0.0f;
}

void vgLightingModelGLBase::prepareSpot()
{
   // Turns the full cone angle in degrees into the cosine of its half: 90 gives cos 45 = 0.707.
   // The falloff runs from that edge to 1 on the axis.
   spotCutOffCos = spotFalloffStart = std::cos(light->spotAngle * 1.5707964f * 0.0055555557f);
   spotFalloffSpan = 1.0f - spotCutOffCos;
}

F32 vgLightingModelGLBase::spotFactor(F32 cosAngle) const
{
   // A cone of no angle has no falloff span to divide by.
   F32 spot = spotFalloffSpan > 0.0f ? clamp01((cosAngle - spotFalloffStart) / spotFalloffSpan) : 0.0f;
   // Smoothing darkens the outer cone: 0.5 becomes 0.5 * 0.6 = 0.3, while values from about 0.834
   // up stay as they are.
   if (light->smoothSpotLight)
      spot *= std::min(1.2f * spot, 1.0f);
   return spot;
}

void vgLightingModelGLBase::prepareLexelLighting()
{
   lexelReady = true;
   prepareSpot();
}

void vgLightingModelGLBase::lightLexel(const Point3F& point, Point3F normal, ColorF* diffuse, ColorF* ambient,
                                       Point3F* lightVector)
{
   const bool vector = light->type == LightInfo::Vector;
   Point3F l = vector ? -light->direction : light->pos - point;
   *lightVector = l;

   // Only the sign of this product matters, since neither vector need be of unit length yet. The
   // early returns below leave diffuse and ambient untouched, so the caller must initialize both.
   const F32 firstDot = mDot(normal, l);
   F32 nDotL = firstDot;
   if (firstDot <= 0.0f)
   {
      if (!light->doubleSidedAmbient)
         return;
      if (!(light->localAmbientAmount >= MinLexelLight || vector))
         return;
   }

   F32 atten = 1.0f, spot = 1.0f, cosA = 0.0f;
   if (!vector)
   {
      const F32 d2 = l.lenSquared();
      const F32 d = std::sqrt(d2);
      const F32 a = attenuationDivisor(d2);
      if (a <= 0.0f)
         return;
      atten = 1.0f / a;
      // For the stock model with radius 10 the attenuation is 100 / d2, so lexels beyond about 160
      // units are skipped.
      if (atten <= 0.0f || atten <= MinLexelLight)
         return;
      if (d != 0.0f)
         l /= d;
      *lightVector = l;
      if (light->type == LightInfo::StaticSpot)
      {
         cosA = mDot(light->direction, l);
         // Outside the cone a lexel gets no ambient either.
         if (cosA < spotCutOffCos)
            return;
      }
   }

   if (firstDot > 0.0f && light->useNormals)
   {
      if (normal.lenSquared() > 0.0f)
         normal.normalize();
      else
         normal.set(0.0f, 0.0f, 1.0f);
      nDotL = mDot(normal, l);
   }
   const F32 angular = clamp01(nDotL);
   if (light->type == LightInfo::StaticSpot)
      spot = spotFactor(cosA);

   const F32 s = spot * atten;
   if (angular > 0.0f)
   {
      // The local ambient amount splits the light: at v = 0.5 and an amount of 0.25 the diffuse
      // scale is 0.375. The clamp matters near a light whose attenuation exceeds 1.
      const F32 v = light->useNormals ? s * angular : s;
      *diffuse = light->color * clamp01(v * (1.0f - light->localAmbientAmount));
   }
   if (!light->doubleSidedAmbient && angular <= 0.0f)
      return;
   *ambient = vector ? light->ambient : light->color * clamp01(s * light->localAmbientAmount);
}

//------------------------------------------------------------------------------
// The concrete models: their attenuation factors from the light's radius

namespace
{
   // A radius of zero or less drops the term instead of dividing by it.
   F32 inverse(F32 numerator, F32 r)
   {
      return r > 0.0f ? numerator / r : 0.0f;
   }
   F32 inverseSquare(F32 numerator, F32 r)
   {
      return r > 0.0f ? numerator / (r * r) : 0.0f;
   }
}

void vgLightingModelStock::setLight(LightInfo* newLight)
{
   setupGLBase(newLight);
   // With no constant term the divisor is 1 at the radius, and the light grows brighter than its
   // colour inside it.
   quadraticAtten = inverseSquare(1.0f, newLight->radius);
}

void vgLightingModelInverseSquare::setLight(LightInfo* newLight)
{
   setupGLBase(newLight);
   constantAtten = 1.0f;
   // Full strength at the light, half at the radius.
   quadraticAtten = inverseSquare(1.0f, newLight->radius);
}

void vgLightingModelInverseSquareFastFalloff::setLight(LightInfo* newLight)
{
   setupGLBase(newLight);
   constantAtten = 1.0f;
   // The divisor is 1 + 10 at the radius, leaving one eleventh of the light.
   quadraticAtten = inverseSquare(10.0f, newLight->radius);
}

void vgLightingModelNearLinear::setLight(LightInfo* newLight)
{
   setupGLBase(newLight);
   constantAtten = 1.0f;
   // Half strength at the radius, as with the inverse square, but falling along 1 / (1 + d /
   // radius).
   linearAtten = inverse(1.0f, newLight->radius);
}

void vgLightingModelNearLinearFastFalloff::setLight(LightInfo* newLight)
{
   setupGLBase(newLight);
   constantAtten = 1.0f;
   linearAtten = inverse(10.0f, newLight->radius);
}

//------------------------------------------------------------------------------
// Advanced: a hard radius

void vgLightingModelAdvanced::setLight(LightInfo* newLight)
{
   setupGLBase(newLight);
   // Serves the GL light and the attenuation queries; lightLexel uses its own falloff, which ends
   // at the radius.
   linearAtten = inverse(6.0f, newLight->radius);
}

void vgLightingModelAdvanced::prepareLexelLighting()
{
   vgLightingModelGLBase::prepareLexelLighting();
   radiusSquared = light->radius * light->radius;
}

bool vgLightingModelAdvanced::canLightBox(const Box3F& box)
{
   if (light->isSunLike())
      return true;
   // The strict comparison matches lightLexel, which rejects a point exactly on the radius.
   return distanceSquaredToBox(light->pos, box) < light->radius * light->radius;
}

F32 vgLightingModelAdvanced::effectiveRange(bool coarse, bool useAttenuation)
{
   // For radius 12 the linear factor is 0.5, so the coarse attenuated range is 10 / 0.5 = 20
   // against the plain 12.
   return useAttenuation ? vgLightingModelGLBase::effectiveRange(coarse, useAttenuation) : light->radius;
}

void vgLightingModelAdvanced::lightLexel(const Point3F& point, Point3F normal, ColorF* diffuse, ColorF* ambient,
                                         Point3F* lightVector)
{
   const bool vector = light->type == LightInfo::Vector;
   Point3F l;
   F32 d2 = 0.0f;
   if (!vector)
   {
      l = light->pos - point;
      d2 = l.lenSquared();
      // Returns before lightVector is written, so beyond the radius all three outputs keep the
      // caller's values.
      if (d2 >= radiusSquared)
         return;
      l.normalize();
   }
   else
      l = -light->direction;
   *lightVector = l;

   F32 cosA = 0.0f;
   if (light->type == LightInfo::StaticSpot)
   {
      cosA = mDot(l, light->direction);
      if (cosA < spotCutOffCos)
         return;
   }

   normal.normalize();
   const F32 nDotL = mDot(normal, l);
   const F32 angular = clamp01(light->useNormals ? nDotL : 1.0f);

   F32 f = 1.0f;
   if (!vector)
   {
      // Falls with the squared distance: at half the radius the factor is 0.75, and it meets 0 at
      // the radius without a visible edge.
      f = radiusSquared > 0.0f ? std::max(1.0f - d2 / radiusSquared, 0.0f) : 0.0f;
      if (light->type == LightInfo::StaticSpot)
         f *= spotFactor(cosA);
   }

   *diffuse = light->color * clamp01((1.0f - light->localAmbientAmount) * angular * f);
   // Tests the real angle even when useNormals is off, so a back-facing lexel then gets diffuse
   // light but no ambient unless the light is double-sided.
   if (!light->doubleSidedAmbient && nDotL <= 0.0f)
      return;
   *ambient = light->color * clamp01(f * light->localAmbientAmount);
}

//------------------------------------------------------------------------------
// The models themselves, in registry order, and their script functions

namespace
{
   // Objects in one source file are constructed in the order of their definitions, so moving these
   // lines changes the indices scripts use.
   vgLightingModelStock gStockModel;
   vgLightingModelAdvanced gAdvancedModel;
   vgLightingModelInverseSquare gInverseSquareModel;
   vgLightingModelInverseSquareFastFalloff gInverseSquareFastFalloffModel;
   vgLightingModelNearLinear gNearLinearModel;
   vgLightingModelNearLinearFastFalloff gNearLinearFastFalloffModel;
}

ConsoleFunction(vgLightingModelCount, S32, 1, 1, "Get the number of Rivudide Vodi Lighting Models.")
{
   return S32(vgLightingModel::getModelCount());
}

ConsoleFunction(vgLightingModelName, const char*, 2, 2, "Get the name of the Rivudide Vodi Lighting Model.")
{
   // A negative number wraps to a huge index, for which getModel returns null and the script gets
   // an empty string.
   const U32 index = U32(Str::toInt(argv[1]));
   vgLightingModel* model = vgLightingModel::getModel(index);
   return model ? model->getName() : "";
}
