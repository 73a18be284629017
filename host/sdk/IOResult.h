#pragma once
// Results of scene-file reads and writes, passed up unchanged by every Save and Load.

enum IOResult { IO_OK = 0, IO_END = 1, IO_ERROR = 2 };
