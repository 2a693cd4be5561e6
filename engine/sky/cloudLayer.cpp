// Cloud layers: the dome's points, scrolling, the clipped cells, and the shared cloud storm.
#include "sky/cloudLayer.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "dgl/glBinding.h"

// Draws a cloud layer as a 5 by 5 grid of points whose texture scrolls with the wind, each cell
// clipped to four planes. calcPoints has to run after the heights and the shared cloudRadius are
// set; render then calls advance for the clock, scroll and storm, and draws what is left of the
// cells. A storm animates one layer at a time through static members, and stormLayer passes it
// from layer to layer. setStormState comes before startStorm, which reads the state.
F32 CloudLayer::stormFadeSpeed = 0.0f;
bool CloudLayer::stormActive = false;
S32 CloudLayer::stormState = 0;
S32 CloudLayer::stormLayer = 3;
F32 CloudLayer::cloudRadius = 1.0f;
bool CloudLayer::stormFadingIn = false;
bool CloudLayer::stormFadingOut = false;
bool CloudLayer::stormAxisY = false;
S32 CloudLayer::layersInStorm = 0;

namespace
{
   constexpr U32 GridSize = 5;
   /// The first point of each of the 16 cells; a cell is s, s + 5, s + 6, s + 1.
   constexpr U32 CellStarts[16] = { 0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18 };
   constexpr F32 PlaneEpsilon = 0.005f;
}

CloudLayer::CloudLayer()
{
   // These members are shared, so constructing a layer resets the storm state and the radius for
   // all layers; cloudRadius has to be set afterwards.
   stormFadeSpeed = 0.0f;
   stormActive = false;
   stormState = 0;
   stormLayer = 3;
   cloudRadius = 1.0f;
   for (U32 i = 0; i < GridPoints; i++)
   {
      stormAlpha[i] = 1.0f;
      points[i].set(0.0f, 0.0f, 0.0f);
      texCoords[i].set(0.0f, 0.0f);
   }
}

void CloudLayer::setHeights(F32 centre, F32 inner, F32 edge)
{
   centerHeight = centre;
   innerHeight = inner;
   edgeHeight = edge;
}

void CloudLayer::calcPoints()
{
   const F32 r = cloudRadius;
   const F32 step = r / 2.0f;
   for (U32 row = 0; row < GridSize; row++)
      for (U32 col = 0; col < GridSize; col++)
      {
         const bool outer = row == 0 || row == 4 || col == 0 || col == 4;
         const bool centre = row == 2 && col == 2;
         // Heights are fractions of the radius: with radius 100 and the default heights, z is 50
         // at the centre, 45 on the inner ring and 40 at the rim.
         const F32 z = r * (centre ? centerHeight : outer ? edgeHeight : innerHeight);
         points[row * GridSize + col].set(F32(col) * step - r, r - F32(row) * step, z);
      }
   // The corners sit on the plane of their three neighbours, which rounds the dome's outline.
   points[0] = points[1] + points[5] - points[6];
   // With the same numbers each corner's z becomes 40 + 40 - 45 = 35, while its x and y come out
   // unchanged.
   points[4] = points[3] + points[9] - points[8];
   points[20] = points[15] + points[21] - points[16];
   points[24] = points[19] + points[23] - points[18];
   for (U32 i = 0; i < GridPoints; i++)
   {
      // The centre gets 1.3, held to 1, and the inner diagonal points about 0.59. Rim points lie
      // at least one radius out, so they get at most 0.3 and become 0, which hides the outline.
      F32 alpha = 1.3f - std::sqrt(points[i].x * points[i].x + points[i].y * points[i].y) / r;
      if (alpha < 0.4f)
         alpha = 0.0f;
      else if (alpha > 0.8f)
         alpha = 1.0f;
      baseAlpha[i] = alpha;
   }
}

void CloudLayer::setStormState(S32 state)
{
   stormActive = true;
   stormState = state;
   if (state == 2)
   {
      stormFadingOut = true;
      stormFadingIn = false;
      // Roll-out takes the layers from the top down, roll-in from 0 up. The count is the one the
      // last advance stored.
      stormLayer = layersInStorm - 1;
   }
   else
   {
      stormFadingOut = stormFadingIn = false;
      stormLayer = 0;
   }
}

