/*
 * Holds the shared Dialog object; StartDialog counts each request and remembers the latest name,
 * null becoming an empty string.
 */
#include "people/dialog.h"

CDialog Dialog;

void CDialog::OnEnterWorld() {}
void CDialog::OnLeaveWorld() {}
void CDialog::Update() {}
void CDialog::Render() {}
void CDialog::StartHeroDialogWith(const char*, const char*) {}

void StartDialog(const char* name, Postac*, Postac*, Postac*) {
  ++Dialog.m_nStartRequests;
  Dialog.m_LastStartRequest = name ? name : "";
}
