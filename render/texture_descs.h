#pragma once
// Texture descriptions and texture substitutes.

void FreeTextureDescriptions();
void FreeTextureSubstitutes();
