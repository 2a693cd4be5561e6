// The GL function table: every GL and GLU entry point the engine calls, bound at run time.
#pragma once

// The system headers give the types and constants; their prototypes are never linked.
#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/types.h"

namespace OpenGL
{
   /// One entry point: what callers call, and what the library gave (or the stub).
   template <class Function> struct Entry
   {
      // The call macros below end in this member and call it with no null check, so it has to hold
      // something callable at all times, a stub when no library is bound. Writing it redirects the
      // callers from their next call on, without touching the code that calls.
      Function active;
      // The unredirected pointer. A wrapper placed in active has to forward through this one:
      // calling the GL function by its usual name would read active again, find the wrapper there
      // and recurse without end. Putting this value back into active ends a redirection.
      Function library;
   };

   // The members are generated: the three macros say how a list line becomes a member, and
   // including the list produces one member per line. A function added to that list gets its
   // storage here without an edit, but callers reach it by its standard name only once a matching
   // define stands below.
   struct FunctionTable
   {
// The parameters argument brings its own parentheses, which completes the pointer type. A line
// such as GL_CORE(void, glBegin, (GLenum mode)) becomes Entry<void(*)(GLenum mode)> fn_glBegin.
// The pasted fn_ prefix makes a new identifier, so the later define of glBegin cannot expand
// inside the member name.
#define GL_CORE(result, name, parameters) Entry<result(*) parameters> fn_##name;
// The flag is dropped in this expansion, so an extension entry has the same shape as a core one.
// The type therefore does not show whether a function needs an extension; the caller has to look
// at gGLState.
#define GL_EXTENSION(result, name, parameters, flag) Entry<result(*) parameters> fn_##name;
// Same shape once more, but a macro of its own, which lets another expansion of the list treat the
// GLU lines differently, since they belong to the second library that load opens.
#define GL_GLU(result, name, parameters) Entry<result(*) parameters> fn_##name;
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_EXTENSION
#undef GL_GLU
   };
   // Only declared here, so every source file shares the single table defined elsewhere. The
   // macros read it afresh at each call, so a pointer changed by loading, unloading or switching a
   // mode takes effect at once, while a function pointer that a caller copied earlier keeps its
   // old target.
   extern FunctionTable gTable;
   /// The buffer swap of the current device: the outline mode redirects it too.
   extern Entry<void (*)()> gSwapBuffers;

   /// Extension groups of bindExtensionFunctions.
   enum ExtensionFlags : U32
   {
      // Each group has one bit of its own, so groups combine with a bitwise or: ExtMultitexture |
      // ExtFogCoord is 0x01 | 0x08 = 0x09. A new group needs the next free bit, 0x200, or it would
      // overlap an existing one.
      ExtMultitexture = 0x01,
      ExtTextureCompression = 0x02,
      ExtCompiledVertexArray = 0x04,
      ExtFogCoord = 0x08,
      ExtPalettedTexture = 0x10,
      ExtVertexArrayRange = 0x20,
      ExtBlendColor = 0x40,
      ExtBlendMinmax = 0x80,
      // The first value above eight bits: all nine groups together give 0x1FF. A set of flags kept
      // in a U8 would silently lose this one.
      ExtFramebufferObject = 0x100,
   };

   /// Loads the GL library (through the window layer; the name is for messages) and the GLU
   /// library by file name, and binds the table. True at once when both are loaded.
   bool load(const char* glName, const char* gluName);
   /// Frees both libraries and returns every entry to its stub.
   void unload();
   /// Detects the extensions of the current context into gGLState; publishes the console variables.
   bool initExtensions();
   // Takes a plain U32 because or-ing two enumerators gives an integer, which C++ does not turn
   // back into ExtensionFlags without a cast. A single enumerator still converts by itself.
   bool bindExtensionFunctions(U32 flags);
   bool isLoaded();

   bool isOutlineMode();
   // Asks for the state without changing it. The result of enableMetrics cannot stand in for this,
   // because there false means that nothing changed, whichever state the mode was in.
   bool isMetricsMode();
   /// The script functions' work: false when nothing changed.
   bool enableOutline(bool on);
   // A false result is not a failure: asking for the state that already holds gives it too. The
   // counts go to gGLState, into the slot that metricsSlot selects, so the slot has to be chosen
   // before the drawing that it should collect.
   bool enableMetrics(bool on);

   /// Binds the renderer switches "$pref::OpenGL::..." at game start.
   void bindPreferences();
}

