// CD ("Redbook") audio: the list of CD devices, the one open device, and a last-error text.
//
// On Linux no device is installed: the platform offers no drive enumeration, mixer or
// end-of-track notice here, so "redbookOpen" fails with "Failed to find device". A device class
// that honours the operations below can be installed with RedBook::installDevice.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class RedBookDevice
{
public:
   RedBookDevice() = default;
   virtual ~RedBookDevice();

   RedBookDevice(const RedBookDevice&) = delete;
   RedBookDevice& operator=(const RedBookDevice&) = delete;

   virtual bool open() = 0;
   virtual bool close() = 0;
   /// Tracks count from 0.
   virtual bool play(U32 track) = 0;
   virtual bool stop() = 0;
   virtual bool getTrackCount(U32* count) = 0;
   virtual bool getVolume(F32* volume) = 0;
   virtual bool setVolume(F32 volume) = 0;

   void setName(const char* name);
   const char* getName() const { return mDeviceName ? mDeviceName : ""; }

   bool mAcquired = false;

private:
   char* mDeviceName = nullptr;
};

namespace RedBook
{
   constexpr U32 MaxErrorLength = 1023;

   void init();
   /// Closes the open device and deletes every device (library shutdown).
   void destroy();
   /// Appends a device; the manager owns it from now on.
   void installDevice(RedBookDevice* device);
   U32 getDeviceCount();
   /// Past the end: "Invalid device index" and an empty text.
   const char* getDeviceName(U32 index);
   bool open(const char* deviceName);
   bool open(RedBookDevice* device);
   bool close();
   bool play(U32 track);
   bool stop();
   bool getTrackCount(U32* count);
   bool getVolume(F32* volume);
   bool setVolume(F32 volume);
   const char* getLastError();
   /// A null text or one longer than MaxErrorLength becomes "Invalid error string passed".
   void setLastError(const char* error);
   /// Type 0 (a track finished) calls the script function "RedBookCallback" with "PlayFinished".
   void handleCallback(S32 type);

   enum CallbackType : S32
   {
      PlayFinished = 0,
   };
}

/// Installs the platform's CD devices at start-up: none on Linux (see above).
void installRedBookDevices();
