// MessageVector: tagged text lines (chat and message logs) with spectators told of every change.
#pragma once

#include <string>
#include <vector>

#include "console/objects/simBase.h"

/// Lines in order, index 0 first, each with an integer tag. Spectators, identified by a key,
/// receive every insertion and deletion by index so that a view can keep per-line data in step.
class MessageVector : public SimObject
{
   typedef SimObject Parent;

public:
   enum MessageCode
   {
      LineInserted = 0,
      LineDeleted = 1,
      VectorDeleted = 2,
   };
   typedef void (*SpectatorCallback)(void* spectatorKey, MessageCode code, S32 argument);

   struct MessageLine
   {
      std::string message;
      S32 messageTag;
   };

   MessageVector();
   ~MessageVector() override;

   DECLARE_CONOBJECT(MessageVector);
   void onRemove() override;

   /// position in 0..count.
   virtual void insertLine(S32 position, const char* text, S32 tag);
   /// position in 0..count-1.
   virtual void deleteLine(S32 position);

   void pushBackLine(const char* text, S32 tag) { insertLine(S32(mMessageLines.size()), text, tag); }
   void pushFrontLine(const char* text, S32 tag) { insertLine(0, text, tag); }
   void popBackLine();
   void popFrontLine();
   void clear();

   void registerSpectator(SpectatorCallback callback, void* key);
   void unregisterSpectator(void* key);

   /// The lines written as text to a file inside the game directory; false when it cannot be opened.
   bool dump(const char* fileName, const char* header = nullptr);

   U32 getNumLines() const { return U32(mMessageLines.size()); }
   const MessageLine& getLine(U32 index) const;

private:
   struct SpectatorRef
   {
      SpectatorCallback callback;
      void* key;
   };
   void notify(MessageCode code, S32 argument);

   std::vector<MessageLine> mMessageLines;
   std::vector<SpectatorRef> mSpectators;
};
