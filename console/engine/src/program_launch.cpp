#include "console/program_launch.h"

#include <spawn.h>
#include <unistd.h>

#include <filesystem>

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
  if (folder.empty()) return false;
  // Only a program of the install folder itself: no other folder, no way out of it.
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." ||
      fileName == "..")
    return false;
  const std::string program = (std::filesystem::path(folder) / fileName).string();
  if (program.size() >= ORLEN_MAX_TEXT) return false;

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // No handle of Console's goes to the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
  if (!started) TraceLog("[LaunchProgram] %s not started", program.c_str());
  posix_spawn_file_actions_destroy(&actions);
  return started;
}
