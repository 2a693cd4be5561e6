// The memory manager against the system allocator: mixed sizes, random release order, 1 and 4 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "benchCheck.h"
#include "platform/memoryHeap.h"
#include "platform/platformMemory.h"

namespace
{
   constexpr int SlotCount = 1024;

   struct ManagerAllocator
   {
      static void* alloc(std::size_t size) { return Memory::alloc(size); }
      static void release(void* ptr) { Memory::free(ptr); }
   };

   // One heap shared by every thread, without the profiler's blocks around each call: what a
   // single lock costs next to Memory's heap per thread.
   constinit MemoryHeap gBenchHeap;

   struct HeapAllocator
   {
      static void* alloc(std::size_t size) { return gBenchHeap.alloc(size); }
      static void release(void* ptr) { gBenchHeap.free(ptr); }
   };

   struct SystemAllocator
   {
      static void* alloc(std::size_t size) { return std::malloc(size); }
      static void release(void* ptr) { std::free(ptr); }
   };

   // Sizes from 8 B to 64 KiB, every power-of-two range equally likely.
   std::vector<std::size_t> makeSizes(std::mt19937& random, int count)
   {
      std::uniform_real_distribution<double> exponent(3.0, 16.0);
      std::vector<std::size_t> sizes(count);
      for (std::size_t& size : sizes)
         size = std::size_t(std::exp2(exponent(random)));
      return sizes;
   }

   /// The live blocks are real and apart: none missing, none overlapping another, each still holding
   /// the byte written into its first place.
   void requireBlocks(const std::vector<void*>& blocks, const std::vector<std::size_t>& sizes,
                      const std::vector<char>& firstBytes)
   {
      std::vector<std::size_t> order(blocks.size());
      for (std::size_t i = 0; i < order.size(); i++)
      {
         order[i] = i;
         Bench::require(blocks[i] != nullptr, "an allocation failed");
         Bench::require(*static_cast<const char*>(blocks[i]) == firstBytes[i], "a block lost its byte");
      }
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return blocks[a] < blocks[b]; });
      for (std::size_t i = 1; i < order.size(); i++)
         Bench::require(static_cast<const char*>(blocks[order[i - 1]]) + sizes[order[i - 1]] <=
                           static_cast<const char*>(blocks[order[i]]),
                        "two blocks overlap");
   }

   // Allocates a batch, then frees it in a shuffled order.
   template <class Allocator>
   void batch(benchmark::State& state)
   {
      std::mt19937 random(1234 + state.thread_index());
      const std::vector<std::size_t> sizes = makeSizes(random, SlotCount);
      std::vector<int> order(SlotCount);
      for (int i = 0; i < SlotCount; i++)
         order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      std::vector<void*> blocks(SlotCount);

      for (auto _ : state)
      {
         for (int i = 0; i < SlotCount; i++)
         {
            blocks[i] = Allocator::alloc(sizes[i]);
            *static_cast<char*>(blocks[i]) = char(i);
         }
         for (int i : order)
            Allocator::release(blocks[i]);
         benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * SlotCount * 2);
      // The batch once more, its blocks checked before they go.
      std::vector<char> firstBytes(SlotCount);
      for (int i = 0; i < SlotCount; i++)
      {
         blocks[i] = Allocator::alloc(sizes[i]);
         *static_cast<char*>(blocks[i]) = firstBytes[i] = char(i);
      }
      requireBlocks(blocks, sizes, firstBytes);
      for (int i : order)
         Allocator::release(blocks[i]);
   }

   // A live set of slots; each step frees a random slot and fills it again with a new size.
   template <class Allocator>
   void churn(benchmark::State& state)
   {
      std::mt19937 random(99 + state.thread_index());
      const std::vector<std::size_t> sizes = makeSizes(random, 8192);
      std::vector<int> slots(8192);
      for (int& slot : slots)
         slot = int(random() % SlotCount);
      std::vector<void*> blocks(SlotCount);
      for (int i = 0; i < SlotCount; i++)
      {
         blocks[i] = Allocator::alloc(sizes[i]);
         *static_cast<char*>(blocks[i]) = 0;
      }

      std::size_t step = 0;
      for (auto _ : state)
      {
         for (int i = 0; i < 1024; i++, step++)
         {
            const int slot = slots[step % slots.size()];
            Allocator::release(blocks[slot]);
            blocks[slot] = Allocator::alloc(sizes[step % sizes.size()]);
            *static_cast<char*>(blocks[slot]) = char(step);
         }
         benchmark::ClobberMemory();
      }
      // Each slot's block: its size and byte from the last step that filled it.
      std::vector<std::size_t> liveSizes(sizes.begin(), sizes.begin() + SlotCount);
      std::vector<char> firstBytes(SlotCount, 0);
      for (std::size_t s = 0; s < step; s++)
      {
         liveSizes[slots[s % slots.size()]] = sizes[s % sizes.size()];
         firstBytes[slots[s % slots.size()]] = char(s);
      }
      requireBlocks(blocks, liveSizes, firstBytes);
      for (void* block : blocks)
         Allocator::release(block);
      state.SetItemsProcessed(state.iterations() * 1024 * 2);
   }
}

BENCHMARK(batch<ManagerAllocator>)->Name("Batch/Memory")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(batch<HeapAllocator>)->Name("Batch/MemoryHeap")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(batch<SystemAllocator>)->Name("Batch/malloc")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(churn<ManagerAllocator>)->Name("Churn/Memory")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(churn<HeapAllocator>)->Name("Churn/MemoryHeap")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(churn<SystemAllocator>)->Name("Churn/malloc")->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
