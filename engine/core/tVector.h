// Vector: the growable array used throughout the engine; capacity grows by half, in multiples of 16.
#pragma once

#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/platform.h"

/// Capacity for `count` elements: rounded up to a multiple of 16 (0 stays 0).
U32 vectorCapacityFor(U32 count);
/// Capacity when `count` elements no longer fit in `capacity`: at least half as much again, so
/// that filling a vector one element at a time copies each element a bounded number of times.
U32 vectorGrownCapacity(U32 capacity, U32 count);

/// The growth routine in its shared, type-free form (the capacity rules of every Vector are
/// vectorCapacityFor and vectorGrownCapacity; elements that are not trivially copyable are moved
/// by Vector itself). newCount 0 frees the array (null, count 0, capacity 0); above the capacity
/// the capacity becomes vectorGrownCapacity; otherwise it becomes vectorCapacityFor(newCount)
/// (shrinking). The array is reallocated through the memory manager keeping its contents, count =
/// newCount. New elements are left as they come (Vector value-initialises them). Always returns
/// true.
bool resizeVector(U32& capacity, U32& count, void*& array, U32 newCount, U32 elementSize);

/// Growable array over the memory manager.
///
/// Trivially copyable elements are moved as raw bytes (realloc, memmove). Any other element type is
/// constructed, moved and destroyed properly. Elements that come into being without a value
/// (increment, setSize, insert(i)) are value-initialised: zero for plain data, the default
/// constructor for classes. Indexing is checked.
template <class T>
class Vector
{
   static constexpr bool kRawBytes = std::is_trivially_copyable_v<T>;
   static_assert(alignof(T) <= 16, "Vector storage is 16-byte aligned");

public:
   typedef T value_type;
   typedef T& reference;
   typedef const T& const_reference;
   typedef T* iterator;
   typedef const T* const_iterator;
   typedef U32 size_type;

   Vector() = default;
   /// Count 0 with storage for `reserveCount` elements.
   explicit Vector(U32 reserveCount) { if (reserveCount) reserve(reserveCount); }
   Vector(std::initializer_list<T> values);
   Vector(const Vector& other);
   Vector(Vector&& other) noexcept;
   ~Vector();

   Vector& operator=(const Vector& other);
   Vector& operator=(Vector&& other) noexcept;

   // Size and storage.
   U32 size() const { return mElementCount; }
   bool empty() const { return mElementCount == 0; }
   U32 capacity() const { return mArraySize; }
   U32 memSize() const { return mArraySize * U32(sizeof(T)); }
   T* address() { return mArray; }
   const T* address() const { return mArray; }

   /// Count becomes n through the growth routine (storage grows by half when n does not fit, else
   /// becomes n rounded up to 16; 0 frees it).
   void setSize(U32 n);
   /// Count += n (new elements value-initialised); grows when the count passes the capacity.
   void increment(U32 n = 1);
   /// Count -= n, never below 0.
   void decrement(U32 n = 1);
   /// Storage for at least n elements; the count stays.
   void reserve(U32 n);
   /// Count 0; the storage is kept.
   void clear();
   /// Storage shrinks to exactly the count (freed when empty).
   void compact();

   // Elements.
   T& operator[](U32 index) { AssertFatal(index < mElementCount, "Vector: index out of range"); return mArray[index]; }
   const T& operator[](U32 index) const { AssertFatal(index < mElementCount, "Vector: index out of range"); return mArray[index]; }
   T& first() { AssertFatal(mElementCount, "Vector::first: empty"); return mArray[0]; }
   const T& first() const { AssertFatal(mElementCount, "Vector::first: empty"); return mArray[0]; }
   T& last() { AssertFatal(mElementCount, "Vector::last: empty"); return mArray[mElementCount - 1]; }
   const T& last() const { AssertFatal(mElementCount, "Vector::last: empty"); return mArray[mElementCount - 1]; }
   T& front() { return first(); }
   const T& front() const { return first(); }
   T& back() { return last(); }
   const T& back() const { return last(); }

