// dsn_open NAME: opens the data source through the system's lookup; exit 0 when it opened, 1 with
// the reason on stderr otherwise.
#include <cstdio>

#include "db/connection.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  db::Connection connection;
  if (connection.OpenDataSource(argv[1]) != db::S_OK) {
    std::fprintf(stderr, "%s\n", connection.LastError().c_str());
    return 1;
  }
  return 0;
}
