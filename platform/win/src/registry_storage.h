#pragma once
// One registry root kept as a text file. Readers read the file as it stands: writers replace it
// whole with an atomic rename, so a reader sees the old or the new content, never half of it.
// Every change is a read-modify-write under an exclusive lock on a lock file beside it, so two
// processes changing the same root at once both keep their change.
#include <sys/types.h>

#include <filesystem>
#include <functional>

#include "registry_tree.h"

namespace win::detail {

class RegistryStorage {
 public:
  RegistryStorage(std::filesystem::path file, mode_t mode);

  // What the file holds now; a missing, unreadable or damaged file gives what could be read,
  // down to no keys at all.
  RegistryTree Read() const;

  // Runs change on the current content under the lock and writes the result back when change
  // returns ERROR_SUCCESS and sets *changed. Returns change's result, or ERROR_ACCESS_DENIED when
  // the file could not be read or replaced (nothing is written then).
  using Change = std::function<LONG(RegistryTree& tree, bool* changed)>;
  LONG Update(const Change& change) const;

 private:
  std::filesystem::path m_file;
  mode_t m_mode;
};

}  // namespace win::detail
