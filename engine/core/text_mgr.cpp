#include "engine/core/text_mgr.h"

ETextMgr TextMgr;

void ETextMgr::Init() {}

const char* ETextMgr::GetText(const char*) const { return ""; }
