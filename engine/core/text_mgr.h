#pragma once
// Localised texts: text keys in the current language.

class ETextMgr {
 public:
  void Init();
  // The text of a key in the current language; the empty text when the key
  // is unknown (and before any language is loaded).
  const char* GetText(const char* key) const;
};

extern ETextMgr TextMgr;
