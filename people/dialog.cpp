#include "people/dialog.h"

CDialog Dialog;

void CDialog::OnEnterWorld() {}
void CDialog::OnLeaveWorld() {}
void CDialog::Update() {}
void CDialog::Render() {}
