// The client sky's frame: the fog-coloured background, the sky box, the cloud layers and the fog
// bands that blend the box into the fog, with the material list and the box geometry they use.
#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sgUtil.h"
#include "sky/sky.h"

namespace
{
   // Sixteen steps of pi / 8 make the full circle, so point 16 repeats point 0 and closes the
   // strips and fans drawn from a ring.
   constexpr U32 RingPoints = 17;
   constexpr F32 RingStep = 0.3926991f; // pi / 8
   constexpr F32 MinUpperBand = 60.0f;

   /// A band alpha as a byte; one that is no number (from a fog volume of no number) has no byte
   /// and draws clear.
   U8 alphaByte(F32 alpha)
   {
      return std::isnan(alpha) ? 0 : U8(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
   }
}

//--- material list and geometry --------------------------------------------------------------------

bool Sky::loadMaterialList()
{
   // The old list is dropped before the first check, so each failure below leaves no cloud layers
   // and no textures of the previous sky.
   numCloudLayers = 0;
   materials.free();
   for (TextureHandle& handle : skyBoxTextures)
      handle.unlock();
   for (CloudLayer& layer : cloudLayers)
      layer.setTexture(TextureHandle());
   if (!materialList || !materialList[0] || !gResourceManager)
      return false;
   if (!ResourceManager::isValidWriteFileName(materialList))
   {
      Con::errorf("Sky::loadMaterialList - refused material list name \"%s\".", materialList);
      return false;
   }

   // The textures are looked up beside the list: "a/b/sky.dml" gives "a/b", and a name without a
   // slash gives an empty directory.
   char directory[256];
   Str::format(directory, sizeof(directory), "%s", materialList);
   if (char* slash = Str::findLastChar(directory, '/'))
      *slash = 0;
   else
      directory[0] = 0;

   Stream* stream = gResourceManager->openStream(materialList);
   if (!stream)
      return false;
   const bool read = materials.read(*stream);
   // Closed before the result is tested, so that a failed read gives the stream back too.
   gResourceManager->closeStream(stream);
   if (!read)
      return false;
   materials.setTextureType(SkyMipTexture);
   materials.setClamp(false);
   if (!materials.load(directory))
      return false;

   for (U32 i = 0; i < materials.size(); i++)
   {
      // Entries 0 to 5 become the faces and 7 to 9 the cloud layers; entry 6 matches neither
      // branch. An empty cloud entry still takes up a layer, which keeps layer n on entry 7 + n.
      TextureHandle handle = materials.getMaterial(i);
      if (i < 6)
      {
         if (handle)
            handle.setClamp(true);
         skyBoxTextures[i] = handle;
      }
      else if (i >= FirstCloudMaterial && numCloudLayers < S32(MaxCloudLayers))
      {
         if (handle)
            handle.setClamp(false);
         cloudLayers[numCloudLayers++].setTexture(handle);
      }
   }
   return true;
}

// Sizes the box so that its corners, not its faces, lie at 95% of the visible distance. For a
// distance of 1000, skyRadius is 950, the half size 950 / sqrt(3) = 548.5 and horizonTop 387.8.
// Both callers recalculate the cloud points afterwards, since cloudRadius changes here.
void Sky::calcSkyBox()
{
   F32 v = getDrawnVisibleDistance();
   if (gClientSceneGraph)
      v = SceneGraph::smVisibleDistanceMod * gClientSceneGraph->getVisibleDistance();
   skyRadius = 0.95f * v;
   CloudLayer::cloudRadius = skyRadius;
   const F32 c = skyRadius / std::sqrt(3.0f);
   halfSize = c;
   // The fifth corner repeats the first, so side i can use corners i and i + 1 without wrapping.
   const F32 corners[5][2] = { { -c, -c }, { c, -c }, { c, c }, { -c, c }, { -c, -c } };
   for (U32 i = 0; i < 5; i++)
   {
      topRing[i].set(corners[i][0], corners[i][1], c);
      bottomRing[i].set(corners[i][0], corners[i][1], -c);
   }
   boxCorner = topRing[1];
   boxTop.set(0.0f, 0.0f, c);
   // On a sphere of radius c this is the height seen at 45 degrees, where height and ring radius
   // are equal.
   horizonTop = c / std::sqrt(2.0f);

   // Half a texel inside every edge, so clamped faces meet without a seam.
   const F32 t = skyBoxTextures[0] ? F32(skyBoxTextures[0].getWidth()) : 512.0f;
   for (U32 k = 0; k < 4; k++)
   {
      // Bit 0 of k is the column and bit 1 the row, so going round the texture's edge takes the
      // order 0, 1, 3, 2. With 512 texels the coordinates run from 0.5 / 512 to 511.5 / 512.
      const F32 col = F32(k & 1), row = F32(k >> 1);
      faceTexCoords[k].set(col * (t - 1.0f) / t + 0.5f / t, row * (t - 1.0f) / t + 0.5f / t);
   }
}

void Sky::setupClouds()
{
   calcSkyBox();
   windDirection.set(windVelocity.x, windVelocity.y);
   // Only the wind's direction moves the clouds, its strength does not: wind (3, 4) becomes (0.6,
   // 0.8), which cloudSpeed then scales. Without horizontal wind the direction stays zero, and
   // normalizing is skipped because there is no length to divide by.
   if (windDirection.lenSquared() > 0.0f)
      windDirection.normalize();
   for (U32 i = 0; i < MaxCloudLayers; i++)
   {
      cloudLayers[i].setHeights(cloudHeightPer[i], cloudHeightPer[i] - 0.05f, 0.05f);
      cloudLayers[i].setSpeed(windDirection * cloudSpeed[i]);
      cloudLayers[i].calcPoints();
   }
   applyFog();
}

//--- the frame -------------------------------------------------------------------------------------

bool Sky::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   // The image is queued as a side effect; the result is false on every path and does not tell
   // whether that happened.
   state->insertObjectImage(this, false, SceneRenderImage::SortSky);
   return false;
}

