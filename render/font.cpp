#include "render/font.h"

EFont Font;

void EFont::Init() {}
void EFont::Release() {}
