// The key-hint list (the box at the top left: what the keys do in the
// player's situation) and the world label box (the lines drawn beside what
// the player looks at). Both are rebuilt in each full HUD pass by the
// builders below, in their fixed order; the builders only read. What the
// keys of the driving and scaffold lines do is the player's own input.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/command_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/input_devices.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/action_places.h"
#include "people/pmgr.h"
#include "player/fireplace.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/scaffold.h"
#include "render/camera.h"
#include "render/font.h"
#include "world/greenhouse.h"
#include "ui/panel.h"
#include "ui/panel_layout.h"

namespace {

// Game commands the lines name.
constexpr int kCmdLights = 9, kCmdPlace = 12, kCmdHandMode = 13, kCmdCamera = 16, kCmdUse = 18;
constexpr int kCmdImplement0 = 20, kCmdImplement1 = 21, kCmdImplement2 = 22, kCmdImplement3 = 23;
// Command 25 stands here under two names: the place lines show it as kCmdSleep, the crane lines as
// kCmdCrane, so one binding supplies the key of both.
constexpr int kCmdSleep = 25, kCmdCrane = 25, kCmdCruise = 32, kCmdHitch = 33, kCmdPadSwitch = 93;
// Read by KeySymbolWidth and DrawKeySymbol, which turn "#9" into pad icon 9 as long as 9 is below
// CPanel::kPadIcons.
constexpr const char* kPadAlternate = "#9";

constexpr float kMargin = 20.0f;       // units a label's anchor keeps from the screen's edges
constexpr float kTargetShare = 0.75f;  // of the way from a vehicle to the point ahead of the camera
// In units. AnchorAhead stores it in the panel, where it stays until ResetPanelLabelOffset, since
// the other anchors leave the offset alone.
constexpr float kLineOffset = 12.0f;

const char* T(const char* key) { return TextMgr.GetText(key); }

// Takes null, so partner and candidate handles can be passed straight in and one test of the
// result covers both a missing object and one without a truck record.
const HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }
const char* NameOf(HOBJECT vehicle) {
  const HTRUCK* t = TruckOf(vehicle);
  // An empty string rather than null, because Join hands the name to "%s".
  return t && t->pDsc ? t->pDsc->szName : "";
}

// Both parts must be non-null. The result is cut at 511 characters; callers may pass a temporary,
// because the panel copies the text into its own arrays.
std::string Join(const char* first, const char* second) {
  char line[512];
  std::snprintf(line, sizeof line, "%s %s", first, second);
  return line;
}

// --- the two lists' lines ---

// The pad code of the driving lines: "#9" while an XInput pad is active.
const char* DrivingPad() { return GetActiveControllerKind() == 1 ? kPadAlternate : nullptr; }

// The two overloads differ in more than type: a const char* is a text key and is looked up, a
// std::string is finished text and is shown as it is. A finished char buffer must therefore be
// wrapped in std::string, or it would be looked up as a key. Command 0 here means a line without a
// key symbol.
void Hint(const char* key, int command) { AddPanelHint(T(key), command ? PanelCommandKey(command) : nullptr, nullptr); }
void Hint(const std::string& text, int command) { AddPanelHint(text.c_str(), PanelCommandKey(command), nullptr); }
// A line of the driving builders.
void DriveHint(const char* key, int command) {
  AddPanelHint(T(key), command ? PanelCommandKey(command) : nullptr, DrivingPad());
}
void DriveHint(const std::string& text, int command) {
  AddPanelHint(text.c_str(), PanelCommandKey(command), DrivingPad());
}
// The progress of -1 means no bar: the drawing code shows one from 0 upward.
void Label(const char* key, int command) { AddPanelLabel(-1.0f, T(key), command ? PanelCommandKey(command) : nullptr); }
void Label(const std::string& text, int command) { AddPanelLabel(-1.0f, text.c_str(), PanelCommandKey(command)); }

// --- anchors ---

math::Float3 PointAhead() { return Camera.m_vPosition + Camera.m_vForward; }

// Projects the point into the label anchor; false when it falls outside
// the margin (unless `anywhere`).
bool Anchor(const math::Float3& point, bool anywhere = false) {
  // The anchor is written before the test, so a false result has moved it all the same; callers
  // answer false by adding no line. On the 1024 x 768 screen the accepted range is 20 to 1004
  // across and 20 to 748 down.
  CPanel& p = Panel;
  ProjectToScreenSafe(&point, &p.m_fLabelX, &p.m_fLabelY);
  if (anywhere) return true;
  return p.m_fLabelX >= PanelX(kMargin) && p.m_fLabelX <= PanelX(1024.0f - kMargin) &&
         p.m_fLabelY >= PanelUnits(kMargin) && p.m_fLabelY <= PanelUnits(768.0f - kMargin);
}

// Pulls the label from the object toward the middle of the view. With a forward vector of length 1
// and an object 9 units straight ahead, the anchor lies at 9 + (1 - 9) x 0.75 = 3 units from the
// camera.
bool AnchorAtObject(HOBJECT object) {
  const math::Float3 ahead = PointAhead();
  return Anchor(object->position + (ahead - object->position) * kTargetShare);
}

// Villagers, building parts and places: the label's lines sit beside the
// point ahead of the camera, moved away from it.
void AnchorAhead() {
  // The result is ignored on purpose: these labels are shown wherever the point falls, and the
  // offset then keeps the box clear of it.
  Anchor(PointAhead(), true);
  Panel.m_fLabelOffset = kLineOffset;
}

// --- the vehicle states the lines read ---

// A foldable definition's two resting positions: folded (end position 1)
// and unfolded (2); states 1 and 3 are the moves between them.
bool Foldable(const HTRUCK& t) { return t.pDsc && t.pDsc->bRotateCmd4Given; }
// Returns 0 while a move is running, which hides the fold lines. State 0 gives 1 even for a
// vehicle that cannot fold, so test Foldable first wherever that difference matters.
int FoldEnd(const HTRUCK& t) { return t.iFoldState == 0 ? 1 : t.iFoldState == 2 ? 2 : 0; }

