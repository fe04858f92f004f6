// killharborlineapp: ends the running Console and its sibling programs; takes no arguments and
// always exits with 0.
#include "stopper/process_stopper.h"

int main() {
  try {
    stopper::KillHarborlineApp();
  } catch (...) {
    // Out of memory while listing processes: what could be ended has been.
  }
  return 0;
}
