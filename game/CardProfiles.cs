// Card profiles: run by the OpenGL display device when it meets a card it has not profiled yet.
//
//    addCardProfile(vendor, renderer, safeMode, lockArray, subImage, fogTexture, noEnvColor, clipHigh,
//                   deleteContext, texCompress, interiorLock, skipFirstFog, only16, noArraysAlpha, proFile);
//    addOSCardProfile(vendor, renderer, allowOpenGL, allowD3D, preferOpenGL);
//
// Mesa's software rasteriser: every path works; it runs with the safe defaults and the quality
// script its extension score selects.
addCardProfile("Mesa", "llvmpipe", true, true, true, false, false, false, true, true, true, false, false, false, "");
addOSCardProfile("Mesa", "*", true, false, true);