// --- row 1: carrying ---
void BuildCarryHints() {
  const CPlayer& pl = Player;
  if (pl.m_bDrive) return;
  // A carried object shuts out the pick-up label below, even while nothing is shown for it yet.
  if (pl.m_hCarried) {
    if (pl.m_fCarryTime <= 1.0f) return;
    // Without a load target the line goes into the hint list; with one it becomes a label beside
    // the carried object.
    if (!pl.m_hLoadTarget) return Hint(">G68", kCmdUse);
    if (AnchorAtObject(pl.m_hCarried)) Label(">G69", kCmdUse);
    return;
  }
  if (pl.m_hPickCandidate && AnchorAtObject(pl.m_hPickCandidate)) Label(">G67", kCmdUse);
}

// --- row 2: the pad's vehicle switch ---
void BuildPadHint() {
  if (GetActiveControllerKind() == 1) AddPanelHint(T(">K17"), PanelCommandKey(kCmdPadSwitch), kPadAlternate);
}

// --- row 4: a planter of the greenhouse the player stands in ---
void BuildGreenhouseLabel() {
  CGrhouseMgr& g = Greenhouse;
  if (Player.m_bDrive || !g.m_pTarget || g.m_dwTreeDefs >= 16 || !g.FindGreenhouseAt(&Player.m_vPosition)) return;
  const GrhousePlanter& planter = *g.m_pTarget;
  // Shown wherever the planter falls on the screen.
  Anchor(planter.vPosition + math::Float3{0.0f, 0.1f, 0.0f}, true);
  if (g.m_bPreview) {
    // Must come before the clamp: with no definitions the upper bound would be -1, below the lower
    // one, which std::clamp does not allow. With 5 definitions a selection of 9 becomes 4 and a
    // negative one becomes 0.
    if (g.m_dwTreeDefs == 0) return;
    const int32_t kind = std::clamp(Player.m_iSelectedSeedling, 0, static_cast<int32_t>(g.m_dwTreeDefs) - 1);
    return Label(Join(T(">OR20"), g.m_TreeDefs[kind].szName), kCmdPlace);
  }
  // The kind is checked against the count here because the next step uses it as an index into
  // m_TreeDefs.
  if (!planter.bPlanted || planter.Kind() >= g.m_dwTreeDefs) return;
  const char* name = g.m_TreeDefs[planter.Kind()].szName;
  // Stages between seedling and ripe match neither branch, so such a planter gets no line.
  if (planter.stage == kStageSeedling) {
    char line[512];
    std::snprintf(line, sizeof line, "%s (%s)", T(">OR21"), name);
    Label(std::string(line), kCmdUse);
  } else if (planter.stage >= kStageRipe) {
    Label(Join(T(">GP25"), name), kCmdUse);
  }
}

// --- row 5: a scaffold place in the ladder hands ---
void BuildScaffoldHints() {
  // At most one line follows: building is tried first, and removal is offered only when building
  // is not possible. The two use different keys.
  if (Player.m_bDrive || Player.m_iHandMode != HAND_LADDER) return;
  if (Scaffold.CanBuildSelected())
    Hint(">AT43", kCmdPlace);
  else if (Scaffold.CanRemoveSelected())
    Hint(">AT44", kCmdUse);
}

// --- row 3: at the wheel ---
void BuildTractorImplementHints(const HTRUCK& tractor, HOBJECT implementObject) {
  // The implement may be null or lack a definition; the caller passes the rear partner unchecked.
  const HTRUCK* implement = TruckOf(implementObject);
  if (!implement || !implement->pDsc) return;
  const HTRUCK& i = *implement;
  const VehicleDsc& d = *i.pDsc;
  // One marker path on either side is enough. Marker states other than 0 and 2 show no line.
  if (d.tpath_left != kNoAttachment || d.tpath_right != kNoAttachment) {
    if (i.iMarkerState == 0) DriveHint(">PT13", kCmdImplement3);
    if (i.iMarkerState == 2) DriveHint(">PT14", kCmdImplement3);
  }
  // Needs both a bale candidate from the physics and an implement whose dwBaleSeq is still 0.
  const bool baleInReach = Physics.m_hBaleCandidate && !i.dwBaleSeq;
  if (d.bale_wrapper && baleInReach) DriveHint(">PT01", kCmdImplement3);
  if (d.dromader && baleInReach) DriveHint(">G67", kCmdImplement3);
  // The sign of iPloughState is dropped in the test below, so 4 and -4 both show the line,
  // provided the tractor's three-point hitch is in state 3.
  const bool turns = !d.do_not_rotate && !d.rotate_plough_on_lift;
  if (d.plug && turns && tractor.pDsc && tractor.pDsc->zaczep3p && tractor.dw3PState == 3 &&
      std::abs(i.iPloughState) == 4)
    DriveHint(">NT37", kCmdImplement3);
}

void BuildFoldHints(const HTRUCK& i, HOBJECT implementObject) {
  // The caller has checked pDsc. Implements with Auto_Unfold_On_Work get no line, and neither does
  // one in the middle of a move, where FoldEnd gives 0.
  const VehicleDsc& d = *i.pDsc;
  if (!Foldable(i) || d.Auto_Unfold_On_Work) return;
  const int end = FoldEnd(i);
  if (end == 1) {
    // A dromader has the two texts the other way round: >G56 at end 1 and >G55 at end 2. The key
    // is the same in all four cases.
    DriveHint(Join(T(d.dromader ? ">G56" : ">G55"), NameOf(implementObject)), kCmdImplement1);
    if (d.potatoes_harvester) DriveHint(d.potatoes_only ? ">G65" : ">G66", kCmdImplement2);
  } else if (end == 2) {
    DriveHint(Join(T(d.dromader ? ">G55" : ">G56"), NameOf(implementObject)), kCmdImplement1);
  }
}

