// The message vector view: the lines of a MessageVector word-wrapped, with url specials drawn underlined and clickable.
#pragma once

#include <string>
#include <vector>

#include "gui/core/guiControl.h"
#include "gui/utility/messageVector.h"

/// A spectator of one message vector that keeps, per message line, its specials, its wrapped
/// lines and the wrapped lines cut into elements at special boundaries. Offsets count bytes of
/// the UTF-8 message text, ends inclusive.
class GuiMessageVectorCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   static constexpr U32 MaxAllowedMatches = 16;

   struct SpecialMarker
   {
      S32 specialType; ///< index into allowedMatches
      S32 start;
      S32 end;
   };
   struct Range
   {
      S32 start;
      S32 end;
   };
   struct TextElement
   {
      S32 specialReference; ///< index into the message's specials, -1 for plain text
      S32 start;
      S32 end;
   };
   /// The derived data of one message line.
   struct MessageData
   {
      std::vector<SpecialMarker> specials;
      std::vector<Range> wraps;
      std::vector<std::vector<TextElement>> elements; ///< one list per wrapped line
      S32 firstRenderLine = 0;
   };

   GuiMessageVectorCtrl();
   ~GuiMessageVectorCtrl() override;

   DECLARE_CONOBJECT(GuiMessageVectorCtrl);
   static void declareFields();

   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;

   virtual void lineInserted(U32 index);
   virtual void lineDeleted(U32 index);
   virtual void vectorDeleted();

   bool attach(MessageVector* vector);
   void detach();
   bool isAttached() const { return mMessageVector != nullptr; }

   const std::vector<MessageData>& getMessageData() const { return mMessages; }
   /// The message and special under a point of the control (-1, -1 for none).
   void findSpecialFromCoord(const Point2I& point, S32* message, S32* special);

private:
   static void spectatorCallback(void* key, MessageVector::MessageCode code, S32 argument);

   void findSpecials(const std::string& text, std::vector<SpecialMarker>& specials) const;
   void wrapText(const std::string& text, std::vector<Range>& wraps);
   void buildElements(MessageData& data) const;
   void updateHeight();
   S32 lineHeight() const;
   /// Width of n bytes of text from start, in the profile's font.
   U32 textWidth(const std::string& text, S32 start, S32 count, bool extent) const;

   MessageVector* mMessageVector;
   S32 mLineSpacing;
   S32 mLineContinuationIndent;
   StringTableEntry mAllowedMatches[MaxAllowedMatches];
   ColorI mSpecialColor;
   S32 mMaxColorIndex;
   bool mMouseDown;
   S32 mMouseSpecialLine;
   S32 mMouseSpecialRef;
   std::vector<MessageData> mMessages;
};
