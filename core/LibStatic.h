#pragma once
// The library's static objects are built in one fixed order by ConstructLibraryStatics() and destroyed in the
// reverse order by DestroyLibraryStatics() (core/LibraryStatics.h), never by the language's own static
// initialisation, whose order across files is undefined. A LibStatic<T> is the storage of one such object: it is
// constant-initialised (nothing runs for it before the library's load-time constructor), Construct builds the
// object and records it for the reverse teardown.
//
// Nothing built here may load a resource: the module handle is still null while the statics are constructed.

#include <new>
#include <utility>

// Records a constructed static for teardown (and for the construction trace). Used by LibStatic only.
void RecordLibraryStatic(const char* name, void (*destroy)(void*), void* storage);

// Records how a static lets go of the scene objects it holds (a clipboard's copy). Teardown runs every such step,
// last recorded first, before it destroys any static: an object let go of reaches its class's descriptors, the
// rollouts' links and the editors, and those must all still be there, wherever they stand in the order.
void RecordLibraryRelease(void (*release)());

template <class T>
class LibStatic {
 public:
  constexpr LibStatic() = default;
  LibStatic(const LibStatic&) = delete;
  LibStatic& operator=(const LibStatic&) = delete;

  // Builds the object; name identifies it in the construction trace.
  template <class... Args>
  T& Construct(const char* name, Args&&... args) {
    T* object = new (storage_) T(std::forward<Args>(args)...);
    live_ = true;
    RecordLibraryStatic(name, &LibStatic::DestroyAt, this);
    return *object;
  }

  bool IsConstructed() const { return live_; }
  T* get() { return live_ ? std::launder(reinterpret_cast<T*>(storage_)) : nullptr; }
  T* operator->() { return get(); }
  T& operator*() { return *get(); }

 private:
  static void DestroyAt(void* self) {
    auto* s = static_cast<LibStatic*>(self);
    if (!s->live_) return;
    s->live_ = false;
    std::launder(reinterpret_cast<T*>(s->storage_))->~T();
  }

  alignas(T) unsigned char storage_[sizeof(T)] = {};
  bool live_ = false;
};