void CloudLayer::startStorm(F32 s, F32 fadeSpeed)
{
   const F32 r = cloudRadius;
   if (std::fabs(speed.x) >= std::fabs(speed.y))
   {
      // The patch is a round spot that starts two radii out and heads for the centre. For speed
      // (1, 0.5), radius 1 and s 0.1 the offset is (2, 1) and the velocity (-0.1, -0.05), so it
      // arrives after 20 ticks. Without wind the slope is 0 instead of 0/0.
      const F32 e = speed.x != 0.0f ? speed.y / speed.x : 0.0f;
      const F32 m = speed.x < 0.0f ? -2.0f * r : 2.0f * r;
      stormOffset.set(m, m * e);
      stormVelocity.x = m > 0.0f ? -s : s;
      stormVelocity.y = m * e > 0.0f ? -(s * e) : s * e;
      stormAxisY = false;
   }
   else
   {
      // Along y the slope is taken the other way up (x per y), so that wind along the y axis
      // gives no x motion and the patch still crosses the centre.
      const F32 e = speed.x / speed.y;
      const F32 m = speed.y < 0.0f ? 2.0f * r : -2.0f * r;
      stormOffset.set(m * e, m);
      stormVelocity.y = m > 0.0f ? -s : s;
      stormVelocity.x = m * e > 0.0f ? -(s * e) : s * e;
      stormAxisY = true;
   }
   stormFadeSpeed = fadeSpeed;
   // This is the patch as stormStep computes it at offset zero. Roll-out first fades down to these
   // values, so the patch then starts to move without a jump.
   for (U32 i = 0; i < GridPoints; i++)
      stormBaseAlpha[i] = std::clamp(1.0f - points[i].len() / r, 0.0f, 1.0f);
   if (stormState == 2)
      stormOffset.set(0.0f, 0.0f);
}

void CloudLayer::stormStep()
{
   const F32 r = cloudRadius;
   // Roll-in moves the patch to the centre, then fades the layer up to full; roll-out fades down
   // to the patch, then moves it away.
   if (!stormFadingIn && !stormFadingOut)
   {
      stormOffset += stormVelocity * ticks;
      const F32 v = stormAxisY ? stormVelocity.y : stormVelocity.x;
      const F32 o = stormAxisY ? stormOffset.y : stormOffset.x;
      if (stormState == 1)
      {
         if ((v > 0.0f && o > 0.0f) || (v < 0.0f && o < 0.0f))
            stormFadingIn = true;
      }
      else if (stormState == 2 && ((v > 0.0f && o > 2.0f * r) || (v < 0.0f && o < -2.0f * r)))
      {
         // Beyond two radii the patch no longer reaches the grid, so the layer below starts its
         // own fade-out; after layer 0 the storm ends.
         stormLayer--;
         stormActive = stormLayer >= 0;
         if (stormActive)
            stormFadingOut = true;
         return;
      }
   }

   if (stormFadingIn)
   {
      bool done = true;
      for (F32& alpha : stormAlpha)
      {
         alpha = std::min(alpha + stormFadeSpeed * ticks, 1.0f);
         done = done && alpha >= 1.0f;
      }
      if (done)
      {
         stormLayer++;
         stormActive = stormLayer < layersInStorm;
         stormFadingIn = false;
      }
   }
   else if (stormFadingOut)
   {
      bool done = true;
      for (U32 i = 0; i < GridPoints; i++)
      {
         stormAlpha[i] = std::max(stormAlpha[i] - stormFadeSpeed * ticks, stormBaseAlpha[i]);
         done = done && stormAlpha[i] <= stormBaseAlpha[i];
      }
      if (done)
         stormFadingOut = false;
   }
   else
   {
      const Point3F centre(stormOffset.x, stormOffset.y, 0.0f);
      for (U32 i = 0; i < GridPoints; i++)
         stormAlpha[i] = std::clamp(1.0f - (points[i] - centre).len() / r, 0.0f, 1.0f);
   }
}

