// The GL function table: stubs, binding from the loaded libraries, extension detection, and the
// outline and metrics debugging modes.
#include "dgl/glBinding.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"
#include "platform/platformVideo.h"

GLExtensionState gGLState;
RendererPreferences gRendererPrefs;

namespace
{
   // A stub prints its name and returns 0, so that a call before binding (or of a missing
   // entry point) never faults.
#define GL_STUB(result, stubName, parameters, text)             \
   result stubName parameters                                   \
   {                                                            \
      Con::printf("Could not load this GL function: %s", text); \
      return static_cast<result>(0);                            \
   }
// glFunctions.h is a list of macro calls, included again and again under different definitions of
// GL_CORE, GL_EXTENSION and GL_GLU. This pass turns each entry into a stub function; later passes
// fill, bind and reset the table from the same list.
#define GL_CORE(result, name, parameters) GL_STUB(result, stub_##name, parameters, #name)
#define GL_EXTENSION(result, name, parameters, flag) GL_STUB(result, stub_##name, parameters, #name)
#define GL_GLU(result, name, parameters) GL_STUB(result, stub_##name, parameters, #name)
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_EXTENSION
#undef GL_GLU

   // The two libraries are tracked apart, so that load() can resume with GLU when only that one
   // failed.
   bool gGLLoaded = false;
   void* gGluLibrary = nullptr;
   bool gOutlineMode = false;
   bool gMetricsMode = false;
   bool gMetricsVariablesBound = false;

   // library keeps the real entry point, while active is the pointer the debugging modes redirect.
   // A null address changes neither.
   template <class Function> bool bindEntry(OpenGL::Entry<Function>& entry, void* address)
   {
      if (!address)
         return false;
      entry.library = reinterpret_cast<Function>(address);
      entry.active = entry.library;
      return true;
   }

   /// Binds one entry point or reports it missing (keeping its stub).
   template <class Function> void bindOrReport(OpenGL::Entry<Function>& entry, void* address, const char* message,
                                               const char* name, bool& complete)
   {
      // complete is only ever cleared here, so one flag can gather the outcome of a whole pass;
      // the caller sets it to true first. message is a format with one %s for the name.
      if (bindEntry(entry, address))
         return;
      Con::errorf(message, name);
      complete = false;
   }

   // Both pointers go back to the stub, so neither keeps an address inside a library that has been
   // closed.
   template <class Function> void resetEntry(OpenGL::Entry<Function>& entry, Function stub)
   {
      entry.active = stub;
      entry.library = stub;
   }

   // A plain substring search, false for a null string. This is why a name given without its "GL_"
   // prefix, such as "NV_vertex_array_range", is still found.
   bool has(const char* extensions, const char* name)
   {
      return extensions && std::strstr(extensions, name);
   }

   void platformSwap()
   {
      Platform::glSwapBuffers();
   }
}

// The initialisers are positional, so their order, that of glFunctions.h, has to match the order
// of the table's members.
OpenGL::FunctionTable OpenGL::gTable = {
#define GL_CORE(result, name, parameters) { stub_##name, stub_##name },
#define GL_EXTENSION(result, name, parameters, flag) { stub_##name, stub_##name },
#define GL_GLU(result, name, parameters) { stub_##name, stub_##name },
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_EXTENSION
#undef GL_GLU
};

// Swapping goes through the platform layer rather than a looked-up address, so it has no stub and
// its library pointer stays the same through load() and unload().
OpenGL::Entry<void (*)()> OpenGL::gSwapBuffers = { platformSwap, platformSwap };

bool OpenGL::isLoaded()
{
   return gGLLoaded && gGluLibrary;
}

