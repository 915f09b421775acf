#include "engine/command_mgr.h"

CCommandMgr CommandMgr;

void CCommandMgr::CreateKeyboard(os::WindowHandle window) { m_bKeyboard = window != nullptr; }

void CCommandMgr::ReleaseKeyboard() { m_bKeyboard = false; }

bool CCommandMgr::IsCommandActive(int) const { return false; }
void CCommandMgr::LoadKeySettings() {}
