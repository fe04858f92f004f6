#include "note.h"
#include "ravelin/ravelin.h"
#include "ravelin/uninstall.h"

extern "C" {

int UninstInitialize(HWND hwndOwner) {
  // Nothing may escape into the uninstaller; a failure is as silent as a failed removal.
  try {
    ravelin::Initialize(ravelin::ProcessArguments(), hwndOwner);
  } catch (...) {
    ravelin::Note("UninstInitialize stopped early");
  }
  return 0;
}

int UninstUnInitialize() {
  ravelin::Note("UninstUnInitialize");
  return 0;
}

}  // extern "C"