   iterator begin() { return mArray; }
   iterator end() { return mArray + mElementCount; }
   const_iterator begin() const { return mArray; }
   const_iterator end() const { return mArray + mElementCount; }

   // Adding.
   void push_back(const T& value);
   void push_back(T&& value);
   /// push_back where capacity() was checked already: no growth path to compile in.
   void appendWithinCapacity(const T& value)
   {
      AssertFatal(mElementCount < mArraySize, "Vector::appendWithinCapacity: no room");
      new (mArray + mElementCount++) T(value);
   }
   template <class... Args> T& emplace_back(Args&&... args);
   void push_front(const T& value) { insert(0, value); }
   /// Elements from index up move up by one; the new element at index is value-initialised.
   void insert(U32 index);
   void insert(U32 index, const T& value);
   void insert(U32 index, T&& value);
   /// Appends copies of the other's elements.
   void merge(const Vector& other);

   // Removing.
   void pop_back();
   void pop_front() { erase(0U); }
   /// Elements after index move down by one.
   void erase(U32 index);
   /// Removes `count` elements from index on.
   void erase(U32 index, U32 count);
   // Iterator forms are templates so that erase(0) means the index.
   template <class It, std::enable_if_t<std::is_same_v<It, iterator>, int> = 0>
   void erase(It it) { erase(U32(it - mArray)); }
   /// Moves the last element into index: O(1), the order is not kept.
   void erase_fast(U32 index);
   template <class It, std::enable_if_t<std::is_same_v<It, iterator>, int> = 0>
   void erase_fast(It it) { erase_fast(U32(it - mArray)); }
   /// Erases the first element equal to value; false when there is none.
   bool remove(const T& value);

   // Searching (T needs operator==).
   /// Index of the first element equal to value at or after start, -1 when none.
   S32 find_next(const T& value, U32 start = 0) const;
   bool contains(const T& value) const { return find_next(value) != -1; }

private:
   /// Storage of exactly newCapacity elements keeping the first min(count, newCapacity) of them.
   void reallocate(U32 newCapacity);
   /// Makes room for one more element at the end without constructing it.
   void growForOneMore();
   void destroyRange(U32 from, U32 to);
   void valueInitRange(U32 from, U32 to);

   U32 mElementCount = 0;
   U32 mArraySize = 0;
   T*  mArray = nullptr;
};

//-----------------------------------------------------------------------------

template <class T>
Vector<T>::Vector(std::initializer_list<T> values)
{
   reserve(U32(values.size()));
   for (const T& v : values)
      push_back(v);
}

template <class T>
Vector<T>::Vector(const Vector& other)
{
   *this = other;
}

template <class T>
Vector<T>::Vector(Vector&& other) noexcept
   : mElementCount(other.mElementCount), mArraySize(other.mArraySize), mArray(other.mArray)
{
   other.mElementCount = 0;
   other.mArraySize = 0;
   other.mArray = nullptr;
}

template <class T>
Vector<T>::~Vector()
{
   destroyRange(0, mElementCount);
   Memory::free(mArray);
}

template <class T>
Vector<T>& Vector<T>::operator=(const Vector& other)
{
   if (this == &other)
      return *this;
   if constexpr (kRawBytes)
   {
      U32 count = mElementCount;
      void* array = mArray;
      resizeVector(mArraySize, count, array, other.mElementCount, U32(sizeof(T)));
      mArray = static_cast<T*>(array);
      mElementCount = count;
      if (mElementCount)
         Memory::copy(mArray, other.mArray, std::size_t(mElementCount) * sizeof(T));
   }
   else
   {
      clear();
      if (other.mElementCount > mArraySize)
         reallocate(vectorGrownCapacity(mArraySize, other.mElementCount));
      for (U32 i = 0; i < other.mElementCount; i++)
         new (mArray + i) T(other.mArray[i]);
      mElementCount = other.mElementCount;
   }
   return *this;
}

template <class T>
Vector<T>& Vector<T>::operator=(Vector&& other) noexcept
{
   if (this == &other)
      return *this;
   destroyRange(0, mElementCount);
   Memory::free(mArray);
   mElementCount = other.mElementCount;
   mArraySize = other.mArraySize;
   mArray = other.mArray;
   other.mElementCount = 0;
   other.mArraySize = 0;
   other.mArray = nullptr;
   return *this;
}

