// The one event sink that every event source posts through.
#include "platform/event.h"

#include <atomic>

namespace
{
   // Set on the main thread at start-up and shutdown; read by posters on any thread.
   std::atomic<Platform::EventSink> gEventSink{ nullptr };
}

void Platform::setEventSink(EventSink sink)
{
   gEventSink.store(sink);
}

bool Platform::hasEventSink()
{
   return gEventSink.load() != nullptr;
}

void Platform::postEvent(const PlatformEvent& event)
{
   if (EventSink sink = gEventSink.load())
      sink(event);
}