void BuildWorkHints(const HTRUCK& tractor, const HTRUCK* implement) {
  const VehicleDsc& td = *tractor.pDsc;
  // The tractor can carry a sprayer itself, so this comes before the implement is tested and shows
  // without one. FoldEnd is used without Foldable here: a sprayer tractor whose fold state stays 0
  // passes as being at end 1.
  if ((td.sprayer && FoldEnd(tractor) == 1) || td.bez_spryskiwaczy)
    DriveHint(tractor.bCmd3 ? ">NT54" : ">NT53", kCmdImplement3);
  if (!implement || !implement->pDsc) return;
  const HTRUCK& i = *implement;
  const VehicleDsc& d = *i.pDsc;
  if (d.kosiarka) {
    // An implement that cannot fold passes at once; a foldable one has to rest at end 1, so the
    // line disappears during the move.
    const bool mayWork = tractor.dw3PState == 1 && (!Foldable(i) || FoldEnd(i) == 1);
    if (mayWork) DriveHint(i.bCmd3 ? ">NT56" : ">NT55", kCmdImplement3);
  }
  // With both flags set the rake's text wins, and one line is shown, not two.
  if (d.rake || d.attachment_wheels_work_on_cmd3) {
    if (!Foldable(i) || FoldEnd(i) == 1) {
      if (d.rake)
        DriveHint(i.bCmd3 ? ">NT56a" : ">NT55a", kCmdImplement3);
      else
        DriveHint(i.bCmd3 ? ">NT56b" : ">NT55b", kCmdImplement3);
    }
  }
  if (d.sprayer) DriveHint(i.bCmd3 ? ">NT54" : ">NT53", kCmdImplement3);
  if (d.potatoes_harvester) DriveHint(i.bCmd0 ? ">PT04" : ">PT03", kCmdImplement3);
  // zaczep3p is read from the implement here, not from the tractor: one without it needs no hitch
  // state, one with it needs state 3. An empty supply hides the line.
  if (d.nawoz && i.dSupply > 0.0 && (tractor.dw3PState == 3 || !d.zaczep3p))
    DriveHint(i.bCmd0 ? ">G49" : ">G48", kCmdImplement3);
  if (d.prasa) {
    // This line is shown at any fill. The next one needs a fill above 0.9 and a negative
    // iBaleOutState: 0.95 with -1 shows it, 0.95 with 0 does not.
    DriveHint(i.bCmd0 ? ">G51" : ">G50", kCmdImplement0);
    if (!d.samozbierajaca && !d.kostkujaca && i.dBalerFill > 0.9 && i.iBaleOutState < 0)
      DriveHint(">G52", kCmdImplement3);
  }
}

void BuildTractorHints(HOBJECT tractorObject, const HTRUCK& t) {
  const VehicleDsc& d = *t.pDsc;
  if (g_PlayerData.cvt && g_PlayerData.cvtSecondRange) DriveHint(">G18", kCmdImplement2);
  DriveHint(">AT47", kCmdCruise);
  // May be null. The builders called below accept that, and BuildFoldHints, which does not, is
  // called behind a test.
  HOBJECT implementObject = t.hRearPartner;
  const HTRUCK* implement = TruckOf(implementObject);
  if (d.zaczep3p && implement) {
    // A plough in state 5 or -5 holds back the >G20 line below.
    const bool turned = implement->pDsc && implement->pDsc->plug && std::abs(implement->iPloughState) == 5;
    if (t.dw3PState == 1) DriveHint(">G19", kCmdImplement0);
    // Hitch states other than 1 and 3 show no rear line. The front hitch below differs: its state
    // 0 counts like 3.
    if (t.dw3PState == 3 && !turned) DriveHint(">G20", kCmdImplement0);
  }
  if (d.zaczep_front3p && t.hFront3PAtt) {
    if (t.dwFront3PState == 1) DriveHint(">G19a", kCmdImplement0);
    if (t.dwFront3PState == 3 || t.dwFront3PState == 0) DriveHint(">G20a", kCmdImplement0);
  }
  BuildTractorImplementHints(t, implementObject);
  if (implement && implement->pDsc) BuildFoldHints(*implement, implementObject);
  BuildWorkHints(t, implement);
  // The implement has first claim on kCmdImplement1. The tractor's own fold lines appear only when
  // the implement does not fold, so the key is not listed for both. An Auto_Unfold_On_Work
  // implement blocks them too, though it has no fold line itself.
  const bool implementFolds = implement && implement->pDsc && (Foldable(*implement) || implement->pDsc->Auto_Unfold_On_Work);
  if (!implementFolds && Foldable(t)) {
    if (FoldEnd(t) == 1) DriveHint(Join(T(">G55"), NameOf(tractorObject)), kCmdImplement1);
    if (FoldEnd(t) == 2) DriveHint(Join(T(">G56"), NameOf(tractorObject)), kCmdImplement1);
  }
}

void BuildOtherVehicleHints(const HTRUCK& t) {
  const VehicleDsc& d = *t.pDsc;
  if (d.HDS) {
    DriveHint(">AT63", kCmdPlace);
    // Something to pick up goes before something already on the hook, so the crane key never has
    // two lines. The names come from the objects, not from a vehicle definition.
    if (HOBJECT target = Player.GetCraneHookTarget())
      DriveHint(Join(T(">G11"), target->szName), kCmdCrane);
    else if (Player.GetCraneHookState(nullptr, nullptr) && t.hCraneHook)
      DriveHint(Join(T(">AT38"), t.hCraneHook->szName), kCmdCrane);
    DriveHint(">AT47", kCmdCruise);
  }
  // Not tied to the crane block: a vehicle with several of these flags gets the lines of each.
  if (d.bush_harvester) DriveHint(t.bCmd0 ? ">G81" : ">G80", kCmdImplement0);
  if (d.kosiarka) DriveHint(t.bCmd3 ? ">NT56" : ">NT55", kCmdImplement3);
}