void Sky::renderObject(SceneState* state, SceneRenderImage*)
{
   PROFILE_SCOPE("Sky_renderObject");
   if (TextureManager::prefs.force16BitTexture != forced16Bit ||
       TextureManager::prefs.forcePalettedTexture != forcedPaletted)
      applyFog();

   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_PROJECTION);
   // With projection and modelview both identity, the quad's corners at -1 and 1 are the edges of
   // the view itself.
   glLoadIdentity();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();

   // The fog-coloured quad over the whole view stands in for a colour clear; it lies on the far
   // plane, so it is drawn without the depth test.
   const bool depthTest = glIsEnabled(GL_DEPTH_TEST);
   glDisable(GL_DEPTH_TEST);
   glEnable(GL_BLEND);
   // One and zero overwrite what is there, so blending can stay enabled while the quad is drawn
   // opaque.
   glBlendFunc(GL_ONE, GL_ZERO);
   glColor3ub(fogColorBytes[0], fogColorBytes[1], fogColorBytes[2]);
   glBegin(GL_TRIANGLE_FAN);
   glVertex3f(-1.0f, -1.0f, 1.0f);
   glVertex3f(-1.0f, 1.0f, 1.0f);
   glVertex3f(1.0f, 1.0f, 1.0f);
   glVertex3f(1.0f, -1.0f, 1.0f);
   glEnd();
   if (depthTest)
      glEnable(GL_DEPTH_TEST);
   glPopMatrix();

   // The identity loaded for the quad replaced the projection, so it is set up a second time. The
   // push that follows is undone by the modelview pop at the end, so the modelview matrix has to
   // be current here.
   state->setupObjectProjection(this);
   glPushMatrix();
   const Point3F& eye = state->getCameraPosition();
   // Moving the origin to the eye keeps the box centred on the camera, so the viewer never gets
   // nearer to its sides.
   glTranslatef(eye.x, eye.y, eye.z);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   // Without depth writes the box cannot hide scene objects that lie farther away than its faces.
   glDepthMask(GL_FALSE);

   render(eye, Sim::getCurrentTime());

   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDepthMask(GL_TRUE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   dgl::setViewport(viewport);
}

