// CD audio: the device manager and the "Redbook" script functions.
#include "audio/redbook.h"

#include <cstring>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

namespace
{
   // Owns the installed devices until destroy() deletes them. installDevice() is the one place
   // that adds to it and it drops null, so the loops here use each entry without a check.
   Vector<RedBookDevice*> gDevices;
   // Points into gDevices without owning, and is null while nothing is open. The playback calls
   // all go through it.
   RedBookDevice* gCurrentDevice = nullptr;
   // One extra byte holds the terminator of a text of exactly MaxErrorLength characters.
   // Successful calls don't clear it, so it is only meaningful after a failure.
   char gLastError[RedBook::MaxErrorLength + 1] = "";
}

RedBookDevice::~RedBookDevice()
{
   delete[] mDeviceName;
}

// Keeps its own copy, so the caller may free the text afterwards. A null name leaves the device
// unnamed, which getName() reports as an empty text.
void RedBookDevice::setName(const char* name)
{
   delete[] mDeviceName;
   mDeviceName = nullptr;
   if (!name)
      return;
   const size_t length = std::strlen(name);
   mDeviceName = new char[length + 1];
   std::memcpy(mDeviceName, name, length + 1);
}

void RedBook::init()
{
}

void RedBook::destroy()
{
   // Must come before the deletes, because close() calls into the current device.
   close();
   for (RedBookDevice* device : gDevices)
      delete device;
   gDevices.clear();
   gCurrentDevice = nullptr;
}

void RedBook::installDevice(RedBookDevice* device)
{
   if (device)
      gDevices.push_back(device);
}

U32 RedBook::getDeviceCount()
{
   return gDevices.size();
}

const char* RedBook::getDeviceName(U32 index)
{
   // The index is unsigned, so a script's -1 arrives as a huge value and is refused by this same
   // test.
   if (index >= gDevices.size())
   {
      setLastError("Invalid device index");
      return "";
   }
   return gDevices[index]->getName();
}

void RedBook::setLastError(const char* error)
{
   // A text of 1023 characters still fits, while one of 1024 is replaced as a whole rather than
   // cut short.
   if (!error || std::strlen(error) > MaxErrorLength)
      error = "Invalid error string passed";
   std::memcpy(gLastError, error, std::strlen(error) + 1);
}

// Hands out the shared buffer itself, so the next error changes the text behind a pointer kept
// from here.
const char* RedBook::getLastError()
{
   return gLastError;
}

bool RedBook::open(const char* deviceName)
{
   if (!deviceName)
   {
      setLastError("Invalid device name");
      return false;
   }
   // Names compare without regard to case and the first match in installation order wins. When
   // none matches, the device already open is left alone.
   for (RedBookDevice* device : gDevices)
      if (!Str::compareNoCase(device->getName(), deviceName))
         return open(device);
   setLastError("Failed to find device");
   return false;
}

bool RedBook::open(RedBookDevice* device)
{
   // Tested before close(), so a null device doesn't interrupt the one in use.
   if (!device)
   {
      setLastError("Invalid device passed");
      return false;
   }
   close();
   gCurrentDevice = device;
   return device->open();
}

bool RedBook::close()
{
   if (!gCurrentDevice)
   {
      setLastError("No device is currently open");
      return false;
   }
   const bool closed = gCurrentDevice->close();
   // Cleared whatever the device answered, so a failed close also leaves nothing current.
   gCurrentDevice = nullptr;
   return closed;
}

namespace
{
   // Records the error when nothing is open, so the calls below need only test for null and return
   // false.
   RedBookDevice* currentDevice()
   {
      if (!gCurrentDevice)
         RedBook::setLastError("No device is currently open");
      return gCurrentDevice;
   }
}

bool RedBook::play(U32 track)
{
   RedBookDevice* device = currentDevice();
   return device && device->play(track);
}

bool RedBook::stop()
{
   RedBookDevice* device = currentDevice();
   return device && device->stop();
}

bool RedBook::getTrackCount(U32* count)
{
   RedBookDevice* device = currentDevice();
   return device && device->getTrackCount(count);
}

bool RedBook::getVolume(F32* volume)
{
   RedBookDevice* device = currentDevice();
   return device && device->getVolume(volume);
}

bool RedBook::setVolume(F32 volume)
{
   RedBookDevice* device = currentDevice();
   return device && device->setVolume(volume);
}

void RedBook::handleCallback(S32 type)
{
   if (type == PlayFinished)
      Con::executef("RedBookCallback", "PlayFinished");
}

void installRedBookDevices()
{
   // No CD device on Linux: nothing to enumerate.
}

//--- script functions ----------------------------------------------------------------------------

ConsoleFunctionGroupBegin(Redbook, "Control functions for Redbook audio (ie, CD audio).");

ConsoleFunction(redbookOpen, bool, 1, 2, "(string device=NULL)")
{
   // Without an argument the first device is used. With none installed the name is empty, the
   // search finds nothing, and the last error ends as "Failed to find device".
   if (argc == 1)
      return RedBook::open(RedBook::getDeviceName(0));
   return RedBook::open(argv[1]);
}

ConsoleFunction(redbookClose, bool, 1, 1, "Close the current Redbook device.")
{
   return RedBook::close();
}

ConsoleFunction(redbookPlay, bool, 2, 2, "(int track) Play the selected track.")
{
   return RedBook::play(U32(Str::toInt(argv[1])));
}

ConsoleFunction(redbookStop, bool, 1, 1, "Stop playing.")
{
   return RedBook::stop();
}

ConsoleFunction(redbookGetTrackCount, S32, 1, 1, "Return the number of tracks.")
{
   U32 count = 0;
   return RedBook::getTrackCount(&count) ? S32(count) : 0;
}

ConsoleFunction(redbookGetVolume, F32, 1, 1, "Get the volume.")
{
   F32 volume = 0.0f;
   // A failure also gives 0, so a script can't tell it from a volume of zero by this value alone.
   return RedBook::getVolume(&volume) ? volume : 0.0f;
}

ConsoleFunction(redbookSetVolume, bool, 2, 2, "(float volume) Set playback volume.")
{
   return RedBook::setVolume(F32(Str::toFloat(argv[1])));
}

ConsoleFunction(redbookGetDeviceCount, S32, 1, 1, "get the number of redbook devices.")
{
   return S32(RedBook::getDeviceCount());
}

ConsoleFunction(redbookGetDeviceName, const char*, 2, 2, "(int index) Get name of specified Redbook device.")
{
   return RedBook::getDeviceName(U32(Str::toInt(argv[1])));
}

ConsoleFunction(redbookGetLastError, const char*, 1, 1, "Get a string explaining the last redbook error.")
{
   return RedBook::getLastError();
}

ConsoleFunctionGroupEnd(Redbook);
