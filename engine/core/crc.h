// CRC-32 (reflected, polynomial 0xEDB88320) as resources, chunk files and scripts compute it.
#pragma once

#include "platform/types.h"

class Stream;

/// The caller chooses the start value and no final inversion is applied: started with 0xFFFFFFFF
/// the result is the bitwise complement of the usual CRC-32. A length of 0 or less returns crcVal.
U32 calculateCRC(const void* buffer, S32 length, U32 crcVal = 0xFFFFFFFF);
/// The CRC of the whole stream from position 0; the stream is left at position 0. A read that
/// fails ends the sum there.
U32 calculateCRCStream(Stream* stream, U32 crcVal = 0xFFFFFFFF);