void BuildDrivingHints() {
  HOBJECT vehicle = Player.DrivenVehicle();
  const HTRUCK* t = TruckOf(vehicle);
  // Also the check for the builders below, which use pDsc without testing it again.
  if (!t || !t->pDsc) return;
  // Combines and self-driven potato harvesters take the second branch as well; their own rows add
  // further lines later in the pass.
  if (t->pDsc->traktor)
    BuildTractorHints(vehicle, *t);
  else
    BuildOtherVehicleHints(*t);
  DriveHint(">K16", kCmdCamera);
  // The lights line decides on the active device, slots 0 to 3, where the other driving lines ask
  // for the controller kind. That is why it calls AddPanelHint itself instead of DriveHint.
  const bool padSlot = g_Input.activeDevice >= 0 && g_Input.activeDevice < 4;
  AddPanelHint(T(">K14"), PanelCommandKey(kCmdLights), padSlot ? kPadAlternate : nullptr);
}


// --- rows 6 and 7: a combine and a potato harvester at work ---
void BuildCombineHints() {
  const HTRUCK* t = TruckOf(Player.DrivenVehicle());
  if (!t || !t->pDsc || !t->pDsc->kombajn || !t->bEngineOn) return;
  DriveHint(">AT47", kCmdCruise);
  const HTRUCK* header = TruckOf(t->hFrontPartner);
  // Being coupled in front is not enough: the partner counts as a header only with the heder flag,
  // otherwise the lines of the else branch are shown.
  if (header && header->pDsc && header->pDsc->heder) {
    DriveHint(">G15", kCmdImplement0);
    DriveHint(">G16", kCmdImplement3);
    DriveHint(">G17", kCmdImplement1);
  } else {
    if (HOBJECT candidate = Player.GetHeaderTarget()) DriveHint(Join(T(">G11"), NameOf(candidate)), kCmdHitch);
    DriveHint(">G17", kCmdImplement1);
    // Leaves before the >G03 line, but only without a header; with one attached, kombajn_id 4 is
    // treated like the rest.
    if (t->pDsc->kombajn_id == 4) return;
  }
  if (t->bCmd1) DriveHint(">G03", kCmdImplement2);
}

void BuildPotatoHarvesterHints() {
  const HTRUCK* t = TruckOf(Player.DrivenVehicle());
  if (!t || !t->pDsc || !t->pDsc->potatoes_harvester || !t->bEngineOn) return;
  DriveHint(t->bCmd0 ? ">G61" : ">G62", kCmdImplement0);
  // From here on the lines depend on folding. This row reads the driven vehicle itself; a potato
  // harvester pulled by a tractor is handled in BuildFoldHints and BuildWorkHints.
  if (!Foldable(*t)) return;
  if (FoldEnd(*t) == 1) {
    DriveHint(">G63", kCmdImplement1);
    DriveHint(t->pDsc->potatoes_only ? ">G65" : ">G66", kCmdImplement2);
  } else if (FoldEnd(*t) == 2) {
    DriveHint(">G64", kCmdImplement1);
  }
}

// --- rows 8 to 12: the coupling candidates of the five hitch searches ---
enum class CouplingNeeds { Trailer, Record, Header };
// One search and the condition its result has to meet. Record asks only for a truck record,
// Trailer and Header also for a definition with the matching flag.
struct CouplingRow {
  HOBJECT (*candidate)();
  CouplingNeeds needs;
  const char* text;
};
HOBJECT AttachCandidate() { return Player.GetAttachTarget(nullptr); }
// The order here is the order of the lines. The rows do not exclude one another, so each search
// that finds a fitting candidate adds its own line.
constexpr CouplingRow kCouplingRows[] = {
    {[] { return Player.GetHitchTarget(); }, CouplingNeeds::Trailer, ">G11"},
    {[] { return Player.GetTrailerHitchTarget(); }, CouplingNeeds::Trailer, ">G11"},
    {[] { return Player.GetTrailerAttachTarget(); }, CouplingNeeds::Trailer, ">G11"},
    {AttachCandidate, CouplingNeeds::Record, ">G11"},
    {[] { return Player.GetHeaderTarget(); }, CouplingNeeds::Header, ">G12"},
};

void BuildCouplingHint(const CouplingRow& row, HOBJECT candidate) {
  const HTRUCK* t = TruckOf(candidate);
  if (!Player.m_bDrive || !t) return;
  // Guards the flag tests below. A Record candidate may go on without a definition, in which case
  // NameOf leaves the name empty.
  if (row.needs != CouplingNeeds::Record && !t->pDsc) return;
  if (row.needs == CouplingNeeds::Trailer && !t->pDsc->przyczepa) return;
  if (row.needs == CouplingNeeds::Header && !t->pDsc->heder) return;
  Hint(Join(T(row.text), NameOf(candidate)), kCmdHitch);
}

// --- row 13: a header to leave behind ---
void BuildHeaderDetachHint() {
  const HTRUCK* t = TruckOf(Player.DrivenVehicle());
  // bCmd0 hides the line: a combine with that command on is not offered the uncoupling of its
  // header.
  if (!t || !t->pDsc || !t->pDsc->kombajn || t->bCmd0) return;
  const HTRUCK* header = TruckOf(t->hFrontPartner);
  if (header && header->pDsc && header->pDsc->heder) Hint(Join(T(">AT38"), NameOf(t->hFrontPartner)), kCmdHitch);
}