// Works in a fixed order: geometry, band heights and alphas, box, clouds, bands, then the storm
// steps. The box and the cloud planes are cut at the lower band, so the bands must be known before
// either is drawn.
void Sky::render(const Point3F& eye, U32 time)
{
   PROFILE_SCOPE("SkyRender");
   if (gClientSceneGraph)
   {
      const F32 v = SceneGraph::smVisibleDistanceMod * gClientSceneGraph->getVisibleDistance();
      // lastVisibleDistance starts at -1, so the first frame with a scene graph builds the
      // geometry. The box goes first, as it sets the radius for the clouds.
      if (v != lastVisibleDistance)
      {
         calcSkyBox();
         for (CloudLayer& layer : cloudLayers)
            layer.calcPoints();
         lastVisibleDistance = v;
      }
   }

   // Positive while the eye is below the top of the fog, negative above it. Only a positive depth
   // gives the bands any alpha.
   const F32 fogDepth = numFogVolumes ? maxFogVolumeHeight - eye.z : 0.0f;
   if (numFogVolumes > 0 && fogDepth > 0.0f)
      calcFogBands(eye.z, fogDepth);
   else
   {
      bandAlphas[0] = bandAlphas[1] = 0.0f;
      bandHeights[0] = 0.0f;
      bandHeights[1] = MinUpperBand;
   }
   // Also brings down the 60 unit minimum in a small box: at a visible distance of 100 horizonTop
   // is only 38.8. Assigning horizonTop itself lets renderSkyBox compare the two for equality.
   if (bandHeights[0] >= horizonTop)
      bandHeights[0] = bandHeights[1] = horizonTop;

   drawnFaces = 0;
   fogBandsDrawn = false;
   // At a cap alpha of 1 the box, clouds and bands are all left out, and the fog-coloured quad of
   // renderObject is the whole sky.
   if (bandAlphas[1] < 1.0f || numFogVolumes == 0)
      renderSkyBox(bandHeights[0], bandAlphas[1]);

   if (bandAlphas[1] < 1.0f || fogDepth < 0.0f)
   {
      if (smCloudsOn && stormCloudsOn && smSkyOn)
      {
         // Four planes through the eye, each tilted to meet one side of the box at the lower
         // band's height. A band at 0 makes them all horizontal; one as high as halfSize would
         // tilt them by 45 degrees.
         const F32 theta = std::atan2(bandHeights[0], halfSize);
         const F32 s = std::sin(theta), c = std::cos(theta);
         const PlaneF planes[4] = { PlaneF(s, 0.0f, c, 0.0f), PlaneF(-s, 0.0f, c, 0.0f), PlaneF(0.0f, s, c, 0.0f),
                                    PlaneF(0.0f, -s, c, 0.0f) };
         // The preference can only lower the number of layers; zero or less draws none.
         const S32 layers = std::min(smNumCloudLayers, numCloudLayers);
         for (S32 i = 0; i < layers; i++)
            cloudLayers[i].render(time, U32(i), U32(numCloudLayers), planes);
      }
      if (!noRenderBans)
      {
         calcFogBandPoints();
         glDisable(GL_TEXTURE_2D);
         glEnable(GL_BLEND);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         renderFogBands();
         fogBandsDrawn = true;
      }
      glDisable(GL_BLEND);
      glEnable(GL_TEXTURE_2D);
   }

   if (fogVolumesDirty)
   {
      handFogVolumes();
      fogVolumesDirty = false;
   }
   // The storm steps follow the drawing, so what they change reaches the bands in the next frame.
   // The volume index is checked before it selects a storm, and stormFogActive is read again
   // because the first step may end the storm.
   if (stormFogActive)
   {
      if (fogStormVolume >= 0 && fogStormVolume < S32(numFogVolumes) && fogStorms[fogStormVolume].direction != 0)
         updateFogStorm(time);
      if (stormFogActive && realFogShow != 0)
         updateRealFog();
   }
}

