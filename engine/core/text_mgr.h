#pragma once
// Localised texts: text keys in the current language.

class ETextMgr {
 public:
  void Init();
};

extern ETextMgr TextMgr;