// --- row 14: fishing ---
void BuildFishingHints() {
  const CPlayer& pl = Player;
  if (pl.m_bDrive || pl.m_iHandMode != HAND_TOOL || pl.m_iToolKind != 2) return;
  // Before the cast there is no point in the world to mark, so the line goes into the hint list.
  if (!pl.m_hFishingFloat) return Hint(">AT83", kCmdPlace);
  const math::Float3 at = pl.m_hFishingFloat->position;
  float x = 0.0f, y = 0.0f;
  // Projected without Anchor, so no margin applies. The square and the distance are drawn at once,
  // while the pass is still building; only the label line waits for RenderPanelLabels.
  ProjectToScreenSafe(&at, &x, &y);
  const float half = PanelUnits(16.0f);
  DrawPanelRect(x - half, y - half, x + half, y + half, 0xff00ff00, &Panel.m_RodTarget);
  char distance[32];
  // World units times 1.2, cut to whole metres: 9 units give 10.8 and show "10 m". Measured from
  // the camera, not from the player.
  std::snprintf(distance, sizeof distance, "%u m", static_cast<unsigned>(math::Length(at - Camera.m_vPosition) * 1.2f));
  DrawPanelText(distance, x, y + half, 18.0f, kHudWhite, kHudShadow, PanelAlign::Centre);
  Panel.m_fLabelX = x;
  Panel.m_fLabelY = y;
  Label(">AT60", kCmdPlace);
}

// --- row 15: uncoupling what the vehicle pulls ---
void BuildUncoupleHint() {
  const CPlayer& pl = Player;
  const HTRUCK* t = TruckOf(pl.DrivenVehicle());
  // The line shows only from -4 to 6 in speed, both ends included, so it goes away once the
  // vehicle moves faster.
  if (!t || pl.m_fSpeed < -4.0f || pl.m_fSpeed > 6.0f) return;
  // Both timers must have passed 1.5, which keeps the line from appearing straight after a change
  // of coupling.
  if (!TruckOf(t->hRearPartner) || pl.m_fDrawbarTimer <= 1.5f || pl.m_fTimeSinceUncouple <= 1.5f) return;
  // With a three-point hitch, only states 0 and 1 allow uncoupling; the line stays hidden in the
  // others.
  if (t->b3PHitch && t->dw3PState != 0 && t->dw3PState != 1) return;
  if (t->pDsc && t->pDsc->kombajn && t->bCmd0) return;
  Hint(Join(T(">AT38"), NameOf(t->hRearPartner)), kCmdHitch);
}

// --- row 16: leaving the seat ---
void BuildLeaveHint() {
  if (Player.m_bDrive && Player.m_bCanLeave) Hint(Join(T(">G14"), NameOf(Player.DrivenVehicle())), kCmdUse);
}

// --- row 17: a place seen from the vehicle or the player's position ---
void BuildPlaceHint() {
  const int32_t id = Action.m_nPlaceId;
  // 0 means no place. The bed is left out because BuildFootPlaceLabel gives it its own line with
  // the same key.
  if (id == 0 || id == g_APlayerBed || id == g_AVehicleStore) return;
  if (id == g_ABuildingStore) return Hint(">AT135", kCmdSleep);
  // The name is finished text, so it bypasses Hint, which would look it up as a key. A null or
  // empty name adds no line.
  AddPanelHint(Action.GetActionName(id), PanelCommandKey(kCmdSleep), nullptr);
}

// --- row 18: the building hands ---
void BuildHandModeHint() {
  if (!Player.m_bDrive && (Player.m_iHandMode == HAND_REPAIR || Player.m_iHandMode == HAND_BUILD))
    Hint(">AT23", kCmdHandMode);
}

// --- row 20: a place detected on foot ---
void BuildFootPlaceLabel() {
  const ActionDef* d = Action.FindActionDefById(Action.m_nFootId);
  // An unknown id ends the row before the anchor is touched.
  if (!d) return;
  AnchorAhead();
  HOBJECT object = Action.m_hFootObject;
  // Without an object the progress is 0, not -1, so the lines that pass it on still show an empty
  // bar.
  const float progress = object ? object->fProgress : 0.0f;
  const int32_t id = d->nId;
  if (id == g_ASpecialMilkCow) return AddPanelLabel(progress, T(">GP35"), PanelCommandKey(kCmdUse));
  // Without a free seat handle the bench falls through to the general line below, as a fireplace
  // that is not burning does.
  if (id == g_ASitBench && Action.m_hSeat) return Label(">AT151", kCmdUse);
  if (id == g_ASpecialPickupMotorsense) return AddPanelLabel(progress, T(">AT16"), PanelCommandKey(kCmdUse));
  if (id == g_ASpecialPickupFishingrod) return AddPanelLabel(progress, T(">AT17"), PanelCommandKey(kCmdUse));
  if (id == g_AFireplace && Fireplace.IsBurning(object)) return Label(Join(T(">AT75b"), d->szName), kCmdUse);
  if (id == g_ATreasureChest) return Label(">AT110", kCmdUse);
  // A place without a label of its own takes the common >G10 in front of its name.
  Label(Join(d->szLabel[0] ? d->szLabel : T(">G10"), d->szName), kCmdUse);
  // The bed has two lines, one for each key, and the general one comes first.
  if (id == g_APlayerBed) Label(">AT150", kCmdSleep);
}

// --- row 19: the villager or usable object in front, and the building part ---

void BuildTalkLabel(HOBJECT target) {
  if (const Postac* p = PMgr.FindNPCByObject(target)) {
    // A villager with neither a job nor a dialog to offer gets no line, and the return below keeps
    // him from being treated as a usable object.
    if (p->nJobOffered || p->bOffersDialog) Label(Join(T(">GP21"), PMgr.GetName(p)), kCmdUse);
    return;
  }
  // The use key runs an object's action once.
  if (target->bActionDone) return Label(">AT50", 0);
  Label(">GP20", kCmdUse);
}

// The text of ">" followed by the material's key: its name shown to the player.
std::string MaterialText(const MaterialDef& m) { return T((std::string(">") + m.szDescriptionKey).c_str()); }