template <class T>
void Vector<T>::destroyRange(U32 from, U32 to)
{
   if constexpr (!std::is_trivially_destructible_v<T>)
      for (U32 i = from; i < to; i++)
         mArray[i].~T();
}

template <class T>
void Vector<T>::valueInitRange(U32 from, U32 to)
{
   if (from >= to)
      return;
   if constexpr (kRawBytes && std::is_trivially_default_constructible_v<T>)
      Memory::set(mArray + from, 0, std::size_t(to - from) * sizeof(T));
   else
      for (U32 i = from; i < to; i++)
         new (mArray + i) T();
}

template <class T>
void Vector<T>::reallocate(U32 newCapacity)
{
   if constexpr (kRawBytes)
   {
      mArray = static_cast<T*>(Memory::realloc(mArray, std::size_t(newCapacity) * sizeof(T)));
   }
   else
   {
      T* fresh = newCapacity ? static_cast<T*>(Memory::alloc(std::size_t(newCapacity) * sizeof(T))) : nullptr;
      U32 keep = getMin(mElementCount, newCapacity);
      for (U32 i = 0; i < keep; i++)
         new (fresh + i) T(std::move(mArray[i]));
      destroyRange(0, mElementCount);
      Memory::free(mArray);
      mArray = fresh;
   }
   mArraySize = newCapacity;
   if (mElementCount > newCapacity)
      mElementCount = newCapacity;
}

template <class T>
void Vector<T>::setSize(U32 n)
{
   U32 oldCount = mElementCount;
   if constexpr (kRawBytes)
   {
      void* array = mArray;
      resizeVector(mArraySize, mElementCount, array, n, U32(sizeof(T)));
      mArray = static_cast<T*>(array);
   }
   else
   {
      if (n < oldCount)
         destroyRange(n, oldCount);
      mElementCount = getMin(oldCount, n);
      reallocate(n > mArraySize ? vectorGrownCapacity(mArraySize, n) : vectorCapacityFor(n));
      mElementCount = n;
   }
   valueInitRange(oldCount, n);
}

template <class T>
void Vector<T>::increment(U32 n)
{
   AssertFatal(U64(mElementCount) + n <= U32_MAX, "Vector::increment: count overflow");
   U32 oldCount = mElementCount;
   U32 newCount = oldCount + n;
   if (newCount > mArraySize)
      reallocate(vectorGrownCapacity(mArraySize, newCount));
   mElementCount = newCount;
   valueInitRange(oldCount, newCount);
}

template <class T>
void Vector<T>::decrement(U32 n)
{
   U32 newCount = n >= mElementCount ? 0 : mElementCount - n;
   destroyRange(newCount, mElementCount);
   mElementCount = newCount;
}

template <class T>
void Vector<T>::reserve(U32 n)
{
   if (mArraySize < n)
      reallocate(vectorCapacityFor(n));
}

template <class T>
void Vector<T>::clear()
{
   destroyRange(0, mElementCount);
   mElementCount = 0;
}

template <class T>
void Vector<T>::compact()
{
   if (mArraySize != mElementCount)
      reallocate(mElementCount);
}

template <class T>
void Vector<T>::growForOneMore()
{
   AssertFatal(mElementCount < U32_MAX, "Vector: count overflow");
   if (mElementCount == mArraySize)
      reallocate(vectorGrownCapacity(mArraySize, mElementCount + 1));
}

template <class T>
void Vector<T>::push_back(const T& value)
{
   if (mElementCount < mArraySize)
   {
      new (mArray + mElementCount) T(value);
   }
   else
   {
      // value may live in this vector: copy it before the storage moves.
      T copy(value);
      growForOneMore();
      new (mArray + mElementCount) T(std::move(copy));
   }
   mElementCount++;
}

template <class T>
void Vector<T>::push_back(T&& value)
{
   if (mElementCount < mArraySize)
   {
      new (mArray + mElementCount) T(std::move(value));
   }
   else
   {
      T moved(std::move(value));
      growForOneMore();
      new (mArray + mElementCount) T(std::move(moved));
   }
   mElementCount++;
}

