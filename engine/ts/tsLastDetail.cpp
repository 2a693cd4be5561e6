// Billboard pictures of a shape: taken against black and white to recover coverage, chosen by the
// view direction, drawn on a camera-facing square (optionally moved toward the fog colour).
#include "ts/tsLastDetail.h"

#include <algorithm>
#include <cmath>

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/platformWindow.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   constexpr F32 Pi = 3.14159265358979f;

   // In the order of the quad's corners. Rows run bottom up, as glReadPixels delivers them, so the
   // upper corners take t = 1.
   const Point2F kTexCoords[4] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
   // Against the view's forward y axis, toward the camera.
   const Point3F kNormals[4] = { { 0, -1, 0 }, { 0, -1, 0 }, { 0, -1, 0 }, { 0, -1, 0 } };

   F32 equatorStep(const TSLastDetail::Grid& grid)
   {
      // The max guards the division for a grid that has not been through the constructor, which
      // raises 0 steps to 1.
      return 2.0f * Pi / F32(std::max(grid.numEquatorSteps, 1u));
   }

   F32 polarStep(const TSLastDetail::Grid& grid)
   {
      // The angle from polarAngle to the equator, split evenly: 45 degrees and 2 steps give 22.5
      // degrees. No steps means pictures at the equator only.
      return grid.numPolarSteps ? (Pi * 0.5f - grid.polarAngle) / F32(grid.numPolarSteps) : 0.0f;
   }

   U8 toByte(F32 value)
   {
      return U8(std::clamp(value, 0.0f, 255.0f));
   }

   /// Coverage from a picture over black (b) and one over white (w), h x h samples per pixel.
   GBitmap* combinePictures(const U8* b, const U8* w, U32 width, U32 height, U32 h, bool mip)
   {
      GBitmap* out = new GBitmap(width, height, false, RGBA);
      // Assumes rows without padding, which snapshot arranges through the pack alignment.
      const U32 rowBytes = width * h * 3;
      for (U32 y = 0; y < height; y++)
         for (U32 x = 0; x < width; x++)
         {
            U32 n = 0, total = 0;
            F32 sum[3] = { 0, 0, 0 };
            F32 coverage = 0.0f;
            for (U32 sy = 0; sy < h; sy++)
               for (U32 sx = 0; sx < h; sx++)
               {
                  const U32 at = (y * h + sy) * rowBytes + (x * h + sx) * 3;
                  // s is 765 times the sample's coverage: a solid sample looks the same in both
                  // pictures (765), an empty one is 0 over black and 255 over white (0). A colour
                  // of 200 at half coverage reads about 100 and 227, so s = 300 - 681 + 765 = 384;
                  // the colour comes back as 100 / 0.502 = 199 and the alpha as 384 / 3 = 128.
                  const S32 s = S32(b[at]) + b[at + 1] + b[at + 2] - (S32(w[at]) + w[at + 1] + w[at + 2]) + 765;
                  // A sample lighter over black than over white (s < 0, read-back noise) counts as
                  // empty, not as a negative colour and alpha.
                  if (s <= 0)
                     continue;
                  n++;
                  total += U32(s);
                  coverage += F32(s) / 765.0f;
                  for (U32 c = 0; c < 3; c++)
                     sum[c] += b[at + c];
               }
            U8* p = out->getAddress(x, y);
            if (h == 1)
            {
               // One sample: the colour unmixed from black by its coverage.
               for (U32 c = 0; c < 3; c++)
                  p[c] = n ? toByte(sum[c] / coverage) : 0;
               p[3] = U8(total / 3);
               continue;
            }
            // Dividing by the summed coverage keeps the black background out of the colour; next
            // to no coverage gives black instead of a huge quotient.
            for (U32 c = 0; c < 3; c++)
               p[c] = coverage > 0.01f ? toByte(sum[c] * (1.0f / coverage)) : 0;
            // Averaged over the samples that hit something, not over the whole block: one solid
            // sample out of four still gives an alpha of 255.
            p[3] = n ? toByte(F32(total) / F32(3 * n)) : 0;
         }
      if (mip)
         out->extrudeMipLevels();
      return out;
   }
}

