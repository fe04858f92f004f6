#pragma once
// One registry root kept as a text file. Readers read the file as it stands: writers replace it
// whole with an atomic rename, so a reader sees the old or the new content, never half of it.
// Every change is a read-modify-write under an exclusive lock on a lock file beside it, so two
// processes changing the same root at once both keep their change. A file that is damaged, or
// that users other than its owner may write (the file or its folder), is neither used nor
// rewritten; the problem goes to standard error once per process.
#include <sys/types.h>

#include <filesystem>
#include <functional>

#include "registry_tree.h"

namespace win::detail {

class RegistryStorage {
 public:
  RegistryStorage(std::filesystem::path file, mode_t mode);

  // What the file holds now into *tree, which is left empty when the file does not exist.
  // ERROR_BADDB for a damaged file, ERROR_ACCESS_DENIED for one that cannot be read or that
  // others may write.
  LONG Read(RegistryTree* tree) const;

  // Runs change on the current content under the lock and writes the result back when change
  // returns ERROR_SUCCESS and sets *changed. Returns change's result, or Read's error, or
  // ERROR_ACCESS_DENIED when the file could not be replaced (nothing is written then).
  using Change = std::function<LONG(RegistryTree& tree, bool* changed)>;
  LONG Update(const Change& change) const;

 private:
  std::filesystem::path m_file;
  mode_t m_mode;
};

}  // namespace win::detail