// The part's name, then what the click key does to it: one circle per unit
// of work the change takes, the done ones filled.
void BuildPartLabel(HOBJECT part) {
  const CPlayer& pl = Player;
  if (pl.m_iHandMode != HAND_REPAIR && pl.m_iHandMode != HAND_BUILD && pl.m_iHandMode != HAND_PART_TARGET) return;
  const BuildingPartDef* def = CMaterials::FindBuildingPart(part->pBuilding, part->nBuildingPartId);
  // A part without a definition is shown under its object's own name.
  const char* name = def ? def->szText : part->szName;
  if (pl.m_iHandMode == HAND_PART_TARGET) {
    char line[512];
    // In this mode the line is just the name and the part's number; no work is offered.
    std::snprintf(line, sizeof line, "%s %d", name, part->nBuildingPartId);
    return Label(std::string(line), 0);
  }
  Label(Join(T(">GP24"), name), 0);
  const bool repair = pl.m_iHandMode == HAND_REPAIR;
  if (repair ? !pl.m_bPartRepairable : !pl.m_bPartReplaceable) return;
  // Repair looks up the entry for kNoMaterial, replacement the material now selected. If either
  // has no definition, only the part's name is shown.
  const int32_t material = repair ? kNoMaterial : Materials.m_iCurrentMaterial;
  const MaterialDef* m = Materials.GetMaterialDef(material);
  if (!m) return;
  const CMaterials& mt = Materials;
  // Progress counts only for the same part and the same material. Looking at another part, or
  // choosing another material, shows the full work with no circle filled.
  const bool changing = mt.m_bChangeActive && mt.m_hChangeTarget == part && mt.m_iChangeMaterial == material;
  // The total is rounded and the done part is cut: 4.6 needed with 3.9 done gives 5 circles, 3 of
  // them filled. The min in the call below keeps done from passing a total that was rounded down.
  const auto total = static_cast<int32_t>(std::lround(changing ? mt.m_fWorkNeeded : part->fWorkAmount));
  const auto done = changing ? static_cast<int32_t>(mt.m_fProgress) : 0;
  AddPanelLabelCounts(Join(T(repair ? ">GP22" : ">GP23"), MaterialText(*m).c_str()).c_str(),
                      PanelCommandKey(kCmdPlace), std::min(done, total), total);
}

// --- row 21: a material source in front ---
void BuildMaterialLabel(HOBJECT source) {
  const CPlayer& pl = Player;
  // The source must have been the target for a while, so labels do not flicker as the view sweeps
  // across several.
  if (pl.m_fMaterialTargetAge < 1.0f) return;
  const MaterialDef* m = Materials.GetMaterialDef(Materials.FindMaterialBySource(source));
  if (!m || !AnchorAtObject(source)) return;
  const std::string name = MaterialText(*m);
  char line[512];
  // A registered part belongs to a building: the store's stock is bought.
  if (source->pBuildingPart && pl.IsInsideBuildingStore(source->position)) {
    // Says why nothing can be bought; the line carries no key.
    if (!pl.HasFreeStorageSlot()) return Label(">AT93", 0);
    // The 200 is part of the format string and is not read from the material.
    std::snprintf(line, sizeof line, "%s %s (200 %s)", T(">NT14"), name.c_str(), T(">MCash"));
  } else if (source->pBuildingPart) {
    std::snprintf(line, sizeof line, "%s %s", T(">GP25"), name.c_str());
  } else {
    // Shows at most 100: a source holding 250 reads 100, one holding 40 reads 40.
    std::snprintf(line, sizeof line, "%s %s (%u %s)", T(">GP25"), name.c_str(), std::min(source->nMaterialCount, 100u),
                  T(">MS30b"));
  }
  Label(std::string(line), kCmdUse);
}

// --- rows 22 and 23: a vehicle looked at ---
void BuildVehicleLabel(HOBJECT vehicle, const char* key) {
  if (AnchorAtObject(vehicle)) Label(Join(T(key), NameOf(vehicle)), kCmdUse);
}

// Rows 19 to 23: on foot, the first target that holds.
void BuildTargetLabels() {
  const CPlayer& pl = Player;
  if (pl.m_bDrive) return;
  // These two share one anchor and can both add lines; the part's come below the villager's or
  // object's.
  if (pl.m_hTalkTarget || pl.m_hPartTarget) {
    AnchorAhead();
    if (pl.m_hTalkTarget) BuildTalkLabel(pl.m_hTalkTarget);
    if (pl.m_hPartTarget) BuildPartLabel(pl.m_hPartTarget);
    return;
  }
  // Ends the search even if the id turns out to have no definition; the targets below are not
  // tried then.
  if (Action.m_nFootId != 0) return BuildFootPlaceLabel();
  if (pl.m_hMaterialTarget) return BuildMaterialLabel(pl.m_hMaterialTarget);
  if (pl.m_hKupVehicle) return BuildVehicleLabel(pl.m_hKupVehicle, ">NT14");
  if (pl.m_hVehicleToEnter) BuildVehicleLabel(pl.m_hVehicleToEnter, ">G13");
}

// --- drawing ---

constexpr float kHintLeft = 36.0f, kHintTop = 52.0f, kHintTopUnderBanner = 112.0f, kHintRow = 30.0f;
constexpr float kLabelRow = 22.0f, kLabelPadding = 12.0f, kBarExtra = 100.0f, kCircle = 14.0f;

// A key symbol: the pad icon of "#n" (n below 16), else the label in a key
// frame. Returns its advance; 0 for no label.
float KeySymbolWidth(const char* label) {
  // No label takes no room, so the text moves up to the left edge.
  if (!label || !*label) return 0.0f;
  if (label[0] == '#') {
    char* end = nullptr;
    const long n = std::strtol(label + 1, &end, 10);
    // The whole rest must be a number in range. "#" alone, "#9x" or a number from kPadIcons upward
    // is treated as ordinary text and gets a key frame.
    if (end != label + 1 && *end == 0 && n >= 0 && n < CPanel::kPadIcons) return PanelUnits(26.0f);
  }
  // Advances include the gap after the symbol: 32 for a frame 26 wide, 82 for one 74 wide, and 26
  // above for an icon of 20. Change them together with the sizes in DrawKeySymbol, or the text
  // runs into the symbol.
  return PanelUnits(std::strlen(label) <= 1 ? 32.0f : 82.0f);
}

