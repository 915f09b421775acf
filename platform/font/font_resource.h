#pragma once
// Font files registered for this process only, as private font resources
// are on Windows: their faces join the font collection that font wrappers
// choose from (platform/font/font_wrapper.h). Main thread only.
#include <string_view>

namespace font {

// Registers the font file at a game path. Returns the number of faces added;
// 0 when the file is missing, unreadable or not a font. A file registered
// twice stays registered until it is removed twice.
int AddFontResource(std::string_view path);

// Removes one registration of the file; false when it is not registered.
// Wrappers that already use its faces keep them.
bool RemoveFontResource(std::string_view path);

}  // namespace font