void Sky::renderSkyBox(F32 bandHeight, F32 capAlpha)
{
   const bool solid = !useSkyTextures || !smSkyOn;
   if (solid)
   {
      glDisable(GL_TEXTURE_2D);
      glColor3ub(skyColorBytes[0], skyColorBytes[1], skyColorBytes[2]);
   }
   const U32 faces = renderBottomTexture ? 6 : 5;
   const F32 c = halfSize;
   for (U32 i = 0; i < faces; i++)
   {
      // With the lower band at horizonTop the four sides and the bottom are skipped, and the top
      // is drawn only while the cap still lets it show through.
      if (!(bandHeight != horizonTop || (i == 4 && capAlpha < 1.0f)) || !skyBoxTextures[i])
         continue;
      glBindTexture(GL_TEXTURE_2D, skyBoxTextures[i].getGLName());
      if (i < 4)
      {
         Point3F points[SGUtil::MaxWindingPoints];
         points[0] = topRing[i];
         points[1] = topRing[i + 1];
         points[2] = bottomRing[i + 1];
         points[3] = bottomRing[i];
         U32 count = 4;
         // Keeps the part above the band. The top corners must stay first in the winding, because
         // points[3] is read below as the cut edge. A side with nothing left above the band no
         // longer has four points and is skipped.
         if (!noRenderBans)
            SGUtil::clipToPlane(points, count, PlaneF(0.0f, 0.0f, 1.0f, -bandHeight));
         if (count != 4)
            continue;
         // The texture is cut with the face, so the sky keeps its place above the band.
         const F32 v = (c - points[3].z) / std::trunc(std::fabs(bottomRing[i].z) + std::fabs(topRing[i].z));
         // With a half size of 548.5 and the band at 0, v is 548.5 / 1096, about 0.5: the side
         // shows the upper half of its texture.
         const Point2F coords[4] = { faceTexCoords[0], faceTexCoords[1], Point2F(faceTexCoords[3].x, v),
                                     Point2F(faceTexCoords[2].x, v) };
         glBegin(GL_QUADS);
         for (U32 k = 0; k < 4; k++)
         {
            glTexCoord2f(coords[k].x, coords[k].y);
            glVertex3f(points[k].x, points[k].y, points[k].z);
         }
         glEnd();
      }
      else
      {
         const Point3F* ring = i == 4 ? topRing : bottomRing;
         // The top ring is walked backwards so that the top, like the bottom and the sides, runs
         // counter-clockwise as seen from inside the box.
         const U32 order[4] = { 3, 2, 1, 0 };
         glBegin(GL_QUADS);
         for (U32 k = 0; k < 4; k++)
         {
            const Point3F& p = ring[i == 4 ? order[k] : k];
            const Point2F& uv = faceTexCoords[k == 0 ? 0 : k == 1 ? 1 : k == 2 ? 3 : 2];
            glTexCoord2f(uv.x, uv.y);
            glVertex3f(p.x, p.y, p.z);
         }
         glEnd();
      }
      drawnFaces |= 1u << i;
   }
   if (solid)
      glEnable(GL_TEXTURE_2D);
}

//--- fog bands -------------------------------------------------------------------------------------

void Sky::calcFogBands(F32 eyeZ, F32 fogDepth)
{
   const U32 n = numFogVolumes;
   if (n == 0)
      return;
   const F32 vis = getDrawnVisibleDistance();
   const F32 c = halfSize;
   const F32 h45 = horizonTop;
   // The percentage blends from the sky's distance to the volume's: 1000 and 200 at 0.5 give 600.
   auto effective = [&](U32 k) { return vis + (fogVolumes[k].visibleDistance - vis) * fogVolumes[k].percentage; };
   const F32 e = effective(n - 1);
   F32 d = e;
   for (U32 k = 0; k + 1 < n; k++)
   {
      const F32 ek = effective(k);
      if (!(e > ek))
         continue;
      const FogVolume& volume = fogVolumes[k];
      // The height still to cross in this volume: from the eye up if the eye is above its floor,
      // otherwise its full thickness. Denser fog uses up more sight: with e = 600 and ek = 200, 50
      // units take 150 off d. A volume wholly below the eye gives no positive height and takes
      // nothing.
      const F32 m = eyeZ >= volume.minHeight ? volume.maxHeight - eyeZ : volume.maxHeight - volume.minHeight;
      if (m > 0.0f)
         d -= m * e / ek;
   }
   const F32 f = d > 0.0f ? fogDepth * c / (d * 0.2f) : 0.0f;
   bandHeights[1] = f < h45 ? std::max(f, MinUpperBand) : h45;
   if (fogDepth < d)
   {
      // A ray of length d that just reaches the fog's top covers s horizontally, and g is its
      // height where it meets a side of the box. For d = 500, depth 140 and a half size of 548.5,
      // s is 480 and g is 160, which gives a ring alpha of 160 / 387.8 = 0.41.
      const F32 s = std::sqrt(d * d - fogDepth * fogDepth);
      const F32 g = fogDepth * c / s;
      bandHeights[0] = g < h45 ? g : h45;
      if (bandHeights[0] != h45 || h45 != bandHeights[1])
      {
         bandAlphas[0] = bandHeights[0] / h45;
         bandAlphas[1] = 0.0f;
      }
      else
      {
         // Once both bands are at their highest, the cap closes instead. Its alpha starts at 0
         // where g equals h45 and nears 1 as the depth nears d, so it meets the branch below
         // without a jump. For d = 500 and depth 400, s is 300 and the alpha is 0.47.
         const F32 k2 = s / fogDepth * (g - h45);
         bandAlphas[0] = 1.0f;
         bandAlphas[1] = k2 > c ? 1.0f : k2 / c;
      }
   }
   else
   {
      bandAlphas[0] = bandAlphas[1] = 1.0f;
      bandHeights[0] = bandHeights[1] = h45;
   }
   // The first volume's percentage lowers the bands as that volume fades, but the upper one never
   // sinks below its minimum.
   bandHeights[0] *= fogVolumes[0].percentage;
   bandHeights[1] = std::max(bandHeights[1] * fogVolumes[0].percentage, MinUpperBand);
}

