// What nearly every source file of the engine needs: the scalar types, assertions and the allocator.
#pragma once

#include "platform/types.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
