#pragma once
// The hero's attachments: a tool belt and a hat shown on a figure of the
// player in scenes (the driver figure of his vehicle, the hero model of an
// action), for as long as the scene asks for them every frame.
#include <cstdint>

#include "engine/object.h"

class CHeroObjects {
 public:
  static constexpr int32_t kAttachments = 2;
  struct Attachment {
    char szModel[256];
    char szSocket[64];
    HOBJECT hObject;
  };

  // A hidden mesh object for each attachment with a model (world entry).
  void CreateObjects();
  void DeleteObjects();
  // Per frame: the attachments a scene stopped showing are hidden.
  void Update();
  // Shows every attachment but the one of `skip` at the character's socket
  // of its name, for this frame and the next; `skip` itself is hidden.
  void AttachToCharacter(HOBJECT character, int32_t skip);

  Attachment m_Attachments[kAttachments] = {
      {"prefabs\\models\\attachments\\tool_belt_nocenter.X", "belt", nullptr},
      {"prefabs\\models\\attachments\\hero_hat_nocenter.X", "hair", nullptr},
  };
  int32_t m_nCountdown = 0;
};

extern CHeroObjects HeroObjects;
