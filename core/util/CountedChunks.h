#pragma once
// Objects whose saved data is a table length followed by their base data (the toon material's zone count, a
// zone's stroke count): one chunk holding the count as an int32, one wrapping the base class's own chunks.

#include <functional>

#include "host/sdk/ChunkIO.h"

IOResult SaveCountThenBase(ISave* isave, USHORT countChunk, int count, USHORT baseChunk,
                           const std::function<IOResult(ISave*)>& saveBase);

// Reads the two chunks in any order. The count is applied only when it was read whole and lies in 0..maxCount
// (with undo suspended); anything else fails the load. A stream without the count chunk loads without it.
IOResult LoadCountAndBase(ILoad* iload, USHORT countChunk, int maxCount, USHORT baseChunk,
                          const std::function<IOResult(ILoad*)>& loadBase, const std::function<void(int)>& applyCount);
