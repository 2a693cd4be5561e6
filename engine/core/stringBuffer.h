// StringBuffer: editable UTF-16 text (as the text-editing controls need) with a cached UTF-8 copy.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

/// Indexes and counts are in UTF-16 units. The text always ends with one 0 unit that belongs to
/// the storage but not to the length. Strings handed out by the create functions are freed with
/// kvFree.
class StringBuffer
{
public:
   StringBuffer();
   StringBuffer(const StringBuffer& other);
   explicit StringBuffer(const UTF8* text);
   explicit StringBuffer(const UTF16* text);
   ~StringBuffer();

   StringBuffer& operator=(const StringBuffer& other);

   /// Replaces the text; a null text is the empty text.
   void set(const StringBuffer& other);
   void set(const UTF8* text);
   void set(const UTF16* text);

   void append(const StringBuffer& other);
   void append(const UTF8* text);
   void append(const UTF16* text);
   void append(const UTF16* units, U32 n);

   /// An index at or past the length appends.
   void insert(U32 index, const StringBuffer& other);
   void insert(U32 index, const UTF8* text);
   void insert(U32 index, const UTF16* text);
   void insert(U32 index, const UTF16* units, U32 n);

   /// Up to count units from index (empty when index is not below the length).
   StringBuffer substring(U32 index, U32 count) const;
   UTF8* createSubstring8(U32 index, U32 count) const;

   /// Removes up to count units from index; nothing when index is not below the length.
   void cut(U32 index, U32 count);

   /// The unit at index; 0 at or past the length.
   UTF16 getChar(U32 index) const;
   /// Units before the terminator.
   U32 length() const { return mText.size() - 1; }

   /// Writes the UTF-8 form into buffer of size bytes (see convertUTF16toUTF8).
   void getCopy8(UTF8* buffer, U32 size) const;
   /// Copies n - 1 units and terminates at n - 1; n is cut to the text and its terminator.
   void getCopy(UTF16* buffer, U32 n) const;
   UTF8* createCopy8() const;

   const UTF16* getPtr() const { return mText.address(); }
   /// The cached UTF-8 form, refreshed first when the text changed.
   const UTF8* getPtr8() const;

private:
   /// Storage for n units at index (the units from there move up), left to the caller to fill.
   UTF16* openGap(U32 index, U32 n);
   void textChanged() { mDirty = true; }

   Vector<UTF16> mText;
   mutable Vector<UTF8> mUTF8;
   mutable bool mDirty;
};