// Opens both libraries and binds the core and GLU functions. It fails only when a library cannot
// be opened; missing functions are reported and stay on their stubs. Extension functions wait for
// initExtensions(), which knows what the driver offers.
bool OpenGL::load(const char* glName, const char* gluName)
{
   (void)glName;
   // Binding again would point active back at the library and so undo a running outline or metrics
   // mode.
   if (gGLLoaded && gGluLibrary)
      return true;
   if (!gGLLoaded)
   {
      if (!Platform::glLoadLibrary())
         return false;
      gGLLoaded = true;
   }
   // On failure here the GL library stays open and marked as loaded, so the next call goes
   // straight to GLU.
   if (!gGluLibrary && !(gGluLibrary = Platform::openLibrary(gluName)))
      return false;

   bool complete = true;
#define GL_CORE(result, name, parameters) \
   bindOrReport(gTable.fn_##name, Platform::glGetProcAddress(#name), " Missing OpenGL function '%s'", #name, complete);
// This empty definition is left in place after the include, because the GLU pass below needs it as
// well.
#define GL_EXTENSION(result, name, parameters, flag)
#define GL_GLU(result, name, parameters)
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_GLU
   if (!complete)
      Con::errorf("You are missing some OpenGL functions.  That's bad.");

   // Starts afresh so that the GLU message does not appear on account of a missing GL function.
   complete = true;
#define GL_CORE(result, name, parameters)
// GLU is an ordinary library, so its symbols come from its own handle and not from the GL lookup.
#define GL_GLU(result, name, parameters)                                                                               \
   bindOrReport(gTable.fn_##name, Platform::getLibrarySymbol(gGluLibrary, #name), " Missing GLU function '%s'", #name, \
                complete);
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_EXTENSION
#undef GL_GLU
   if (!complete)
      Con::errorf("You are missing some GLU functions.  That's bad.");

   gSwapBuffers.active = gSwapBuffers.library;
   return true;
}

void OpenGL::unload()
{
   if (gGLLoaded)
      Platform::glUnloadLibrary();
   Platform::closeLibrary(gGluLibrary);
   gGLLoaded = false;
   gGluLibrary = nullptr;
// Once the libraries are closed their addresses are invalid, so every entry returns to its stub,
// extension functions included.
#define GL_CORE(result, name, parameters) resetEntry(gTable.fn_##name, stub_##name);
#define GL_EXTENSION(result, name, parameters, flag) resetEntry(gTable.fn_##name, stub_##name);
#define GL_GLU(result, name, parameters) resetEntry(gTable.fn_##name, stub_##name);
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_EXTENSION
#undef GL_GLU
   gSwapBuffers.active = gSwapBuffers.library;
   gGLState.swapControl = false;
}

// Binds the extension functions whose flag shares a bit with flags and leaves the others
// untouched. With flags of 0 nothing is looked up and the result is true.
bool OpenGL::bindExtensionFunctions(U32 flags)
{
   bool complete = true;
#define GL_CORE(result, name, parameters)
#define GL_GLU(result, name, parameters)
#define GL_EXTENSION(result, name, parameters, flag)                                                             \
   if (flags & (flag))                                                                                           \
      bindOrReport(gTable.fn_##name, Platform::glGetProcAddress(#name), " Missing OpenGL extension '%s'", #name, \
                   complete);
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_EXTENSION
#undef GL_GLU
   return complete;
}

// Needs load() first and a current GL context, since the driver's strings are the source of most
// flags. A null extension string makes has() turn every extension flag off. Missing entry points
// only cause a warning; the result is true regardless.
bool OpenGL::initExtensions()
{
   GLExtensionState& s = gGLState;
   const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
   s.isDirect3D = has(renderer, "Direct3D");

   const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
   // One extension with an entry in the state: the text to search for, the flag to set, and the
   // group of functions to bind. A bindFlag of 0 means there are no functions to bind for it.
   struct Detect
   {
      const char* text;
      bool* field;
      U32 bindFlag;
   };
   const Detect detected[] = {
      { "GL_EXT_paletted_texture", &s.palettedTexture, ExtPalettedTexture },
      { "GL_EXT_compiled_vertex_array", &s.compiledVertexArray, ExtCompiledVertexArray },
      { "GL_ARB_multitexture", &s.multitexture, ExtMultitexture },
      { "GL_EXT_blend_color", &s.blendColor, ExtBlendColor },
      { "GL_EXT_blend_minmax", &s.blendMinmax, ExtBlendMinmax },
      { "GL_EXT_fog_coord", &s.fogCoord, ExtFogCoord },
      { "GL_EXT_texture_compression_s3tc", &s.s3tcCompression, 0 },
      { "GL_ARB_texture_compression", &s.textureCompression, ExtTextureCompression },
      { "NV_vertex_array_range", &s.vertexArrayRange, ExtVertexArrayRange },
      { "3DFX_texture_compression_FXT1", &s.fxt1Compression, 0 },
      { "GL_ARB_framebuffer_object", &s.framebufferObject, ExtFramebufferObject },
   };
   // The groups are collected first and bound in one call, so that a single warning covers them
   // all.
   U32 bindFlags = 0;
   for (const Detect& d : detected)
   {
      *d.field = has(ext, d.text);
      if (*d.field)
         bindFlags |= d.bindFlag;
   }
   if (!bindExtensionFunctions(bindFlags))
      Con::warnf("You are missing some OpenGL Extensions.  This is bad.");
   // Used only whole: a driver naming the extension without every entry point goes without.
   if (s.framebufferObject)
   {
// An entry whose library pointer is still its stub was never bound. One such function in the
// framebuffer group is enough to clear the flag.
#define GL_CORE(result, name, parameters)
#define GL_GLU(result, name, parameters)
#define GL_EXTENSION(result, name, parameters, flag)                              \
   if ((flag) == ExtFramebufferObject && gTable.fn_##name.library == stub_##name) \
      s.framebufferObject = false;
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_EXTENSION
#undef GL_GLU
   }

   // These extensions get a flag only and take no part in the binding above. Edge clamping and
   // additive texturing each exist under two names, and either one will do.
   s.packedPixels = has(ext, "GL_EXT_packed_pixels");
   s.textureEnvCombine = has(ext, "GL_EXT_texture_env_combine");
   s.edgeClamp = has(ext, "GL_EXT_texture_edge_clamp") || has(ext, "GL_SGIS_texture_edge_clamp");
   s.textureEnvAdd = has(ext, "GL_ARB_texture_env_add") || has(ext, "GL_EXT_texture_env_add");
   s.anisotropicFilter = has(ext, "GL_EXT_texture_filter_anisotropic");
   // The limit is asked for only when the extension is there, because the query is an invalid enum
   // without it.
   if (s.anisotropicFilter)
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &s.maxAnisotropy);
   s.maxTextureUnits = 1;
   if (s.multitexture)
   {
      // Starting from 1 keeps a usable count should the query write nothing.
      GLint units = 1;
      glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
      s.maxTextureUnits = units;
   }
   // The swap interval is the window layer's (there is no GL extension string entry for it here).
   s.swapControl = Platform::glHasSwapControl();
   s.metricsSlot = 0;

   struct Line
   {
      bool found;
      const char* text;
   };
   // The table below stores pointers to these buffers, so they must live until the lists have been
   // printed.
   char multitexture[64], anisotropy[80];
   Str::format(multitexture, sizeof(multitexture), "  ARB_multitexture (Max Texture Units: %d)", s.maxTextureUnits);
   Str::format(anisotropy, sizeof(anisotropy), "  EXT_texture_filter_anisotropic (Max anisotropy: %g)",
               double(s.maxAnisotropy));
   const Line lines[] = {
      { s.multitexture, s.multitexture ? multitexture : "  ARB_multitexture" },
      { s.blendColor, "  EXT_blend_color" },
      { s.blendMinmax, "  EXT_blend_minmax" },
      { s.palettedTexture, "  EXT_paletted_texture" },
      { s.compiledVertexArray, "  EXT_compiled_vertex_array" },
      { s.vertexArrayRange, "  NV_vertex_array_range" },
      { s.textureEnvCombine, "  EXT_texture_env_combine" },
      { s.packedPixels, "  EXT_packed_pixels" },
      { s.fogCoord, "  EXT_fog_coord" },
      { s.textureCompression, "  ARB_texture_compression" },
      { s.s3tcCompression, "  EXT_texture_compression_s3tc" },
      { s.fxt1Compression, "  3DFX_texture_compression_FXT1" },
      { s.textureEnvAdd, "  (ARB|EXT)_texture_env_add" },
      { s.anisotropicFilter, s.anisotropicFilter ? anisotropy : "  EXT_texture_filter_anisotropic" },
      { s.swapControl, "  WGL_EXT_swap_control" },
   };
   Con::printf("OpenGL Init: Enabled Extensions");
   // Two passes over one table: a line missing from the enabled list is sure to show up in the
   // disabled one.
   for (const Line& line : lines)
      if (line.found)
         Con::printf("%s", line.text);
   Con::printf("OpenGL Init: Disabled Extensions");
   for (const Line& line : lines)
      if (!line.found)
         Con::printf("%s", line.text);
   Con::printf("%s", "");

   // Scripts get copies of the flags as they stand now, unlike the preferences and counters, which
   // are bound by address.
   Con::setBoolVariable("$FogCoordSupported", s.fogCoord);
   Con::setBoolVariable("$TextureCompressionSupported", s.textureCompression);
   Con::setBoolVariable("$AnisotropySupported", s.anisotropicFilter);
   Con::setBoolVariable("$PalettedTextureSupported", s.palettedTexture);
   Con::setBoolVariable("$SwapIntervalSupported", s.swapControl);

   // A preference the driver cannot honour is replaced by 16-bit textures, in the console
   // variables themselves.
   if (!s.palettedTexture && Con::getBoolVariable("$pref::OpenGL::forcePalettedTexture"))
   {
      Con::setBoolVariable("$pref::OpenGL::forcePalettedTexture", false);
      Con::setBoolVariable("$pref::OpenGL::force16BitTexture", true);
   }
   return true;
}

//--- outline and metrics ----------------------------------------------------------------------------

namespace
{
   // The vertex at position i of an indexed or plain draw call.
   struct VertexSource
   {
      const void* indices; // null for the array form
      GLenum type;
      GLint first;

      // Maps a position in the draw call to a vertex number. In the array form with first = 10,
      // position 2 is vertex 12; with indices { 4, 7, 9 } it is vertex 9. The indices are read
      // here by the CPU, so they must point to client memory and not be an offset into a buffer
      // object.
      GLint at(GLsizei i) const
      {
         if (!indices)
            return first + i;
         if (type == GL_UNSIGNED_BYTE)
            return static_cast<const GLubyte*>(indices)[i];
         if (type == GL_UNSIGNED_SHORT)
            return static_cast<const GLushort*>(indices)[i];
         return GLint(static_cast<const GLuint*>(indices)[i]);
      }
   };

   // Sends one line as two vertices from the enabled arrays, so it belongs between the glBegin and
   // glEnd of drawOutline.
   void edge(const VertexSource& v, GLsizei a, GLsizei b)
   {
      OpenGL::gTable.fn_glArrayElement.library(v.at(a));
      OpenGL::gTable.fn_glArrayElement.library(v.at(b));
   }

   // Redraws a filled primitive as separate lines along its edges. Vertices that do not complete a
   // triangle or quad of a list are ignored, and a mode without a case draws nothing.
   void drawOutline(GLenum mode, GLsizei n, const VertexSource& v)
   {
      glBegin(GL_LINES);
      switch (mode)
      {
         case GL_TRIANGLES:
            for (GLsizei i = 0; i + 2 < n; i += 3)
            {
               edge(v, i, i + 1);
               edge(v, i + 1, i + 2);
               edge(v, i, i + 2);
            }
            break;
         case GL_TRIANGLE_STRIP:
            // Each vertex is joined to the next and the one after, which draws every edge once: 4
            // vertices give 0-1, 0-2, 1-2, 1-3 and 2-3.
            for (GLsizei i = 0; i + 1 < n; i++)
            {
               edge(v, i, i + 1);
               if (i + 2 < n)
                  edge(v, i, i + 2);
            }
            break;
         case GL_TRIANGLE_FAN:
            // Each vertex gets a spoke from vertex 0 and a rim edge to its successor; the last has
            // no successor and gets the spoke alone.
            for (GLsizei i = 1; i < n; i++)
            {
               edge(v, 0, i);
               if (i + 1 < n)
                  edge(v, i, i + 1);
            }
            break;
         case GL_QUADS:
            for (GLsizei i = 0; i + 3 < n; i += 4)
            {
               edge(v, i, i + 1);
               edge(v, i + 1, i + 2);
               edge(v, i + 2, i + 3);
               edge(v, i, i + 3);
            }
            break;
         case GL_QUAD_STRIP:
            if (n >= 4)
            {
               // The opening edge is drawn once, then each further pair adds two sides and its
               // closing edge. With 6 vertices, j = 4 adds 0-2, 1-3 and 2-3, and j = 6 adds 2-4,
               // 3-5 and 4-5. An odd last vertex is left out.
               edge(v, 0, 1);
               for (GLsizei j = 4; j <= n; j += 2)
               {
                  edge(v, j - 4, j - 2);
                  edge(v, j - 3, j - 1);
                  edge(v, j - 2, j - 1);
               }
            }
            break;
         default:
            break;
      }
      glEnd();
   }

   void outlineDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
   {
      // The modes from GL_POINTS to GL_LINE_STRIP have the lowest values, 0 to 3, and have no
      // filled area to outline. The call must go through library: active points at this very
      // function while the mode is on.
      if (mode <= GL_LINE_STRIP)
         return OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
      // The outline of a polygon is the closed loop through the same vertices, so no edges need to
      // be worked out.
      if (mode == GL_POLYGON)
         return OpenGL::gTable.fn_glDrawElements.library(GL_LINE_LOOP, count, type, indices);
      drawOutline(mode, count, VertexSource{ indices, type, 0 });
   }

   void outlineDrawArrays(GLenum mode, GLint first, GLsizei count)
   {
      if (mode <= GL_LINE_STRIP)
         return OpenGL::gTable.fn_glDrawArrays.library(mode, first, count);
      if (mode == GL_POLYGON)
         return OpenGL::gTable.fn_glDrawArrays.library(GL_LINE_LOOP, first, count);
      // The null indices select the array form, in which the type is not looked at.
      drawOutline(mode, count, VertexSource{ nullptr, 0, first });
   }

   void outlineSwap()
   {
      // The clear comes after the swap, so it prepares the next frame. Lines cover few pixels, and
      // the previous picture would otherwise show through between them.
      OpenGL::gSwapBuffers.library();
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   }

   void countPrimitive(GLenum mode, GLsizei count)
   {
      // Renderers set the slot: one past 3 would count into memory past the four counters.
      U32 slot = gGLState.metricsSlot & 3;
      // primCount counts draw calls, not primitives. Triangles are added for three modes only: a
      // list of 7 vertices counts 2, a strip or fan of 6 counts 4, and quads and polygons add
      // none.
      gGLState.primCount[slot]++;
      if (mode == GL_TRIANGLES)
         gGLState.triCount[slot] += count / 3;
      else if (mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN)
         gGLState.triCount[slot] += count - 2;
   }

   void metricsDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
   {
      // Counting leaves the call unchanged: it is passed on to the library with the same
      // arguments.
      countPrimitive(mode, count);
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }

   void metricsDrawArrays(GLenum mode, GLint first, GLsizei count)
   {
      countPrimitive(mode, count);
      OpenGL::gTable.fn_glDrawArrays.library(mode, first, count);
   }
}

bool OpenGL::isOutlineMode()
{
   return gOutlineMode;
}

bool OpenGL::isMetricsMode()
{
   return gMetricsMode;
}

bool OpenGL::enableOutline(bool on)
{
   // The result tells whether the mode changed. Outline and metrics redirect the same two draw
   // pointers, so one is refused while the other is on; switching either off would otherwise cut
   // out the other as well.
   if (gOutlineMode == on || (on && gMetricsMode))
      return false;
   gOutlineMode = on;
   gTable.fn_glDrawElements.active = on ? outlineDrawElements : gTable.fn_glDrawElements.library;
   gTable.fn_glDrawArrays.active = on ? outlineDrawArrays : gTable.fn_glDrawArrays.library;
   // Only outline mode needs its own swap, for the clear; metrics mode leaves swapping alone.
   gSwapBuffers.active = on ? outlineSwap : gSwapBuffers.library;
   return true;
}

bool OpenGL::enableMetrics(bool on)
{
   // The counters are bound on the first call, even one that changes nothing, and just once. The
   // console holds their addresses in gGLState, so scripts see the running values.
   if (!gMetricsVariablesBound)
   {
      gMetricsVariablesBound = true;
      char name[32];
      for (S32 i = 0; i < 4; i++)
      {
         Str::format(name, sizeof(name), "OpenGL::triCount%d", i);
         Con::addVariable(name, TypeS32, &gGLState.triCount[i]);
         Str::format(name, sizeof(name), "OpenGL::primCount%d", i);
         Con::addVariable(name, TypeS32, &gGLState.primCount[i]);
      }
   }
   if (gMetricsMode == on || (on && gOutlineMode))
      return false;
   gMetricsMode = on;
   gTable.fn_glDrawElements.active = on ? metricsDrawElements : gTable.fn_glDrawElements.library;
   gTable.fn_glDrawArrays.active = on ? metricsDrawArrays : gTable.fn_glDrawArrays.library;
   return true;
}

ConsoleFunction(GLEnableOutline, void, 2, 2, "GLEnableOutline(bool);")
{
   // The result is dropped, so a script gets no word when the switch is refused because metrics
   // mode is on.
   OpenGL::enableOutline(Str::toBool(argv[1]));
}

ConsoleFunction(GLEnableMetrics, void, 2, 2, "GLEnableMetrics(bool);")
{
   OpenGL::enableMetrics(Str::toBool(argv[1]));
}

void OpenGL::bindPreferences()
{
   // The console variables are bound to the fields of the global gRendererPrefs, so a value set by
   // a script is what code reading the structure sees, with no copying step.
   RendererPreferences& p = gRendererPrefs;
   Con::addVariable("$pref::OpenGL::disableEXTPalettedTexture", TypeBool, &p.disableEXTPalettedTexture);
   Con::addVariable("$pref::OpenGL::disableEXTCompiledVertexArray", TypeBool, &p.disableEXTCompiledVertexArray);
   Con::addVariable("$pref::OpenGL::disableARBMultitexture", TypeBool, &p.disableARBMultitexture);
   Con::addVariable("$pref::OpenGL::disableEXTTexEnvCombine", TypeBool, &p.disableEXTTexEnvCombine);
   Con::addVariable("$pref::OpenGL::disableARBTextureCompression", TypeBool, &p.disableARBTextureCompression);
   Con::addVariable("$pref::OpenGL::noEnvColor", TypeBool, &p.noEnvColor);
   Con::addVariable("$pref::OpenGL::noDrawArraysAlpha", TypeBool, &p.noDrawArraysAlpha);
   Con::addVariable("$pref::OpenGL::disableEXTFogCoord", TypeBool, &p.disableEXTFogCoord);
   Con::addVariable("$pref::OpenGL::disableARBFramebufferObject", TypeBool, &p.disableARBFramebufferObject);
   Con::addVariable("$pref::OpenGL::gammaCorrection", TypeF32, &p.gammaCorrection);
}