template <class T>
template <class... Args>
T& Vector<T>::emplace_back(Args&&... args)
{
   if (mElementCount < mArraySize)
      new (mArray + mElementCount) T(std::forward<Args>(args)...);
   else
   {
      T made(std::forward<Args>(args)...);
      growForOneMore();
      new (mArray + mElementCount) T(std::move(made));
   }
   return mArray[mElementCount++];
}

template <class T>
void Vector<T>::insert(U32 index)
{
   insert(index, T());
}

template <class T>
void Vector<T>::insert(U32 index, const T& value)
{
   insert(index, T(value));
}

template <class T>
void Vector<T>::insert(U32 index, T&& value)
{
   AssertFatal(index <= mElementCount, "Vector::insert: index out of range");
   // value may live in this vector: take it out before anything moves.
   T held(std::move(value));
   growForOneMore();
   if constexpr (kRawBytes)
   {
      Memory::move(mArray + index + 1, mArray + index, std::size_t(mElementCount - index) * sizeof(T));
      new (mArray + index) T(std::move(held));
      mElementCount++;
   }
   else
   {
      if (index == mElementCount)
      {
         new (mArray + mElementCount) T(std::move(held));
      }
      else
      {
         new (mArray + mElementCount) T(std::move(mArray[mElementCount - 1]));
         for (U32 i = mElementCount - 1; i > index; i--)
            mArray[i] = std::move(mArray[i - 1]);
         mArray[index] = std::move(held);
      }
      mElementCount++;
   }
}

template <class T>
void Vector<T>::merge(const Vector& other)
{
   if (!other.mElementCount)
      return;
   if (&other == this)
   {
      Vector copy(other);
      merge(copy);
      return;
   }
   U32 oldCount = mElementCount;
   AssertFatal(U64(oldCount) + other.mElementCount <= U32_MAX, "Vector::merge: count overflow");
   if (oldCount + other.mElementCount > mArraySize)
      reallocate(vectorGrownCapacity(mArraySize, oldCount + other.mElementCount));
   if constexpr (kRawBytes)
      Memory::copy(mArray + oldCount, other.mArray, std::size_t(other.mElementCount) * sizeof(T));
   else
      for (U32 i = 0; i < other.mElementCount; i++)
         new (mArray + oldCount + i) T(other.mArray[i]);
   mElementCount = oldCount + other.mElementCount;
}

template <class T>
void Vector<T>::pop_back()
{
   AssertFatal(mElementCount, "Vector::pop_back: empty");
   mElementCount--;
   destroyRange(mElementCount, mElementCount + 1);
}

template <class T>
void Vector<T>::erase(U32 index)
{
   erase(index, 1);
}

template <class T>
void Vector<T>::erase(U32 index, U32 count)
{
   AssertFatal(index <= mElementCount && count <= mElementCount - index, "Vector::erase: range out of bounds");
   if (!count)
      return;
   if constexpr (kRawBytes)
   {
      Memory::move(mArray + index, mArray + index + count,
                   std::size_t(mElementCount - index - count) * sizeof(T));
   }
   else
   {
      for (U32 i = index; i + count < mElementCount; i++)
         mArray[i] = std::move(mArray[i + count]);
      destroyRange(mElementCount - count, mElementCount);
   }
   mElementCount -= count;
}

template <class T>
void Vector<T>::erase_fast(U32 index)
{
   AssertFatal(index < mElementCount, "Vector::erase_fast: index out of range");
   if (index != mElementCount - 1)
      mArray[index] = std::move(mArray[mElementCount - 1]);
   pop_back();
}

template <class T>
bool Vector<T>::remove(const T& value)
{
   S32 index = find_next(value);
   if (index < 0)
      return false;
   erase(U32(index));
   return true;
}

template <class T>
S32 Vector<T>::find_next(const T& value, U32 start) const
{
   for (U32 i = start; i < mElementCount; i++)
      if (mArray[i] == value)
         return S32(i);
   return -1;
}
