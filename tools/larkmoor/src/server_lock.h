#pragma once
// The library may be unloaded when no object is alive and no client holds a server lock.

namespace larkmoor {

void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool CanUnload();

}  // namespace larkmoor
