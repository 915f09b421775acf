#include "render/texture_descs.h"

void FreeTextureDescriptions() {}
void FreeTextureSubstitutes() {}
