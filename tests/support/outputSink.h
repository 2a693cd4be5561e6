// Points the platform's output hook alone at a test's sink, keeping the other console hooks.
#pragma once

#include "platform/conOutput.h"

/// Returns the sink before (null: the platform's default), to be given back the same way.
inline Con::OutputSink swapOutputSink(Con::OutputSink sink)
{
   Platform::ConsoleHooks hooks = Platform::getConsoleHooks();
   Con::OutputSink previous = hooks.output;
   hooks.output = sink;
   Platform::setConsoleHooks(hooks);
   return previous;
}