void Sky::calcFogBandPoints()
{
   const F32 c = halfSize;
   for (U32 band = 0; band < 2; band++)
   {
      const F32 h = bandHeights[band];
      // The ring lies on a sphere of radius c. The cap at 1 keeps the root real when the 60 unit
      // minimum is higher than a small box, and the ring then shrinks to a point.
      const F32 ratio = std::min(h / c, 1.0f);
      const F32 radius = c * std::sqrt(1.0f - ratio * ratio);
      // From -x towards +y, so that points 0 to 4 lie in the quadrant of the corner cap: turned
      // towards -y they lie in the next quadrant, and the cap's fan folds over itself.
      for (U32 i = 0; i < RingPoints; i++)
      {
         const F32 angle = F32(i) * RingStep;
         bandRings[band][i].set(-radius * std::cos(angle), radius * std::sin(angle), h);
      }
   }
   // One quarter of the area between the round ring and the square box: a fan from the box corner
   // along ring points 0 to 4. Its outer edge lies one unit below the height at which the sides
   // are cut.
   const F32 h0 = bandHeights[0] - 1.0f;
   cornerCap[0].set(-c, c, h0);
   cornerCap[1].set(-c, 0.0f, h0);
   for (U32 i = 0; i < 5; i++)
      cornerCap[2 + i] = bandRings[0][i];
   cornerCap[7].set(0.0f, c, h0);
}

// Expects the points of calcFogBandPoints and the alpha blending set by render. The fog is opaque
// at the lower ring, fades to the ring alpha at the upper one and on to the cap alpha at the top
// of the box.
void Sky::renderFogBands()
{
   const U8 r = fogColorBytes[0], g = fogColorBytes[1], b = fogColorBytes[2];
   const U8 ringAlpha = alphaByte(bandAlphas[0]);
   const U8 capAlpha = alphaByte(bandAlphas[1]);
   // At horizonTop both rings coincide, and the strip between them would have no area.
   if (bandHeights[0] < horizonTop)
   {
      glBegin(GL_TRIANGLE_STRIP);
      for (U32 i = 0; i < RingPoints; i++)
      {
         const Point3F& lower = bandRings[0][i];
         const Point3F& upper = bandRings[1][i];
         glColor4ub(r, g, b, 255);
         glVertex3f(lower.x, lower.y, lower.z);
         glColor4ub(r, g, b, ringAlpha);
         glVertex3f(upper.x, upper.y, upper.z);
      }
      glEnd();
   }
   glBegin(GL_TRIANGLE_FAN);
   glColor4ub(r, g, b, capAlpha);
   glVertex3f(boxTop.x, boxTop.y, boxTop.z);
   glColor4ub(r, g, b, ringAlpha);
   for (U32 i = 0; i < RingPoints; i++)
      glVertex3f(bandRings[1][i].x, bandRings[1][i].y, bandRings[1][i].z);
   glEnd();

   glPushMatrix();
   glColor4ub(r, g, b, 255);
   for (U32 quarter = 0; quarter < 4; quarter++)
   {
      // The turns add up, so each pass after the first rotates by only another 90 degrees.
      if (quarter)
         glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
      glBegin(GL_TRIANGLE_FAN);
      for (const Point3F& p : cornerCap)
         glVertex3f(p.x, p.y, p.z);
      glEnd();
   }
   glPopMatrix();
}