// The fields fill the 32 bits from the bottom: 7 for equator steps, 6 for polar steps, 6 for the
// polar angle, 4 for the detail, 8 for the dimension and 1 for the poles.
void TSLastDetail::unpack(U32 packed, Grid& grid, S32& detail, S32& dimension)
{
   grid.numEquatorSteps = packed & 0x7F;
   grid.numPolarSteps = (packed >> 7) & 0x3F;
   // In steps of pi / 128: 32 is 45 degrees, and the largest value, 63, stays just below 90.
   grid.polarAngle = F32((packed >> 13) & 0x3F) * Pi / 128.0f;
   detail = S32((packed >> 19) & 0xF);
   dimension = S32((packed >> 23) & 0xFF);
   grid.includePoles = (packed >> 31) != 0;
}

S32 TSLastDetail::Grid::choose(const MatrixF& modelview, const Point3F& centre, F32* rotation) const
{
   // p: the direction from the camera to the shape's center, in the shape's space (the forward
   // axis of the camera that took the matching picture).
   MatrixF m = modelview;
   Point3F moved = centre;
   m.mulV(moved);
   m.setColumn(3, m.getPosition() + moved);
   Point3F p;
   MatrixF toShape;
   // The transpose undoes the rotation, turning the camera-space direction back into the shape's
   // space.
   m.transposeTo(toShape);
   toShape.mulV(m.getPosition(), &p);
   const F32 length = p.len();
   F32 polar = 0.0f;
   if ((includePoles || numPolarSteps > 0) && length > 0.0f)
      polar = std::acos(std::clamp(p.z / length, -1.0f, 1.0f));
   // Pictures for each equator step: the polar steps on either side of the equator and the equator
   // itself. The index must follow the order in which the constructor takes them.
   const U32 column = 2 * numPolarSteps + 1;
   S32 index;
   if (!includePoles || (polar >= polarAngle && polar <= Pi - polarAngle))
   {
      // The picture whose step the view lies in; the factor keeps the angle pi in the last column.
      const S32 columnIndex = S32((std::atan2(p.x, p.y) + Pi) * 0.999f / equatorStep(*this));
      index = columnIndex * S32(column);
      // With a polar angle of 45 degrees and 2 steps, a level view (90) gives 45 / 22.5 = 2, the
      // middle picture of the column.
      if (numPolarSteps > 0)
         index += S32((polar - polarAngle) / polarStep(*this));
      *rotation = std::atan2(m[2], m[10]);
   }
   else
   {
      // The first pole picture looks down on the shape, the second up at it.
      const bool below = polar < polarAngle;
      index = S32(column * numEquatorSteps) + (below ? 1 : 0);
      *rotation = std::atan2(m[5], m[4]);
   }
   // Rounding at the ends of a range must not lead outside the pictures.
   return std::clamp(index, 0, S32(pictureCount()) - 1);
}

TSLastDetail::TSLastDetail(TSShapeInstance* instance, const Grid& inGrid, S32 detail, S32 dimension) : grid(inGrid)
{
   // Raised in the member copy, so the loops here and choose work with the same count.
   grid.numEquatorSteps = std::max(grid.numEquatorSteps, 1u);
   const TSShape* shape = instance->getShape();
   center = shape->center;
   const F32 r = shape->radius;
   // A square of side 2r in the x-z plane, which faces the camera once render has replaced the
   // modelview matrix.
   quad[0].set(-r, 0, r);
   quad[1].set(r, 0, r);
   quad[2].set(r, 0, -r);
   quad[3].set(-r, 0, -r);
   // Leaves the texture list empty, and render then draws nothing. A detail that is itself a
   // billboard has no meshes to take a picture of.
   if (dimension < 1 || detail < 0 || detail >= shape->details.count || shape->details[detail].subshape < 0)
      return;

   const F32 eStep = equatorStep(grid), pStep = polarStep(grid);
   // Equator steps outside, polar steps inside, poles last, as choose counts them. With 8 equator
   // and 2 polar steps that is 8 x 5 = 40 pictures, with the poles at 40 and 41.
   for (U32 i = 0; i < grid.numEquatorSteps; i++)
   {
      const F32 rotZ = F32(i) * eStep - Pi;
      // Starts at the polar angle's tilt and steps through level to the same tilt on the other
      // side; without polar steps there is one level picture.
      F32 rotX = grid.numPolarSteps ? grid.polarAngle - Pi * 0.5f : 0.0f;
      for (U32 j = 0; j <= 2 * grid.numPolarSteps; j++)
      {
         MatrixF camera = MatrixF(Euler3F(0, 0, rotZ)) * MatrixF(Euler3F(rotX, 0, 0));
         bitmaps.push_back(instance->snapshot(U32(dimension), U32(dimension), true, camera, detail, 1.0f, true));
         rotX += pStep;
      }
   }
   if (grid.includePoles)
      for (F32 angle : { Pi * 0.5f, -Pi * 0.5f })
      {
         MatrixF camera(Euler3F(angle, 0, 0));
         bitmaps.push_back(instance->snapshot(U32(dimension), U32(dimension), true, camera, detail, 1.0f, true));
      }
   // A picture that could not be taken still gets an empty handle, so the indices stay in step
   // with choose.
   for (GBitmap* bitmap : bitmaps)
      textures.push_back(bitmap ? TextureHandle(TextureManager::registerTexture(nullptr, bitmap, true))
                                : TextureHandle());
}