/// What the current GL driver offers; every renderer reads it.
struct GLExtensionState
{
   // This and the other capability flags start false, so a renderer that reads them before
   // detection falls back to plain GL. For this one that agrees with maxTextureUnits, which starts
   // at 1.
   bool multitexture = false;
   // Covers glBlendColorEXT alone; the blend equation has its own flag below, and a driver may
   // offer one without the other.
   bool blendColor = false;
   bool blendMinmax = false;
   // Has no function in the table: the extension only adds pixel types that existing calls such as
   // glTexImage2D accept. The flag is thus the only guard, as no missing entry point would show
   // that the types are unsupported.
   bool packedPixels = false;
   bool textureEnvAdd = false;
   bool compiledVertexArray = false;
   // Like textureEnvAdd, this unlocks values for the glTexEnv calls and not new functions. The
   // calls are always in the table, so it is the argument that has to depend on the flag.
   bool textureEnvCombine = false;
   bool vertexArrayRange = false;
   bool fogCoord = false;
   // Tells whether the wrap mode that clamps to the edge texels may be passed to glTexParameteri;
   // without it GL rejects the value and the texture keeps its former wrap mode.
   bool edgeClamp = false;
   // Stands for the compressed upload functions, while the next two flags stand for particular
   // formats. Uploading S3TC data through glCompressedTexImage2DARB needs both this flag and
   // s3tcCompression.
   bool textureCompression = false;
   bool s3tcCompression = false;
   bool fxt1Compression = false;
   bool anisotropicFilter = false;
   bool palettedTexture = false;
   bool vertexBuffer = false; // never set here: the vertex-buffer entry points do not exist
   // No function in this table belongs to it, since the swap interval is set through the window
   // system's interface and not through GL itself.
   bool swapControl = false;
   bool framebufferObject = false; // with its blit: a straight copy of a texture to the screen
   // Parallel to primCount: one slot index serves both, so with metricsSlot at 2 the triangles are
   // in triCount[2] and the primitives in primCount[2]. The empty braces zero all four slots. An
   // index of 4 or more is outside both arrays.
   S32 triCount[4] = {};
   S32 primCount[4] = {};
   U32 metricsSlot = 0; // 0 to 3: where the metrics wrappers count
   // Zero stands for no known limit and is not a usable setting, as GL accepts no anisotropy below
   // 1.0. Check anisotropicFilter before passing this on as a texture parameter.
   F32 maxAnisotropy = 0.0f;
   // Starts at 1 and not 0, because GL without multitexture still has one unit. Loops over the
   // units therefore work before detection, and unit n is usable only while n is below this
   // number.
   S32 maxTextureUnits = 1;
   bool isDirect3D = false;
};
// One shared instance, which describes the context that was current when initExtensions ran.
// Another context, perhaps on a different driver, may offer less, so detection has to run again
// before the renderers rely on these values.
extern GLExtensionState gGLState;

/// The renderer switches of the preferences (bound by OpenGL::bindPreferences).
struct RendererPreferences
{
   // The disable switches are phrased negatively: the default false leaves the extension allowed,
   // and true asks for it not to be used. They express a wish, so false does not promise that the
   // driver has the extension.
   bool disableEXTPalettedTexture = false;
   bool disableEXTCompiledVertexArray = false;
   bool disableARBMultitexture = false;
   bool disableEXTTexEnvCombine = false;
   bool disableARBTextureCompression = false;
   bool noEnvColor = false;
   bool noDrawArraysAlpha = false;
   bool disableEXTFogCoord = false;
   bool disableARBFramebufferObject = false;
   F32 gammaCorrection = 0.5f;
};
// Kept apart from gGLState: this holds what the user permits, that one what the driver offers. The
// defaults in the struct apply until a preference gives another value.
extern RendererPreferences gRendererPrefs;

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
// Guarded because GL headers differ in how many extension constants they define. This is the name
// to query with glGetFloatv for the limit that maxAnisotropy holds.
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
#ifndef GL_MAX_TEXTURE_UNITS_ARB
// The name to query with glGetIntegerv for the number of texture units. A driver without
// multitexture rejects it and leaves the output variable unwritten, so that variable needs a
// starting value such as 1.
#define GL_MAX_TEXTURE_UNITS_ARB 0x84E2
#endif

