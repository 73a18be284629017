#pragma once
// File names that parameters hold, as a scene file keeps them: relative to the file's own folder, so that a saved
// scene finds its meshes and pictures from wherever it is opened or merged. A chunk stream that knows the folder of
// its file is also a FileNameFolder, and parameter blocks ask it how to write and read the file names they hold; any
// other stream keeps them as they are.

#include <string>

#include "host/sdk/ChunkIO.h"

class FileNameFolder {
 public:
  explicit FileNameFolder(std::string folder) : folder_(std::move(folder)) {}
  virtual ~FileNameFolder();

  // The name relative to the folder (a name relative to the working folder is first taken there); empty stays
  // empty, and so does everything when no folder is known.
  std::string ToWrite(const std::string& name) const;
  // A relative name is taken in the folder when a file of that name is there; else it stays as it is, as files
  // written before names were kept relative to their file named them from the folder they were saved in.
  std::string FromRead(const std::string& stored) const;

 private:
  std::string folder_;
};

class FolderChunkWriter : public ChunkWriter, public FileNameFolder {
 public:
  explicit FolderChunkWriter(std::string folder) : FileNameFolder(std::move(folder)) {}
  ~FolderChunkWriter() override;
};

class FolderChunkReader : public ChunkReader, public FileNameFolder {
 public:
  FolderChunkReader(ByteSource& source, std::string folder) : ChunkReader(source), FileNameFolder(std::move(folder)) {}
  ~FolderChunkReader() override;
};
