/*
 * Starts a program from the install folder named in the registry. LaunchProgram accepts a bare
 * file name, StartProgramIn spawns it with that folder as its working directory, and the child's
 * pid is then handed on for reaping, so the caller does not wait.
 */
#include "console/program_launch.h"

#include <spawn.h>
#include <unistd.h>

#include <filesystem>

#include "child_reaper.h"
#include "console/helpers.h"
#include "console/option_names.h"
#include "console/option_registry.h"
#include "console/trace_log.h"
#include "registry_key.h"

extern char** environ;

bool LaunchProgram(const std::string& fileName) {
  std::string folder;
  CRegistryKey key(ORLEN_PATH_KEY, KEY_QUERY_VALUE);
  if (key.Result() != ERROR_SUCCESS || key.ReadText(PATH_INSTALL, &folder) != ERROR_SUCCESS)
    return false;
  folder = TrimBlanks(folder);
  // An empty folder would leave a path relative to the current directory.
  if (folder.empty()) return false;
  // Only a program of the install folder itself: no other folder, no way out of it.
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." ||
      fileName == "..")
    return false;
  const std::string program = (std::filesystem::path(folder) / fileName).string();
  if (program.size() >= ORLEN_MAX_TEXT) return false;

  pid_t pid = 0;
  // The result is an errno value, 0 for success.
  if (StartProgramIn(folder, program, &pid) != 0) {
    TraceLog("[LaunchProgram] %s not started", program.c_str());
    return false;
  }
  console_detail::ReapWhenEnded(pid);
  return true;
}

int StartProgramIn(const std::string& folder, const std::string& program, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) return error;
  // The directory changes in the child, so the caller's own stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // No handle of the caller's goes to the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // argv needs writable characters, hence the copy.
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  const int error = posix_spawn(pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}