void DrawKeySymbol(const char* label, float x, float y) {
  if (!label || !*label) return;
  CPanel& p = Panel;
  if (label[0] == '#') {
    char* end = nullptr;
    const long n = std::strtol(label + 1, &end, 10);
    // Must stay the same test as in KeySymbolWidth, since the width is reserved there and the
    // picture is chosen here.
    if (end != label + 1 && *end == 0 && n >= 0 && n < CPanel::kPadIcons) {
      const float side = PanelUnits(20.0f);
      DrawPanelRect(x, y + PanelUnits(2.0f), x + side, y + PanelUnits(2.0f) + side, kHudWhite, &p.m_PadIcons[n]);
      return;
    }
  }
  const bool single = std::strlen(label) <= 1;
  const float width = PanelUnits(single ? 26.0f : 74.0f), height = PanelUnits(24.0f);
  DrawPanelRect(x, y, x + width, y + height, kHudWhite, &p.m_KeyFrames[single ? 0 : 1]);
  DrawPanelText(label, x + width * 0.5f, y + PanelUnits(3.0f), 16.0f, kHudYellow, kHudShadow, PanelAlign::Centre);
}

float LabelLineWidth(int line) {
  const CPanel& p = Panel;
  float width = KeySymbolWidth(p.m_szLabelKeys[line]) + Font.MeasureText(14.0f, p.m_szLabels[line], 4);
  // Room for the bar, which RenderPanelLabels draws from 80 to 8 units left of the text's right
  // edge.
  if (p.m_fLabelProgress[line] >= 0.0f) width += PanelUnits(kBarExtra);
  // Circles stand in a row of their own, so they widen the line only when they are longer than its
  // text: 10 of them need 10 x 16 = 160 units.
  if (p.m_nLabelTotal[line] > 0) width = std::max(width, p.m_nLabelTotal[line] * PanelUnits(kCircle + 2.0f));
  return width;
}

// The label lines' rows: a line with a total has a row of circles under it.
int LabelRows() {
  int rows = 0;
  // Has to match the extra row step in RenderPanelLabels, or the lines would leave the box.
  for (int i = 0; i < Panel.m_nLabels; ++i) rows += Panel.m_nLabelTotal[i] > 0 ? 2 : 1;
  return rows;
}

}  // namespace

void ClearPanelHints() {
  CPanel& p = Panel;
  for (int i = 0; i < CPanel::kHints; ++i) p.m_szHints[i][0] = p.m_szHintKeys[i][0] = p.m_szHintPads[i][0] = 0;
  p.m_nHints = 0;
}

// Only the count is reset; AddPanelLabelCounts rewrites every field of a line when it is used
// again.
void ClearPanelLabels() { Panel.m_nLabels = 0; }
// Needed between passes: AnchorAhead sets the offset and AnchorAtObject does not clear it, so a
// label beside an object would keep the shift of an earlier one.
void ResetPanelLabelOffset() { Panel.m_fLabelOffset = 0.0f; }

void AddPanelHint(const char* text, const char* key, const char* pad) {
  CPanel& p = Panel;
  // A full list drops the line without notice, so the builders called first have precedence. Empty
  // text takes no slot.
  if (!text || !*text || p.m_nHints >= CPanel::kHints) return;
  const int i = p.m_nHints++;
  CopyLeft(p.m_szHints[i], text, sizeof p.m_szHints[i] - 1);
  CopyLeft(p.m_szHintKeys[i], key ? key : "", sizeof p.m_szHintKeys[i] - 1);
  CopyLeft(p.m_szHintPads[i], pad ? pad : "", sizeof p.m_szHintPads[i] - 1);
}

void AddPanelLabel(float progress, const char* text, const char* key) {
  // The count is compared because a refused line leaves no slot: writing the progress anyway could
  // go past the end of the array. It is set after the call, which itself resets it to -1.
  const int32_t before = Panel.m_nLabels;
  AddPanelLabelCounts(text, key, 0, 0);
  if (Panel.m_nLabels > before) Panel.m_fLabelProgress[before] = progress;
}

void AddPanelLabelCounts(const char* text, const char* key, int32_t done, int32_t total) {
  CPanel& p = Panel;
  // Unlike a hint, a label with empty text is accepted; only null is refused.
  if (!text || p.m_nLabels >= CPanel::kLabelLines) return;
  const int i = p.m_nLabels++;
  CopyLeft(p.m_szLabels[i], text, sizeof p.m_szLabels[i] - 1);
  CopyLeft(p.m_szLabelKeys[i], key ? key : "", sizeof p.m_szLabelKeys[i] - 1);
  p.m_fLabelProgress[i] = -1.0f;
  p.m_nLabelDone[i] = done;
  p.m_nLabelTotal[i] = total;
}

// Reads the binding at each call, so a key changed by the player shows in the next pass.
const char* PanelCommandKey(int command) { return CommandMgr.GetKeyName(CommandMgr.GetBinding(command)); }

// Only appends: clear both lists and the label offset beforehand, or the old lines stay. The
// labels share a single anchor, and whichever builder sets it last decides where the whole box
// stands, so moving the target labels from the end can move the box.
void BuildPanelHints() {
  BuildCarryHints();
  BuildPadHint();
  BuildDrivingHints();
  BuildGreenhouseLabel();
  BuildScaffoldHints();
  BuildCombineHints();
  BuildPotatoHarvesterHints();
  // The searches run on foot as well; BuildCouplingHint is where the line is refused unless the
  // player drives.
  for (const CouplingRow& row : kCouplingRows)
    if (HOBJECT candidate = row.candidate()) BuildCouplingHint(row, candidate);
  BuildHeaderDetachHint();
  BuildFishingHints();
  BuildUncoupleHint();
  BuildLeaveHint();
  BuildPlaceHint();
  BuildHandModeHint();
  BuildTargetLabels();
}

