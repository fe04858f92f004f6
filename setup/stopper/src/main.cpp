// killharborlineapp: ends the running Console and its sibling programs; takes no arguments and
// always exits with 0.
#include "stopper/process_stopper.h"

int main() {
  stopper::KillHarborlineApp();
  return 0;
}
