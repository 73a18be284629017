/*
 * Writes a count chunk and then a base chunk, and reads chunks back in whatever order the stream
 * holds, sending each by its id either to loadBase or to the count check; chunks with any other id
 * are opened and closed unread.
 */
#include "core/util/CountedChunks.h"

#include <cstdint>

#include "core/util/SuspendScopes.h"

IOResult SaveCountThenBase(ISave* isave, USHORT countChunk, int count, USHORT baseChunk,
                           const std::function<IOResult(ISave*)>& saveBase) {
  isave->BeginChunk(countChunk);
  IOResult res = WriteValue(isave, static_cast<std::int32_t>(count));
  isave->EndChunk();
  // A failed count write stops before the base chunk is begun.
  if (res != IO_OK) return res;
  isave->BeginChunk(baseChunk);
  res = saveBase(isave);
  isave->EndChunk();
  return res;
}

IOResult LoadCountAndBase(ILoad* iload, USHORT countChunk, int maxCount, USHORT baseChunk,
                          const std::function<IOResult(ILoad*)>& loadBase, const std::function<void(int)>& applyCount) {
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    const USHORT id = iload->CurChunkID();
    if (id == baseChunk) {
      res = loadBase(iload);
    } else if (id == countChunk) {
      // The table is sized only from a count that was read whole and that a scene can hold.
      std::int32_t count = 0;
      res = ReadValue(iload, &count);
      if (res == IO_OK && (count < 0 || count > maxCount)) res = IO_ERROR;
      if (res == IO_OK) {
        HoldSuspendedScope suspended;
        applyCount(count);
      }
    }
    // Each chunk is closed even after a failed read; the read's error is returned ahead of the
    // close's.
    const IOResult closed = iload->CloseChunk();
    if (res != IO_OK) return res;
    if (closed != IO_OK) return closed;
  }
  // IO_END from OpenChunk is the normal end of the chunk list.
  return res == IO_END ? IO_OK : res;
}