// Cuts the polygon edge by edge into local arrays and copies the result back, so on failure the
// caller's arrays and count are unchanged. The caller's arrays need room for MaxWindingPoints, as
// clipping can add points.
bool CloudLayer::clipToPlane(Point3F* pts, Point2F* tex, F32* alphas, F32* storms, U32& count, const PlaneF& plane)
{
   Point3F outPoints[MaxWindingPoints];
   Point2F outTex[MaxWindingPoints];
   F32 outAlphas[MaxWindingPoints];
   F32 outStorms[MaxWindingPoints];
   U32 out = 0;
   for (U32 i = 0; i < count; i++)
   {
      const U32 j = (i + 1) % count;
      const F32 di = plane.distToPlane(pts[i]);
      const F32 dj = plane.distToPlane(pts[j]);
      if (di >= -PlaneEpsilon)
      {
         if (out >= MaxWindingPoints)
            return false;
         outPoints[out] = pts[i];
         outTex[out] = tex[i];
         outAlphas[out] = alphas[i];
         outStorms[out++] = storms[i];
      }
      // Strictly on opposite sides: the edge gets a point where it crosses.
      if ((di > PlaneEpsilon && dj < -PlaneEpsilon) || (di < -PlaneEpsilon && dj > PlaneEpsilon))
      {
         if (out >= MaxWindingPoints)
            return false;
         // Distances 3 and -1 give t = 0.75. The divisor's size exceeds twice the epsilon, so it
         // is never zero.
         const F32 t = di / (di - dj);
         outPoints[out] = pts[i] + (pts[j] - pts[i]) * t;
         outTex[out] = tex[i] + (tex[j] - tex[i]) * t;
         outAlphas[out] = alphas[i] + (alphas[j] - alphas[i]) * t;
         outStorms[out++] = storms[i] + (storms[j] - storms[i]) * t;
      }
   }
   count = out < 3 ? 0 : out;
   for (U32 i = 0; i < count; i++)
   {
      pts[i] = outPoints[i];
      tex[i] = outTex[i];
      alphas[i] = outAlphas[i];
      storms[i] = outStorms[i];
   }
   return true;
}

bool CloudLayer::advance(U32 time, U32 layerIndex, U32 layerCount)
{
   layersInStorm = S32(layerCount);
   // One tick is 32 ms, so 48 ms give 1.5; a zero lastTime counts as one tick. The clock is stored
   // before the early return, so a hidden layer does not jump when it shows again.
   ticks = lastTime != 0 ? F32(time - lastTime) / 32.0f : 1.0f;
   lastTime = time;
   drawnCells = 0;
   if (!texture || (stormActive && stormLayer < S32(layerIndex)))
      return false;

   // The offset keeps only its fraction, so the scroll never loses precision.
   texOffset += speed * ticks;
   // An offset of 1.25 becomes 0.25. After the wind turns, 0.25 with a negative speed becomes
   // -0.75, the same place in a repeating texture.
   texOffset.x -= speed.x >= 0.0f ? std::floor(texOffset.x) : std::ceil(texOffset.x);
   texOffset.y -= speed.y >= 0.0f ? std::floor(texOffset.y) : std::ceil(texOffset.y);
   for (U32 row = 0; row < GridSize; row++)
      for (U32 col = 0; col < GridSize; col++)
         texCoords[row * GridSize + col].set(F32(col) + texOffset.x, F32(row) - texOffset.y);

   if (stormActive && stormLayer == S32(layerIndex))
      stormStep();
   return true;
}

void CloudLayer::render(U32 time, U32 layerIndex, U32 layerCount, const PlaneF planes[4])
{
   if (!advance(time, layerIndex, layerCount))
      return;
   glBindTexture(GL_TEXTURE_2D, texture.getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   for (U32 start : CellStarts)
   {
      const U32 corners[4] = { start, start + 5, start + 6, start + 1 };
      Point3F pts[MaxWindingPoints];
      Point2F tex[MaxWindingPoints];
      F32 alphas[MaxWindingPoints];
      F32 storms[MaxWindingPoints];
      U32 count = 4;
      for (U32 k = 0; k < 4; k++)
      {
         pts[k] = points[corners[k]];
         tex[k] = texCoords[corners[k]];
         alphas[k] = baseAlpha[corners[k]];
         storms[k] = stormAlpha[corners[k]];
      }
      for (U32 p = 0; p < 4 && count; p++)
         if (!clipToPlane(pts, tex, alphas, storms, count, planes[p]))
         {
            Con::errorf("MaxWindingPoints exceeded in scenegraph.  Fatal error.");
            count = 0;
         }
      if (!count)
         continue;
      drawnCells++;
      glBegin(GL_TRIANGLE_FAN);
      for (U32 k = 0; k < count; k++)
      {
         // Rim fade and storm alpha multiply, and GL_MODULATE brings in the texture's own alpha,
         // so a zero in either of the first two hides the point.
         glColor4f(1.0f, 1.0f, 1.0f, alphas[k] * storms[k]);
         glTexCoord2f(tex[k].x, tex[k].y);
         glVertex3f(pts[k].x, pts[k].y, pts[k].z);
      }
      glEnd();
   }
   // Only blending is switched off again; the bound texture, the blend function and GL_MODULATE
   // stay set for whatever draws next.
   glDisable(GL_BLEND);
}
