#pragma once
// A library loaded at run time, unloaded when the handle goes.
#include <dlfcn.h>

#include <memory>

namespace ravelin {

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

inline Library LoadLibrary(const char* name) {
  return Library(dlopen(name, RTLD_NOW | RTLD_LOCAL));
}

}  // namespace ravelin
