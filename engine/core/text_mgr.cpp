#include "engine/core/text_mgr.h"

ETextMgr TextMgr;

void ETextMgr::Init() {}
