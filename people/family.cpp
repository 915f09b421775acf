// The player's wife and children: until the family is built there is none
// whose model could follow its stage.
#include "people/pmgr.h"

void CPMgr::SyncWifeModel() {}
void CPMgr::SynchronizeKid1Model() {}
void CPMgr::SynchronizeKid2Model() {}
