#pragma once
// UVWInstance: the map coordinates along the lines of one render instance, which brush, size, noise and tip maps
// read while lines are drawn. The line renderer keeps one per render instance of the frame, made empty and then
// created for its instance before extraction, and frees them with the rest of the frame's line data.
//
// Map coordinates along lines are not recorded yet: Create binds the instance and keeps no store, so every
// segment's uvwIndex stays -1 and maps along lines see nothing of the object.

class LineRenderer;
class InstanceLinesetInfos;
class RenderInstance;

class UVWInstance {
 public:
  UVWInstance() = default;
  UVWInstance(const UVWInstance&) = delete;
  UVWInstance& operator=(const UVWInstance&) = delete;

  // Binds the record to render instance `index` of the frame for renderer. False when it cannot be created
  // (extraction then fails as a whole).
  bool Create(RenderInstance* inst, int index, LineRenderer* renderer, const InstanceLinesetInfos& infos);
  // Back to empty.
  void Clear();

  int Index() const { return index_; }
  // Whether the instance records map coordinates (none do yet).
  bool HasStore() const { return false; }

 private:
  int index_ = -1;
};