PanelBox PanelHintBox() {
  const CPanel& p = Panel;
  if (p.m_nHints <= 0) return {};
  float widest = 0.0f;
  // The width counts both symbols and the text, at the same size 16 that RenderPanelHints draws
  // with.
  for (int i = 0; i < p.m_nHints; ++i)
    widest = std::max(widest, KeySymbolWidth(p.m_szHintKeys[i]) + KeySymbolWidth(p.m_szHintPads[i]) +
                                  Font.MeasureText(16.0f, p.m_szHints[i], 4));
  PanelBox box;
  box.x1 = PanelUnits(kHintLeft);
  box.y1 = PanelUnits(p.m_fQuestBannerTimer > 0.0f ? kHintTopUnderBanner : kHintTop);
  box.x2 = box.x1 + widest + PanelUnits(2.0f * kLabelPadding);
  // Three hints give 3 x 30 + 8 = 98 units.
  box.y2 = box.y1 + PanelUnits(p.m_nHints * kHintRow + 8.0f);
  return box;
}

void RenderPanelHints() {
  CPanel& p = Panel;
  if (p.m_nHints <= 0) return;
  const PanelBox box = PanelHintBox();
  // Kept in units, not pixels, and one row taller than the box: 128 for three hints, where the box
  // has 98.
  p.m_fHintBoxHeight = (p.m_nHints + 1) * kHintRow + 8.0f;
  DrawPanelBoxBackground(box.x1, box.y1, box.x2, box.y2);
  float y = box.y1 + PanelUnits(4.0f);
  for (int i = 0; i < p.m_nHints; ++i, y += PanelUnits(kHintRow)) {
    float x = box.x1 + PanelUnits(kLabelPadding);
    DrawKeySymbol(p.m_szHintKeys[i], x, y);
    // Advances by 0 when there is no key, so a line without one starts with its pad symbol or its
    // text.
    x += KeySymbolWidth(p.m_szHintKeys[i]);
    DrawKeySymbol(p.m_szHintPads[i], x, y);
    x += KeySymbolWidth(p.m_szHintPads[i]);
    DrawPanelText(p.m_szHints[i], x, y + PanelUnits(3.0f), 16.0f, kHudWhite, kHudShadow);
  }
}

PanelBox PanelLabelBox() {
  const CPanel& p = Panel;
  if (p.m_nLabels <= 0) return {};
  float widest = 0.0f;
  for (int i = 0; i < p.m_nLabels; ++i) widest = std::max(widest, LabelLineWidth(i));
  // Two rows give 2 x 22 + 24 = 68 units.
  const float height = PanelUnits(LabelRows() * kLabelRow + 2.0f * kLabelPadding);
  const float offset = PanelUnits(p.m_fLabelOffset);
  PanelBox box;
  box.x1 = p.m_fLabelX + offset;
  box.x2 = box.x1 + widest + PanelUnits(2.0f * kLabelPadding);
  // Above the anchor when the box and its 48 units fit there, else below.
  const bool above = p.m_fLabelY - offset - PanelUnits(LabelRows() * kLabelRow + 48.0f) >= 0.0f;
  // With two rows and an offset of 12 units the test asks for 12 + 44 + 48 = 104 units over the
  // anchor. An anchor at 100 therefore puts the box below, with its top at 112.
  box.y1 = above ? p.m_fLabelY - offset - height : p.m_fLabelY + offset;
  box.y2 = box.y1 + height;
  return box;
}

void RenderPanelLabels() {
  const CPanel& p = Panel;
  if (p.m_nLabels <= 0) return;
  const PanelBox box = PanelLabelBox();
  DrawPanelFrame(box.x1, box.y1, box.x2, box.y2);
  const float textRight = box.x2 - PanelUnits(kLabelPadding);
  float y = box.y1 + PanelUnits(kLabelPadding);
  for (int i = 0; i < p.m_nLabels; ++i, y += PanelUnits(kLabelRow)) {
    const float x = box.x1 + PanelUnits(kLabelPadding);
    DrawKeySymbol(p.m_szLabelKeys[i], x, y - PanelUnits(2.0f));
    DrawPanelText(p.m_szLabels[i], x + KeySymbolWidth(p.m_szLabelKeys[i]), y + PanelUnits(2.0f), 14.0f, kHudWhite,
                  kHudShadow);
    if (p.m_fLabelProgress[i] >= 0.0f) {
      const float left = textRight - PanelUnits(80.0f), right = textRight - PanelUnits(8.0f);
      const float top = y + 4.0f, bottom = y + PanelUnits(15.0f);
      DrawPanelRect(left, top, right, bottom, kHudShadow);
      // Progress above 1 fills the bar and does not overrun it; 0.25 fills 18 of its 72 units.
      const float fill = std::clamp(p.m_fLabelProgress[i], 0.0f, 1.0f);
      if (fill > 0.0f) DrawPanelRect(left, top, left + (right - left) * fill, bottom, kHudYellow);
    }
    if (p.m_nLabelTotal[i] > 0) {
      // Moves y inside the loop, and the loop's own step adds the next row, so a line with circles
      // takes two.
      y += PanelUnits(kLabelRow);
      for (int c = 0; c < p.m_nLabelTotal[i]; ++c) {
        const float cx = x + c * PanelUnits(kCircle + 2.0f);
        DrawPanelRect(cx, y, cx + PanelUnits(kCircle), y + PanelUnits(kCircle),
                      c < p.m_nLabelDone[i] ? kHudYellow : kHudShadow, &Panel.m_Circle);
      }
    }
  }
}
