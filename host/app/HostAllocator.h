#pragma once
// How the host process's allocator treats memory it is given back. A frame allocates and frees the same large
// buffers again and again (mesh copies, the line scene's buckets and edge tables, raster lists); glibc's defaults
// hand blocks of a few megabytes straight back to the system, so every frame pays the page faults of touching them
// afresh, which on a 250k-triangle line pass costs about as much as the pass itself. A host keeps such memory.

// Keeps freed blocks up to 32 MiB in the process's heap and does not shrink the heap below 1 GiB of free space:
// later frames reuse the pages. Called once at start-up, before any frame.
void KeepFreedMemoryForReuse();

// Gives the free pages of every heap back to the system. For the end of a phase that freed much more than the next
// one allocates on its own thread: reading a large scene frees its parsed document, and the ray tracer's tree is
// then built on worker threads, whose heaps cannot take the pages the reading thread freed.
void ReturnFreedMemory();
