// Lighting models: how a light's colour falls off with distance and angle, for GL lights, light-map
// lexels and the light manager's scoring; six named models, found by the light's model name.
#pragma once

#include "math/box3F.h"
#include "math/color.h"
#include "math/point.h"
#include "sceneGraph/lightInfo.h"

/// One model holds one current light: callers bracket each use with setLight and clearLight.
class vgLightingModel
{
public:
   static constexpr U32 NameSize = 64;
   /// A colour channel below this lights nothing (one step of an 8-bit channel).
   static constexpr F32 MinChannel = 0.0039215f;

   vgLightingModel();
   virtual ~vgLightingModel() = default;
   vgLightingModel(const vgLightingModel&) = delete;
   vgLightingModel& operator=(const vgLightingModel&) = delete;

   virtual void setLight(LightInfo* light);
   virtual void installGLLight(U32 glLight) {}
   virtual void prepareLexelLighting() { lexelReady = true; }
   /// The light at one lexel; outputs are written only where the model says.
   virtual void lightLexel(const Point3F& point, Point3F normal, ColorF* diffuse, ColorF* ambient, Point3F* lightVector)
   {
   }
   virtual void clearLight();
   virtual F32 attenuationAtPoint(LightInfo* light, const Point3F& point) { return 0.0f; }
   virtual bool canLightBox(const Box3F& box) = 0;
   /// Where the light falls to 1/10 (coarse) or 1/255 of its colour.
   virtual F32 effectiveRange(bool coarse, bool useAttenuation) = 0;
   /// (constant, linear, quadratic).
   virtual Point3F attenuationFactors() = 0;

   const char* getName() const { return name; }
   bool isActive() const { return active; }
   bool isLexelReady() const { return lexelReady; }
   LightInfo* getLight() const { return light; }

   /// The registered models in order, and the one a light names (the default for an empty or
   /// unknown name).
   static U32 getModelCount();
   static vgLightingModel* getModel(U32 index);
   static vgLightingModel* getDefaultModel() { return getModel(0); }
   static vgLightingModel* findModel(const char* modelName);
   static vgLightingModel* findModel(const LightInfo* light) { return findModel(light->lightingModelName); }

protected:
   /// "VG - <words> (Rivudide Vodi)".
   void setName(const char* words);

   bool active = false;
   bool lexelReady = false;
   LightInfo* light = nullptr;
   char name[NameSize] = {};
};

/// The models that are plain GL attenuation: 1 / (c + l d + q d^2).
class vgLightingModelGLBase : public vgLightingModel
{
public:
   void setLight(LightInfo* light) override;
   void installGLLight(U32 glLight) override;
   void prepareLexelLighting() override;
   void lightLexel(const Point3F& point, Point3F normal, ColorF* diffuse, ColorF* ambient,
                   Point3F* lightVector) override;
   F32 attenuationAtPoint(LightInfo* light, const Point3F& point) override;
   bool canLightBox(const Box3F& box) override;
   F32 effectiveRange(bool coarse, bool useAttenuation) override;
   Point3F attenuationFactors() override { return Point3F(constantAtten, linearAtten, quadraticAtten); }

   const ColorF& getGLDiffuse() const { return glDiffuse; }
   const ColorF& getGLAmbient() const { return glAmbient; }

protected:
   /// The GL set-up common to every model; attenuation zero.
   void setupGLBase(LightInfo* light);
   /// c + l d + q d^2 at squared distance d2; d is computed only for a linear term.
   F32 attenuationDivisor(F32 distanceSquared) const;
   /// The cut-off cosine and falloff of a spot light's cone.
   void prepareSpot();
   F32 spotFactor(F32 cosAngle) const;

   F32 constantAtten = 0.0f;
   F32 linearAtten = 0.0f;
   F32 quadraticAtten = 0.0f;
   F32 spotCutOffCos = 0.0f;
   F32 spotFalloffSpan = 0.0f;
   F32 spotFalloffStart = 0.0f;
   ColorF glDiffuse = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   ColorF glAmbient = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   F32 glPosition[4] = {};
   F32 glDirection[4] = {};
};

class vgLightingModelStock : public vgLightingModelGLBase
{
public:
   vgLightingModelStock() { setName("Original Stock"); }
   void setLight(LightInfo* light) override;
};

/// A hard radius with a falloff linear in the squared distance.
class vgLightingModelAdvanced : public vgLightingModelGLBase
{
public:
   vgLightingModelAdvanced() { setName("Original Advanced"); }
   void setLight(LightInfo* light) override;
   void prepareLexelLighting() override;
   void lightLexel(const Point3F& point, Point3F normal, ColorF* diffuse, ColorF* ambient,
                   Point3F* lightVector) override;
   bool canLightBox(const Box3F& box) override;
   F32 effectiveRange(bool coarse, bool useAttenuation) override;

private:
   F32 radiusSquared = 0.0f;
};

class vgLightingModelInverseSquare : public vgLightingModelGLBase
{
public:
   vgLightingModelInverseSquare() { setName("Inverse Square"); }
   void setLight(LightInfo* light) override;
};

class vgLightingModelInverseSquareFastFalloff : public vgLightingModelGLBase
{
public:
   vgLightingModelInverseSquareFastFalloff() { setName("Inverse Square Fast Falloff"); }
   void setLight(LightInfo* light) override;
};

class vgLightingModelNearLinear : public vgLightingModelGLBase
{
public:
   vgLightingModelNearLinear() { setName("Near Linear"); }
   void setLight(LightInfo* light) override;
};

class vgLightingModelNearLinearFastFalloff : public vgLightingModelGLBase
{
public:
   vgLightingModelNearLinearFastFalloff() { setName("Near Linear Fast Falloff"); }
   void setLight(LightInfo* light) override;
};