// Every call by its standard name goes through the table's active pointer (one list per name in
// dgl/glFunctions.h; the binding test checks that the two agree).
#define glAccum OpenGL::gTable.fn_glAccum.active
// These macros take no arguments, so they replace the bare name anywhere, including when a caller
// passes the function as a value. They would also rewrite a variable, a member or a prototype of
// the same name. The GL headers therefore have to be included before them, as this header does at
// its top; a GL header first read afterwards would have its declarations mangled.
#define glAlphaFunc OpenGL::gTable.fn_glAlphaFunc.active
#define glAreTexturesResident OpenGL::gTable.fn_glAreTexturesResident.active
#define glArrayElement OpenGL::gTable.fn_glArrayElement.active
// A call glBegin(GL_QUADS) becomes OpenGL::gTable.fn_glBegin.active(GL_QUADS): one load and one
// indirect call. The namespace is written out so that the name also works in code outside OpenGL.
#define glBegin OpenGL::gTable.fn_glBegin.active
#define glBindTexture OpenGL::gTable.fn_glBindTexture.active
#define glBitmap OpenGL::gTable.fn_glBitmap.active
#define glBlendFunc OpenGL::gTable.fn_glBlendFunc.active
// A display list stores GL commands, not table lookups. A wrapper active while the list is
// compiled runs its own code then; replaying the list later does not pass through the entries of
// the functions recorded in it, so nothing is counted or redirected for them.
#define glCallList OpenGL::gTable.fn_glCallList.active
#define glCallLists OpenGL::gTable.fn_glCallLists.active
#define glClear OpenGL::gTable.fn_glClear.active
#define glClearAccum OpenGL::gTable.fn_glClearAccum.active
#define glClearColor OpenGL::gTable.fn_glClearColor.active
#define glClearDepth OpenGL::gTable.fn_glClearDepth.active
#define glClearIndex OpenGL::gTable.fn_glClearIndex.active
#define glClearStencil OpenGL::gTable.fn_glClearStencil.active
#define glClipPlane OpenGL::gTable.fn_glClipPlane.active
// Each typed form is an entry of its own, and redirecting one leaves its siblings alone. A wrapper
// meant to catch every colour change has to be set on all the glColor forms, on both the three and
// the four component ones.
#define glColor3b OpenGL::gTable.fn_glColor3b.active
#define glColor3bv OpenGL::gTable.fn_glColor3bv.active
#define glColor3d OpenGL::gTable.fn_glColor3d.active
#define glColor3dv OpenGL::gTable.fn_glColor3dv.active
#define glColor3f OpenGL::gTable.fn_glColor3f.active
#define glColor3fv OpenGL::gTable.fn_glColor3fv.active
#define glColor3i OpenGL::gTable.fn_glColor3i.active
#define glColor3iv OpenGL::gTable.fn_glColor3iv.active
#define glColor3s OpenGL::gTable.fn_glColor3s.active
#define glColor3sv OpenGL::gTable.fn_glColor3sv.active
#define glColor3ub OpenGL::gTable.fn_glColor3ub.active
#define glColor3ubv OpenGL::gTable.fn_glColor3ubv.active
#define glColor3ui OpenGL::gTable.fn_glColor3ui.active
#define glColor3uiv OpenGL::gTable.fn_glColor3uiv.active
#define glColor3us OpenGL::gTable.fn_glColor3us.active
#define glColor3usv OpenGL::gTable.fn_glColor3usv.active
#define glColor4b OpenGL::gTable.fn_glColor4b.active
#define glColor4bv OpenGL::gTable.fn_glColor4bv.active
#define glColor4d OpenGL::gTable.fn_glColor4d.active
#define glColor4dv OpenGL::gTable.fn_glColor4dv.active
#define glColor4f OpenGL::gTable.fn_glColor4f.active
#define glColor4fv OpenGL::gTable.fn_glColor4fv.active
#define glColor4i OpenGL::gTable.fn_glColor4i.active
#define glColor4iv OpenGL::gTable.fn_glColor4iv.active
#define glColor4s OpenGL::gTable.fn_glColor4s.active
#define glColor4sv OpenGL::gTable.fn_glColor4sv.active
#define glColor4ub OpenGL::gTable.fn_glColor4ub.active
#define glColor4ubv OpenGL::gTable.fn_glColor4ubv.active
#define glColor4ui OpenGL::gTable.fn_glColor4ui.active
#define glColor4uiv OpenGL::gTable.fn_glColor4uiv.active
#define glColor4us OpenGL::gTable.fn_glColor4us.active
#define glColor4usv OpenGL::gTable.fn_glColor4usv.active
#define glColorMask OpenGL::gTable.fn_glColorMask.active
#define glColorMaterial OpenGL::gTable.fn_glColorMaterial.active
#define glCopyPixels OpenGL::gTable.fn_glCopyPixels.active
#define glCopyTexImage1D OpenGL::gTable.fn_glCopyTexImage1D.active
#define glCopyTexImage2D OpenGL::gTable.fn_glCopyTexImage2D.active
#define glCopyTexSubImage1D OpenGL::gTable.fn_glCopyTexSubImage1D.active
#define glCopyTexSubImage2D OpenGL::gTable.fn_glCopyTexSubImage2D.active
#define glCullFace OpenGL::gTable.fn_glCullFace.active
#define glDeleteLists OpenGL::gTable.fn_glDeleteLists.active
// After unload this reaches only a stub, so textures have to be deleted while the library is still
// bound and their context is current.
#define glDeleteTextures OpenGL::gTable.fn_glDeleteTextures.active
#define glDepthFunc OpenGL::gTable.fn_glDepthFunc.active
#define glDepthMask OpenGL::gTable.fn_glDepthMask.active
#define glDepthRange OpenGL::gTable.fn_glDepthRange.active
#define glDisable OpenGL::gTable.fn_glDisable.active
#define glDisableClientState OpenGL::gTable.fn_glDisableClientState.active
#define glDrawArrays OpenGL::gTable.fn_glDrawArrays.active
#define glDrawBuffer OpenGL::gTable.fn_glDrawBuffer.active
#define glDrawElements OpenGL::gTable.fn_glDrawElements.active
#define glDrawPixels OpenGL::gTable.fn_glDrawPixels.active
#define glEdgeFlag OpenGL::gTable.fn_glEdgeFlag.active
#define glEdgeFlagv OpenGL::gTable.fn_glEdgeFlagv.active
#define glEdgeFlagPointer OpenGL::gTable.fn_glEdgeFlagPointer.active
#define glEnable OpenGL::gTable.fn_glEnable.active
#define glEndList OpenGL::gTable.fn_glEndList.active
#define glEnableClientState OpenGL::gTable.fn_glEnableClientState.active
#define glEnd OpenGL::gTable.fn_glEnd.active
#define glEvalCoord1d OpenGL::gTable.fn_glEvalCoord1d.active
#define glEvalCoord1f OpenGL::gTable.fn_glEvalCoord1f.active
#define glEvalCoord2d OpenGL::gTable.fn_glEvalCoord2d.active
#define glEvalCoord2f OpenGL::gTable.fn_glEvalCoord2f.active
#define glEvalCoord1dv OpenGL::gTable.fn_glEvalCoord1dv.active
#define glEvalCoord1fv OpenGL::gTable.fn_glEvalCoord1fv.active
#define glEvalCoord2dv OpenGL::gTable.fn_glEvalCoord2dv.active
#define glEvalCoord2fv OpenGL::gTable.fn_glEvalCoord2fv.active
#define glEvalMesh1 OpenGL::gTable.fn_glEvalMesh1.active
#define glEvalMesh2 OpenGL::gTable.fn_glEvalMesh2.active
#define glEvalPoint1 OpenGL::gTable.fn_glEvalPoint1.active
#define glEvalPoint2 OpenGL::gTable.fn_glEvalPoint2.active
#define glFeedbackBuffer OpenGL::gTable.fn_glFeedbackBuffer.active
#define glFinish OpenGL::gTable.fn_glFinish.active
#define glFlush OpenGL::gTable.fn_glFlush.active
#define glFogf OpenGL::gTable.fn_glFogf.active
#define glFogfv OpenGL::gTable.fn_glFogfv.active
#define glFogi OpenGL::gTable.fn_glFogi.active
#define glFogiv OpenGL::gTable.fn_glFogiv.active
#define glFrontFace OpenGL::gTable.fn_glFrontFace.active
#define glFrustum OpenGL::gTable.fn_glFrustum.active
#define glGenLists OpenGL::gTable.fn_glGenLists.active
#define glGenTextures OpenGL::gTable.fn_glGenTextures.active
#define glGetBooleanv OpenGL::gTable.fn_glGetBooleanv.active
#define glGetClipPlane OpenGL::gTable.fn_glGetClipPlane.active
// Its place outside the alphabetical order has no effect, as each define stands alone.
#define glColorPointer OpenGL::gTable.fn_glColorPointer.active
#define glGetDoublev OpenGL::gTable.fn_glGetDoublev.active
#define glGetFloatv OpenGL::gTable.fn_glGetFloatv.active
#define glGetError OpenGL::gTable.fn_glGetError.active
#define glGetIntegerv OpenGL::gTable.fn_glGetIntegerv.active
#define glGetLightfv OpenGL::gTable.fn_glGetLightfv.active
#define glGetLightiv OpenGL::gTable.fn_glGetLightiv.active
#define glGetMapdv OpenGL::gTable.fn_glGetMapdv.active
#define glGetMapfv OpenGL::gTable.fn_glGetMapfv.active
#define glGetMapiv OpenGL::gTable.fn_glGetMapiv.active
#define glGetMaterialfv OpenGL::gTable.fn_glGetMaterialfv.active
#define glGetMaterialiv OpenGL::gTable.fn_glGetMaterialiv.active
#define glGetPixelMapfv OpenGL::gTable.fn_glGetPixelMapfv.active
#define glGetPixelMapuiv OpenGL::gTable.fn_glGetPixelMapuiv.active
#define glGetPixelMapusv OpenGL::gTable.fn_glGetPixelMapusv.active
#define glGetPointerv OpenGL::gTable.fn_glGetPointerv.active
#define glGetPolygonStipple OpenGL::gTable.fn_glGetPolygonStipple.active
// GL answers null here without a current context. Loading the libraries is therefore not enough to
// detect extensions; a context has to be made current first.
#define glGetString OpenGL::gTable.fn_glGetString.active
#define glGetTexEnvfv OpenGL::gTable.fn_glGetTexEnvfv.active
#define glGetTexEnviv OpenGL::gTable.fn_glGetTexEnviv.active
#define glGetTexGendv OpenGL::gTable.fn_glGetTexGendv.active
#define glGetTexGenfv OpenGL::gTable.fn_glGetTexGenfv.active
#define glGetTexGeniv OpenGL::gTable.fn_glGetTexGeniv.active
#define glGetTexImage OpenGL::gTable.fn_glGetTexImage.active
#define glGetTexLevelParameterfv OpenGL::gTable.fn_glGetTexLevelParameterfv.active
#define glGetTexLevelParameteriv OpenGL::gTable.fn_glGetTexLevelParameteriv.active
#define glGetTexParameterfv OpenGL::gTable.fn_glGetTexParameterfv.active
#define glGetTexParameteriv OpenGL::gTable.fn_glGetTexParameteriv.active
#define glHint OpenGL::gTable.fn_glHint.active
#define glIndexd OpenGL::gTable.fn_glIndexd.active
#define glIndexf OpenGL::gTable.fn_glIndexf.active
#define glIndexi OpenGL::gTable.fn_glIndexi.active
#define glIndexs OpenGL::gTable.fn_glIndexs.active
#define glIndexub OpenGL::gTable.fn_glIndexub.active
#define glIndexdv OpenGL::gTable.fn_glIndexdv.active
#define glIndexfv OpenGL::gTable.fn_glIndexfv.active
#define glIndexiv OpenGL::gTable.fn_glIndexiv.active
#define glIndexsv OpenGL::gTable.fn_glIndexsv.active
#define glIndexubv OpenGL::gTable.fn_glIndexubv.active
#define glIndexMask OpenGL::gTable.fn_glIndexMask.active
#define glIndexPointer OpenGL::gTable.fn_glIndexPointer.active
#define glInitNames OpenGL::gTable.fn_glInitNames.active
// Sets several array pointers inside the driver with one call, so a wrapper on glVertexPointer or
// glTexCoordPointer does not see the arrays set up this way.
#define glInterleavedArrays OpenGL::gTable.fn_glInterleavedArrays.active
#define glIsEnabled OpenGL::gTable.fn_glIsEnabled.active
#define glIsList OpenGL::gTable.fn_glIsList.active
#define glIsTexture OpenGL::gTable.fn_glIsTexture.active
#define glLightf OpenGL::gTable.fn_glLightf.active
#define glLightfv OpenGL::gTable.fn_glLightfv.active
#define glLighti OpenGL::gTable.fn_glLighti.active
#define glLightiv OpenGL::gTable.fn_glLightiv.active
#define glLightModelf OpenGL::gTable.fn_glLightModelf.active
#define glLightModelfv OpenGL::gTable.fn_glLightModelfv.active
#define glLightModeli OpenGL::gTable.fn_glLightModeli.active
#define glLightModeliv OpenGL::gTable.fn_glLightModeliv.active
#define glLineStipple OpenGL::gTable.fn_glLineStipple.active
#define glLineWidth OpenGL::gTable.fn_glLineWidth.active
#define glListBase OpenGL::gTable.fn_glListBase.active
#define glLoadIdentity OpenGL::gTable.fn_glLoadIdentity.active
#define glLoadMatrixd OpenGL::gTable.fn_glLoadMatrixd.active
#define glLoadMatrixf OpenGL::gTable.fn_glLoadMatrixf.active
#define glLoadName OpenGL::gTable.fn_glLoadName.active
#define glLogicOp OpenGL::gTable.fn_glLogicOp.active
#define glMap1d OpenGL::gTable.fn_glMap1d.active
#define glMap1f OpenGL::gTable.fn_glMap1f.active
#define glMap2d OpenGL::gTable.fn_glMap2d.active
#define glMap2f OpenGL::gTable.fn_glMap2f.active
#define glMapGrid1d OpenGL::gTable.fn_glMapGrid1d.active
#define glMapGrid1f OpenGL::gTable.fn_glMapGrid1f.active
#define glMapGrid2d OpenGL::gTable.fn_glMapGrid2d.active
#define glMapGrid2f OpenGL::gTable.fn_glMapGrid2f.active
#define glMaterialf OpenGL::gTable.fn_glMaterialf.active
#define glMaterialfv OpenGL::gTable.fn_glMaterialfv.active
#define glMateriali OpenGL::gTable.fn_glMateriali.active
#define glMaterialiv OpenGL::gTable.fn_glMaterialiv.active
#define glMatrixMode OpenGL::gTable.fn_glMatrixMode.active
#define glMultMatrixd OpenGL::gTable.fn_glMultMatrixd.active
#define glMultMatrixf OpenGL::gTable.fn_glMultMatrixf.active
#define glNewList OpenGL::gTable.fn_glNewList.active
#define glNormal3b OpenGL::gTable.fn_glNormal3b.active
#define glNormal3bv OpenGL::gTable.fn_glNormal3bv.active
#define glNormal3d OpenGL::gTable.fn_glNormal3d.active
#define glNormal3dv OpenGL::gTable.fn_glNormal3dv.active
#define glNormal3f OpenGL::gTable.fn_glNormal3f.active
#define glNormal3fv OpenGL::gTable.fn_glNormal3fv.active
#define glNormal3i OpenGL::gTable.fn_glNormal3i.active
#define glNormal3iv OpenGL::gTable.fn_glNormal3iv.active
#define glNormal3s OpenGL::gTable.fn_glNormal3s.active
#define glNormal3sv OpenGL::gTable.fn_glNormal3sv.active
#define glNormalPointer OpenGL::gTable.fn_glNormalPointer.active
#define glOrtho OpenGL::gTable.fn_glOrtho.active
#define glPassThrough OpenGL::gTable.fn_glPassThrough.active
#define glPixelMapfv OpenGL::gTable.fn_glPixelMapfv.active
#define glPixelMapuiv OpenGL::gTable.fn_glPixelMapuiv.active
#define glPixelMapusv OpenGL::gTable.fn_glPixelMapusv.active
#define glPixelStoref OpenGL::gTable.fn_glPixelStoref.active
#define glPixelStorei OpenGL::gTable.fn_glPixelStorei.active
#define glPixelTransferf OpenGL::gTable.fn_glPixelTransferf.active
#define glPixelTransferi OpenGL::gTable.fn_glPixelTransferi.active
#define glPixelZoom OpenGL::gTable.fn_glPixelZoom.active
#define glPointSize OpenGL::gTable.fn_glPointSize.active
#define glPolygonMode OpenGL::gTable.fn_glPolygonMode.active
#define glPolygonOffset OpenGL::gTable.fn_glPolygonOffset.active
#define glPolygonStipple OpenGL::gTable.fn_glPolygonStipple.active
#define glPopAttrib OpenGL::gTable.fn_glPopAttrib.active
#define glPopClientAttrib OpenGL::gTable.fn_glPopClientAttrib.active
#define glPopMatrix OpenGL::gTable.fn_glPopMatrix.active
#define glPopName OpenGL::gTable.fn_glPopName.active
#define glPrioritizeTextures OpenGL::gTable.fn_glPrioritizeTextures.active
// Saves driver state only. The pointers in gTable and the values in gGLState are ordinary program
// memory, and glPopAttrib does not bring them back.
#define glPushAttrib OpenGL::gTable.fn_glPushAttrib.active
#define glPushClientAttrib OpenGL::gTable.fn_glPushClientAttrib.active
#define glPushMatrix OpenGL::gTable.fn_glPushMatrix.active
#define glPushName OpenGL::gTable.fn_glPushName.active
#define glRasterPos2d OpenGL::gTable.fn_glRasterPos2d.active
#define glRasterPos2dv OpenGL::gTable.fn_glRasterPos2dv.active
#define glRasterPos2f OpenGL::gTable.fn_glRasterPos2f.active
#define glRasterPos2fv OpenGL::gTable.fn_glRasterPos2fv.active
#define glRasterPos2i OpenGL::gTable.fn_glRasterPos2i.active
#define glRasterPos2iv OpenGL::gTable.fn_glRasterPos2iv.active
#define glRasterPos2s OpenGL::gTable.fn_glRasterPos2s.active
#define glRasterPos2sv OpenGL::gTable.fn_glRasterPos2sv.active
#define glRasterPos3d OpenGL::gTable.fn_glRasterPos3d.active
#define glRasterPos3dv OpenGL::gTable.fn_glRasterPos3dv.active
#define glRasterPos3f OpenGL::gTable.fn_glRasterPos3f.active
#define glRasterPos3fv OpenGL::gTable.fn_glRasterPos3fv.active
#define glRasterPos3i OpenGL::gTable.fn_glRasterPos3i.active
#define glRasterPos3iv OpenGL::gTable.fn_glRasterPos3iv.active
#define glRasterPos3s OpenGL::gTable.fn_glRasterPos3s.active
#define glRasterPos3sv OpenGL::gTable.fn_glRasterPos3sv.active
#define glRasterPos4d OpenGL::gTable.fn_glRasterPos4d.active
#define glRasterPos4dv OpenGL::gTable.fn_glRasterPos4dv.active
#define glRasterPos4f OpenGL::gTable.fn_glRasterPos4f.active
#define glRasterPos4fv OpenGL::gTable.fn_glRasterPos4fv.active
#define glRasterPos4i OpenGL::gTable.fn_glRasterPos4i.active
#define glRasterPos4iv OpenGL::gTable.fn_glRasterPos4iv.active
#define glRasterPos4s OpenGL::gTable.fn_glRasterPos4s.active
#define glRasterPos4sv OpenGL::gTable.fn_glRasterPos4sv.active
#define glReadBuffer OpenGL::gTable.fn_glReadBuffer.active
#define glReadPixels OpenGL::gTable.fn_glReadPixels.active
#define glRectd OpenGL::gTable.fn_glRectd.active
#define glRectdv OpenGL::gTable.fn_glRectdv.active
#define glRectf OpenGL::gTable.fn_glRectf.active
#define glRectfv OpenGL::gTable.fn_glRectfv.active
#define glRecti OpenGL::gTable.fn_glRecti.active
#define glRectiv OpenGL::gTable.fn_glRectiv.active
#define glRects OpenGL::gTable.fn_glRects.active
#define glRectsv OpenGL::gTable.fn_glRectsv.active
#define glRenderMode OpenGL::gTable.fn_glRenderMode.active
#define glRotated OpenGL::gTable.fn_glRotated.active
#define glRotatef OpenGL::gTable.fn_glRotatef.active
#define glScaled OpenGL::gTable.fn_glScaled.active
#define glScalef OpenGL::gTable.fn_glScalef.active
#define glScissor OpenGL::gTable.fn_glScissor.active
#define glSelectBuffer OpenGL::gTable.fn_glSelectBuffer.active
#define glShadeModel OpenGL::gTable.fn_glShadeModel.active
#define glStencilFunc OpenGL::gTable.fn_glStencilFunc.active
#define glStencilMask OpenGL::gTable.fn_glStencilMask.active
#define glStencilOp OpenGL::gTable.fn_glStencilOp.active
#define glTexCoord1d OpenGL::gTable.fn_glTexCoord1d.active
#define glTexCoord1dv OpenGL::gTable.fn_glTexCoord1dv.active
#define glTexCoord1f OpenGL::gTable.fn_glTexCoord1f.active
#define glTexCoord1fv OpenGL::gTable.fn_glTexCoord1fv.active
#define glTexCoord1i OpenGL::gTable.fn_glTexCoord1i.active
#define glTexCoord1iv OpenGL::gTable.fn_glTexCoord1iv.active
#define glTexCoord1s OpenGL::gTable.fn_glTexCoord1s.active
#define glTexCoord1sv OpenGL::gTable.fn_glTexCoord1sv.active
#define glTexCoord2d OpenGL::gTable.fn_glTexCoord2d.active
#define glTexCoord2dv OpenGL::gTable.fn_glTexCoord2dv.active
#define glTexCoord2f OpenGL::gTable.fn_glTexCoord2f.active
#define glTexCoord2fv OpenGL::gTable.fn_glTexCoord2fv.active
#define glTexCoord2i OpenGL::gTable.fn_glTexCoord2i.active
#define glTexCoord2iv OpenGL::gTable.fn_glTexCoord2iv.active
#define glTexCoord2s OpenGL::gTable.fn_glTexCoord2s.active
#define glTexCoord2sv OpenGL::gTable.fn_glTexCoord2sv.active
#define glTexCoord3d OpenGL::gTable.fn_glTexCoord3d.active
#define glTexCoord3dv OpenGL::gTable.fn_glTexCoord3dv.active
#define glTexCoord3f OpenGL::gTable.fn_glTexCoord3f.active
#define glTexCoord3fv OpenGL::gTable.fn_glTexCoord3fv.active
#define glTexCoord3i OpenGL::gTable.fn_glTexCoord3i.active
#define glTexCoord3iv OpenGL::gTable.fn_glTexCoord3iv.active
#define glTexCoord3s OpenGL::gTable.fn_glTexCoord3s.active
#define glTexCoord3sv OpenGL::gTable.fn_glTexCoord3sv.active
#define glTexCoord4d OpenGL::gTable.fn_glTexCoord4d.active
#define glTexCoord4dv OpenGL::gTable.fn_glTexCoord4dv.active
#define glTexCoord4f OpenGL::gTable.fn_glTexCoord4f.active
#define glTexCoord4fv OpenGL::gTable.fn_glTexCoord4fv.active
#define glTexCoord4i OpenGL::gTable.fn_glTexCoord4i.active
#define glTexCoord4iv OpenGL::gTable.fn_glTexCoord4iv.active
#define glTexCoord4s OpenGL::gTable.fn_glTexCoord4s.active
#define glTexCoord4sv OpenGL::gTable.fn_glTexCoord4sv.active
#define glTexCoordPointer OpenGL::gTable.fn_glTexCoordPointer.active
#define glTexEnvf OpenGL::gTable.fn_glTexEnvf.active
#define glTexEnvfv OpenGL::gTable.fn_glTexEnvfv.active
#define glTexEnvi OpenGL::gTable.fn_glTexEnvi.active
#define glTexEnviv OpenGL::gTable.fn_glTexEnviv.active
#define glTexGend OpenGL::gTable.fn_glTexGend.active
#define glTexGendv OpenGL::gTable.fn_glTexGendv.active
#define glTexGenf OpenGL::gTable.fn_glTexGenf.active
#define glTexGenfv OpenGL::gTable.fn_glTexGenfv.active
#define glTexGeni OpenGL::gTable.fn_glTexGeni.active
#define glTexGeniv OpenGL::gTable.fn_glTexGeniv.active
#define glTexImage1D OpenGL::gTable.fn_glTexImage1D.active
#define glTexImage2D OpenGL::gTable.fn_glTexImage2D.active
#define glTexParameterfv OpenGL::gTable.fn_glTexParameterfv.active
#define glTexParameterf OpenGL::gTable.fn_glTexParameterf.active
#define glTexParameteriv OpenGL::gTable.fn_glTexParameteriv.active
#define glTexParameteri OpenGL::gTable.fn_glTexParameteri.active
#define glTexSubImage1D OpenGL::gTable.fn_glTexSubImage1D.active
#define glTexSubImage2D OpenGL::gTable.fn_glTexSubImage2D.active
#define glTranslated OpenGL::gTable.fn_glTranslated.active
#define glTranslatef OpenGL::gTable.fn_glTranslatef.active
// Vertices sent one by one enter through any of these 24 forms, between glBegin and glEnd.
// Counting done in glDrawArrays or glDrawElements does not include them.
#define glVertex2d OpenGL::gTable.fn_glVertex2d.active
#define glVertex2dv OpenGL::gTable.fn_glVertex2dv.active
#define glVertex2f OpenGL::gTable.fn_glVertex2f.active
#define glVertex2fv OpenGL::gTable.fn_glVertex2fv.active
#define glVertex2i OpenGL::gTable.fn_glVertex2i.active
#define glVertex2iv OpenGL::gTable.fn_glVertex2iv.active
#define glVertex2s OpenGL::gTable.fn_glVertex2s.active
#define glVertex2sv OpenGL::gTable.fn_glVertex2sv.active
#define glVertex3d OpenGL::gTable.fn_glVertex3d.active
#define glVertex3dv OpenGL::gTable.fn_glVertex3dv.active
#define glVertex3f OpenGL::gTable.fn_glVertex3f.active
#define glVertex3fv OpenGL::gTable.fn_glVertex3fv.active
#define glVertex3i OpenGL::gTable.fn_glVertex3i.active
#define glVertex3iv OpenGL::gTable.fn_glVertex3iv.active
#define glVertex3s OpenGL::gTable.fn_glVertex3s.active
#define glVertex3sv OpenGL::gTable.fn_glVertex3sv.active
#define glVertex4d OpenGL::gTable.fn_glVertex4d.active
#define glVertex4dv OpenGL::gTable.fn_glVertex4dv.active
#define glVertex4f OpenGL::gTable.fn_glVertex4f.active
#define glVertex4fv OpenGL::gTable.fn_glVertex4fv.active
#define glVertex4i OpenGL::gTable.fn_glVertex4i.active
#define glVertex4iv OpenGL::gTable.fn_glVertex4iv.active
#define glVertex4s OpenGL::gTable.fn_glVertex4s.active
#define glVertex4sv OpenGL::gTable.fn_glVertex4sv.active
#define glVertexPointer OpenGL::gTable.fn_glVertexPointer.active
#define glViewport OpenGL::gTable.fn_glViewport.active
// The ARB suffix is part of the name in the table. The later core name glActiveTexture has no
// define here, so code that writes it goes around the table.
#define glActiveTextureARB OpenGL::gTable.fn_glActiveTextureARB.active
// Selects the unit for glTexCoordPointer and the texture coordinate array switch, while
// glActiveTextureARB selects it for glBindTexture and glEnable. The two selections are
// independent, so code that sets up a second unit has to switch both and put both back.
#define glClientActiveTextureARB OpenGL::gTable.fn_glClientActiveTextureARB.active
#define glMultiTexCoord2fARB OpenGL::gTable.fn_glMultiTexCoord2fARB.active
#define glMultiTexCoord2fvARB OpenGL::gTable.fn_glMultiTexCoord2fvARB.active
// The table has a compressed 3D upload but no glTexImage3D, so uncompressed volume textures cannot
// be uploaded through it.
#define glCompressedTexImage3DARB OpenGL::gTable.fn_glCompressedTexImage3DARB.active
// The caller passes the data size in bytes, and it has to match the format exactly. DXT1 takes 8
// bytes per block of 4 by 4 texels, so a 16 by 8 image is 4 * 2 * 8 = 64 bytes.
#define glCompressedTexImage2DARB OpenGL::gTable.fn_glCompressedTexImage2DARB.active
#define glCompressedTexImage1DARB OpenGL::gTable.fn_glCompressedTexImage1DARB.active
#define glCompressedTexSubImage3DARB OpenGL::gTable.fn_glCompressedTexSubImage3DARB.active
#define glCompressedTexSubImage2DARB OpenGL::gTable.fn_glCompressedTexSubImage2DARB.active
#define glCompressedTexSubImage1DARB OpenGL::gTable.fn_glCompressedTexSubImage1DARB.active
#define glGetCompressedTexImageARB OpenGL::gTable.fn_glGetCompressedTexImageARB.active
// Usable when compiledVertexArray is set. Each lock needs its glUnlockArraysEXT, and the vertex
// data must stay unchanged in between, because the driver may work from a transformed copy.
#define glLockArraysEXT OpenGL::gTable.fn_glLockArraysEXT.active
#define glUnlockArraysEXT OpenGL::gTable.fn_glUnlockArraysEXT.active
#define glFogCoordfEXT OpenGL::gTable.fn_glFogCoordfEXT.active
#define glFogCoordPointerEXT OpenGL::gTable.fn_glFogCoordPointerEXT.active
// Loads only the palette; the indices go through glTexImage2D. Both steps depend on
// palettedTexture.
#define glColorTableEXT OpenGL::gTable.fn_glColorTableEXT.active
#define glBlendColorEXT OpenGL::gTable.fn_glBlendColorEXT.active
#define glBlendEquationEXT OpenGL::gTable.fn_glBlendEquationEXT.active
#define glVertexArrayRangeNV OpenGL::gTable.fn_glVertexArrayRangeNV.active
#define glFlushVertexArrayRangeNV OpenGL::gTable.fn_glFlushVertexArrayRangeNV.active
// This and the next five names have no suffix because the ARB framebuffer extension defines them
// that way, the blit among them. One flag, framebufferObject, therefore covers the whole group.
#define glGenFramebuffers OpenGL::gTable.fn_glGenFramebuffers.active
#define glDeleteFramebuffers OpenGL::gTable.fn_glDeleteFramebuffers.active
#define glBindFramebuffer OpenGL::gTable.fn_glBindFramebuffer.active
#define glFramebufferTexture2D OpenGL::gTable.fn_glFramebufferTexture2D.active
#define glCheckFramebufferStatus OpenGL::gTable.fn_glCheckFramebufferStatus.active
// Copies from the framebuffer bound for reading to the one bound for drawing. To show a texture,
// its framebuffer is bound for reading and 0, the window, for drawing; both bindings persist
// afterwards.
#define glBlitFramebuffer OpenGL::gTable.fn_glBlitFramebuffer.active
// The GLU functions call the GL library directly and know nothing of this table. A wrapper on
// glTexImage2D, for example, does not see the uploads that gluBuild2DMipmaps makes.
#define gluOrtho2D OpenGL::gTable.fn_gluOrtho2D.active
#define gluPerspective OpenGL::gTable.fn_gluPerspective.active
#define gluPickMatrix OpenGL::gTable.fn_gluPickMatrix.active
#define gluLookAt OpenGL::gTable.fn_gluLookAt.active
// Returns GL_TRUE on success, whereas the scaling and mipmap functions below return 0 for success.
// Testing both kinds the same way would invert one of them.
#define gluProject OpenGL::gTable.fn_gluProject.active
#define gluUnProject OpenGL::gTable.fn_gluUnProject.active
#define gluScaleImage OpenGL::gTable.fn_gluScaleImage.active
#define gluBuild1DMipmaps OpenGL::gTable.fn_gluBuild1DMipmaps.active
#define gluBuild2DMipmaps OpenGL::gTable.fn_gluBuild2DMipmaps.active
