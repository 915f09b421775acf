/*
 * Keeps two meshes on a character for as long as calls keep asking for them. CreateObjects must
 * run first, since the later steps pass over an attachment without an object. Each
 * AttachToCharacter call that gets a usable character restarts m_nCountdown, which Update runs
 * down before it hides the meshes.
 */
#include "player/hero_objects.h"

#include "engine/core/console.h"
#include "engine/engine.h"
#include "player/player_helpers.h"

CHeroObjects HeroObjects;

namespace {

constexpr uint32_t kAttachmentFlags = 0x80;
constexpr int32_t kShownFrames = 2;


}  // namespace

void CHeroObjects::CreateObjects() {
  const math::Float3 away{0.0f, -9999.0f, 0.0f}, one{1.0f, 1.0f, 1.0f};
  for (Attachment& a : m_Attachments) {
    if (!a.szModel[0]) continue;
    a.hObject = Engine.CreateObject(OBJ_MESH, a.szModel, kAttachmentFlags, 0, &away, &one, nullptr);
    ShowObject(a.hObject, false);
  }
  m_nCountdown = 0;
}

void CHeroObjects::DeleteObjects() {
  for (Attachment& a : m_Attachments) {
    Engine.DeleteObject(a.hObject);
    a.hObject = nullptr;
  }
}

void CHeroObjects::Update() {
  // An attach sets 2: the first Update lowers it to 1 and returns, the second falls through and
  // hides. An attach in between starts again at 2.
  if (m_nCountdown > 1) {
    --m_nCountdown;
    return;
  }
  m_nCountdown = 0;
  for (Attachment& a : m_Attachments)
    if (a.hObject && (a.hObject->flags & FLAG_VISIBLE)) ShowObject(a.hObject, false);
}

void CHeroObjects::AttachToCharacter(HOBJECT character, int32_t skip) {
  if (!character || !character->bUsed) return;
  for (int32_t i = 0; i < kAttachments; ++i) {
    Attachment& a = m_Attachments[i];
    if (!a.hObject) continue;
    // A skip such as -1 matches no attachment, so neither is hidden here.
    if (i == skip) {
      ShowObject(a.hObject, false);
      continue;
    }
    math::Float3 at;
    Orientation orientation;
    if (!Engine.GetObjectSocket(character, a.szSocket, &at, &orientation)) {
      Console.PrintStr2("FAILED to read hero socket ", a.szSocket);
      continue;
    }
    Engine.SetObjectScale(a.hObject, {1.0f, 1.0f, 1.0f});
    Engine.SetObjectTransform(a.hObject, at, orientation, false);
    ShowObject(a.hObject, true);
  }
  m_nCountdown = kShownFrames;
}