TSLastDetail::~TSLastDetail()
{
   // The texture manager owns the registered bitmaps.
   textures.clear();
   bitmaps.clear();
}

// Expects to run between setStatics and clearStatics, since it reads the object scale and fog from
// smRenderState.
void TSLastDetail::render(F32 alpha, bool fogOn)
{
   if (textures.empty())
      return;
   glPushMatrix();
   MatrixF m;
   dgl::getModelview(m);
   bitmapIndex = std::min(grid.choose(m, center, &rotationAngle), S32(textures.size()) - 1);
   // A picture the window was too small to take draws nothing rather than a blank square.
   if (!textures[bitmapIndex])
   {
      glPopMatrix();
      return;
   }
   // The shape's center in view space, where the square will stand.
   Point3F moved = center;
   m.mulV(moved);
   const Point3F position = m.getPosition() + moved;
   m.identity();
   // Turns the square about the view axis to follow the camera's roll; angles up to 0.01 radian
   // are ignored.
   if (rotationAngle * rotationAngle > 0.0001f)
   {
      const F32 c = std::cos(rotationAngle), s = std::sin(rotationAngle);
      m[0] = c;
      m[2] = s;
      m[8] = -s;
      m[10] = c;
   }
   m.setColumn(3, position);
   dgl::loadMatrix(m);
   // The loaded matrix replaced the one in force and has unit axes, so the object's scale is
   // applied here.
   if (const Point3F* scale = TSShapeInstance::smRenderState.objectScale)
      glScalef(scale->x, scale->y, scale->z);

   const TSRenderState& rs = TSShapeInstance::smRenderState;
   const bool units = gGLState.multitexture && !gRendererPrefs.disableARBMultitexture;
   const bool combine = gGLState.textureEnvCombine && !gRendererPrefs.disableEXTTexEnvCombine;
   if (!fogOn)
      drawPlain(alpha);
   else if (!units || !combine)
      drawPlain(alpha * (1.0f - rs.fogAmount)); // fades out as the fog thickens
   else
   {
      // Unit 1 moves the picture's colour toward the fog colour by the fog amount.
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glEnable(GL_TEXTURE_2D);
      // The combiner below does not use this unit's texels, but a unit takes part only when it is
      // enabled with a complete texture.
      glBindTexture(GL_TEXTURE_2D, textures[bitmapIndex].getGLName());
      const GLfloat fog[4] = { rs.fogColor.x, rs.fogColor.y, rs.fogColor.z, rs.fogAmount };
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, fog);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      // Gives fog x amount + picture x (1 - amount), the amount coming from the constant's alpha.
      // Alpha passes through from unit 0, so the outline is unchanged.
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      // drawPlain binds the picture on the active unit, which must be unit 0.
      glActiveTextureARB(GL_TEXTURE0_ARB);
      drawPlain(alpha);
      glActiveTextureARB(GL_TEXTURE1_ARB);
      // Unit 1 goes back to plain modulate and off, or later drawing would be fogged as well.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glDisable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
   }
   glPopMatrix();
}

void TSLastDetail::drawPlain(F32 alpha)
{
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glVertexPointer(3, GL_FLOAT, 0, quad);
   glNormalPointer(GL_FLOAT, 0, kNormals);
   glTexCoordPointer(2, GL_FLOAT, 0, kTexCoords);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   const GLfloat material[4] = { 1.0f, 1.0f, 1.0f, alpha };
   // The alpha is given both as material and as colour, so it takes effect with lighting on or
   // off.
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D,
                 rs.overrideTextureOn ? rs.overrideTexture.getGLName() : textures[bitmapIndex].getGLName());
   glColor4f(1.0f, 1.0f, 1.0f, alpha);
   // The square's empty corners would otherwise write depth and hide what is drawn behind them
   // later.
   glDepthMask(GL_FALSE);
   glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
}

//------------------------------------------------------------------------------

GBitmap* TSShapeInstance::snapshot(U32 width, U32 height, bool mip, MatrixF& cameraRotation, S32 detail, F32 intra,
                                   bool hiQuality)
{
   S32 windowWidth = 0, windowHeight = 0;
   Platform::getWindowSize(windowWidth, windowHeight);
   if (windowWidth <= 0 || windowHeight <= 0 || width == 0 || height == 0)
      return nullptr;
   // Selects and poses the detail first; the instance stays on it afterwards, even when the window
   // turns out too small.
   setCurrentDetail(detail, intra);
   animate();

   // Takes 2 x 2 samples for each pixel when the doubled picture fits the window. A 64-pixel
   // picture in a 100-pixel window would need 128, so it gets one sample.
   const U32 h = hiQuality && S32(width * 2) <= windowWidth && S32(height * 2) <= windowHeight ? 2 : 1;
   const S32 w2 = S32(width * h), h2 = S32(height * h);
   if (w2 > windowWidth || h2 > windowHeight)
      return nullptr;
   GLfloat savedClear[4];
   glGetFloatv(GL_COLOR_CLEAR_VALUE, savedClear);
   const S32 left = (windowWidth - w2) / 2, top = (windowHeight - h2) / 2;
   dgl::setViewport(RectI(left, top, w2, h2));
   const F32 r = shape->radius;
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   dgl::setFrustum(-r, r, -r, r, 1.0, 20.0 * r, true);
   glMatrixMode(GL_MODELVIEW);
   // The camera ten radii back from the center along its forward (y) axis.
   const Point3F forward = cameraRotation.getColumn(1);
   // Writes into the caller's matrix. From ten radii away the shape lies between 9r and 11r,
   // within the far plane at 20r.
   cameraRotation.setColumn(3, shape->center - forward * (10.0f * r));
   MatrixF view = cameraRotation;
   view.inverse();
   dgl::loadMatrix(view);
   glDisable(GL_CULL_FACE);
   // Lighting is left for the time the billboard is drawn, so the picture holds unlit colours.
   glDisable(GL_LIGHTING);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);

   // Fog would be baked into the picture; the billboard is fogged when drawn.
   const bool fogWasOn = smRenderState.fogOn;
   smRenderState.fogOn = false;
   const U32 bytes = U32(w2 * h2 * 3);
   Vector<U8> black, white;
   black.setSize(bytes);
   white.setSize(bytes);
   // The default alignment of 4 would pad rows whose byte length is not a multiple of 4, and
   // combinePictures expects none.
   glPixelStorei(GL_PACK_ALIGNMENT, 1);
   // GL counts rows from the bottom of the window. With a height of 601 and h2 = 128, top is 236
   // and readY is 237.
   const S32 readY = windowHeight - top - h2;
   // Two identical drawings over different backgrounds; any other difference would be taken for
   // coverage. Depth is cleared each time, so the second starts afresh.
   for (S32 pass = 0; pass < 2; pass++)
   {
      const F32 c = pass == 0 ? 0.0f : 1.0f;
      glClearColor(c, c, c, c);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // The overload for a single detail, so no neighbouring level is blended into the picture.
      render(currentDetailLevel, currentIntraDetailLevel, nullptr);
      glReadPixels(left, readY, w2, h2, GL_RGB, GL_UNSIGNED_BYTE, (pass == 0 ? black : white).address());
   }
   // The fog flag and clear colour are put back; the viewport, matrices, culling and lighting keep
   // the snapshot's settings, and the caller must set its own before drawing on.
   smRenderState.fogOn = fogWasOn;
   glDisable(GL_DEPTH_TEST);
   glClearColor(savedClear[0], savedClear[1], savedClear[2], savedClear[3]);
   return combinePictures(black.address(), white.address(), width, height, h, mip);
}
