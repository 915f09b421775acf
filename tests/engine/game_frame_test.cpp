// The game layer's frame: the milestones of the game frame counter, the
// early exits, the queued world change, the camera move and the save block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/music_thread.h"
#include "audio/sound_mgr.h"
#include "engine/console_display.h"
#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/debug.h"
#include "engine/engine_object.h"
#include "engine/frame/update_threads.h"
#include "engine/frame/world_entry.h"
#include "engine/save_mgr.h"
#include "people/game_ai.h"
#include "platform/font/font_wrapper.h"
#include "platform/sound/device.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "tests/engine/game_frame_fixture.h"
#include "tests/support/wave_files.h"
#include "tools/music/vorbis_writer.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/rain.h"

// Runs the game layer frame by frame on a virtual clock of 1/60 s a frame and compares its frame
// counter with what the player, engine, menu and loading screen have switched on by then. The base
// fixture leaves maps\farm.map queued, so the first Frame() enters that world and the counter
// still reads 0 after it; tests that want no world empty the queued name first. Drawing is asked
// for with MainGame.Render(), because a frame draws nothing without a device. The camera and save
// tests call the game layer directly and run no frames.
class Milestones : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    Frame();  // enters the queued world
    ASSERT_TRUE(Engine.m_bWorldLoaded);
    ASSERT_EQ(MainGame.m_nFrame, 0u);
  }
  void TearDown() override { StopUpdateThreads(); }
};

TEST_F(Milestones, PlayerFrom16WorldShownAt21ActionsAbove22LoadingHiddenAt39) {
  ASSERT_TRUE(GetLoadingScreenState().shown) << "the world entry shows the loading screen";
  bool actionsSeen = false;
  for (uint32_t frame = 1; frame <= 40; ++frame) {
    // Taken before the frame because the actions flag follows the counter as it stood when the
    // frame began. It is still false in frame 23 (seen is 22) and first true in frame 24 (seen is
    // 23), one frame behind the checks that use `frame`.
    const uint32_t seen = MainGame.m_nFrame;  // what this frame's engine side reads
    // The player's update adds each frame to its time since uncoupling.
    const float playerClock = Player.m_fTimeSinceUncouple;
    Frame();
    ASSERT_EQ(MainGame.m_nFrame, frame);
    // Comparing two bools checks both directions: the player's clock must stand still up to frame
    // 15 and must grow in each frame from 16 on.
    EXPECT_EQ(Player.m_fTimeSinceUncouple > playerClock, frame >= 16) << frame;
    EXPECT_EQ(Engine.m_bRenderWorld, frame >= 21) << frame;
    EXPECT_EQ(GameAI.m_bLevelStart, frame >= 21) << frame;
    EXPECT_EQ(Opady.m_bInitialised, frame >= 21) << frame;
    EXPECT_EQ(EngineObject.m_bActionsAllowed, seen > 22) << frame;
    actionsSeen |= EngineObject.m_bActionsAllowed;
    // The loop runs to 40, one frame past the hiding at 39, so a loading screen that came back
    // would show up here.
    EXPECT_EQ(GetLoadingScreenState().shown, frame < 39) << frame;
    // Held at 1.2 by the game frame; the HUD pass after it may take one step off.
    EXPECT_GE(Panel.m_fLoadingFade, 1.15f) << frame;
  }
  EXPECT_TRUE(actionsSeen);
}

TEST_F(Milestones, TheHudFadeIsReleasedFromFrame55) {
  RunUntilGameFrame(54);
  // Frame 54 is the last one that holds the fade, so the value is lowered by hand just after it. A
  // hold in frame 55 would lift it back to about 1.2, while a free fade can only take one step of
  // up to 0.05 from 0.5.
  Panel.m_fLoadingFade = 0.5f;
  Frame();
  EXPECT_LE(Panel.m_fLoadingFade, 0.5f) << "not held any more";
  EXPECT_GE(Panel.m_fLoadingFade, 0.45f) << "at most one step of the fade";
}

TEST_F(Milestones, MusicPlayingAtFrame39IsStoppedAndReleased) {
  SoundMgr.Init(testing_support::CreateTestWindow("Music"));
  ASSERT_NE(SoundMgr.m_pDevice, nullptr);
  // Stops one frame short, so that the single Frame() below is the one that brings the counter to
  // 39. The assertion before it shows that music was really playing until then.
  RunUntilGameFrame(38);
  game.Write("music/main_menu.ogg", musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 2.0, 2, 44100, 0.5)));
  SoundMgr.Music_Play("music\\main_menu.ogg", true);
  ASSERT_TRUE(SoundMgr.Music_IsPlaying());
  Frame();
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
  // Stopping alone is not enough: the thread that plays the music must be gone as well.
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
  SoundMgr.Release();
}

TEST_F(Milestones, WithTheMenuOpenTheWorldStandsStill) {
  // At 20 the next counted frame is the one that shows the world. Ten frames with the menu open
  // must not reach it, and a single frame after Menu.Off() must.
  RunUntilGameFrame(20);
  Menu.On(3);
  const float playerClock = Player.m_fTimeSinceUncouple;
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(MainGame.m_nFrame, 20u);
  // An exact float comparison is right here, since nothing may be added to the clock while the
  // menu is open.
  EXPECT_EQ(Player.m_fTimeSinceUncouple, playerClock) << "the player's update did not run";
  EXPECT_FALSE(Engine.m_bRenderWorld);
  Menu.Off();
  Frame();
  EXPECT_EQ(MainGame.m_nFrame, 21u);
  EXPECT_TRUE(Engine.m_bRenderWorld);
}

TEST_F(Milestones, SelfDeletingObjectsGoWhenTheWorldIsFirstDrawn) {
  HOBJECT kept = AddMesh("barn");
  for (const char* name : {"a", "b", "c"}) {
    HOBJECT o = AddMesh(name);
    ASSERT_NE(o, nullptr);
    // All three objects end up with the same name, so FindObject returns null later only if every
    // one of them has been deleted.
    Engine.SetObjectName(o, "self_delete");  // the naming call keeps no name unique
  }
  RunUntilGameFrame(20);
  // At counter 20 the world is not drawn yet, so this render must leave the objects alone. The
  // next frame makes it 21, and the render after that removes them.
  MainGame.Render();
  EXPECT_NE(Engine.FindObject("self_delete"), nullptr);
  Frame();
  MainGame.Render();
  EXPECT_EQ(Engine.FindObject("self_delete"), nullptr);
  // The object with another name survives, so the clean-up goes by name and does not sweep all
  // meshes.
  EXPECT_TRUE(kept->bUsed);
}

TEST_F(Milestones, EnteringAgainCountsFromZero) {
  RunUntilGameFrame(30);
  // Enters the world at once instead of queueing it for the next frame. Frame 30 is past the
  // milestone at 21, so world drawing was on and has to be switched off again by the entry.
  ProcessStartWorld("maps\\farm.map");
  EXPECT_EQ(MainGame.m_nFrame, 0u);
  EXPECT_FALSE(Engine.m_bRenderWorld);
}

TEST_F(GameFrame, WithoutAWorldTheMenuOpensAtFrame21) {
  Engine.m_szWorldToStart[0] = 0;  // nothing queued: no world is loaded
  // The counter runs without a world too. It reaches the same milestone, 21, at which a loaded
  // world would be shown, and the menu opens instead.
  RunUntilGameFrame(21);
  EXPECT_TRUE(Menu.m_bActive);
  EXPECT_EQ(Menu.m_nPage, 0);
}

TEST_F(GameFrame, ALoadRefusedOutsideAWorldOpensTheMainMenuAgain) {
  Engine.m_szWorldToStart[0] = 0;
  RunUntilGameFrame(21);
  ASSERT_TRUE(Menu.m_bActive);
  Menu.Off();  // as the load page's button does
  SaveMgr.m_nCurrentSlot = 7;  // no save there
  SaveMgr.RequestLoad();
  // One frame takes the request, finds nothing in slot 7 and drops it. The flag must be cleared on
  // failure too, or the load would be tried again in the next frame.
  Frame();
  EXPECT_FALSE(SaveMgr.m_bLoadRequested);
  EXPECT_FALSE(Engine.m_bWorldLoaded);
  EXPECT_TRUE(Menu.m_bActive) << "not an empty screen with no way back";
  EXPECT_EQ(Menu.m_nPage, 0);
}

TEST_F(GameFrame, InitOpensTheStartMenuOrQueuesRunworld) {
  // SetUp has already called Init with StartMenu at 0, so this checks the result of that call: the
  // runworld setting is now the queued world.
  EXPECT_STREQ(Engine.m_szWorldToStart, "maps\\farm.map");
  EXPECT_EQ(SoundMgr.m_vListenerPosition.y, -100000000.0f);
  g_Settings.StartMenu = 1;
  // The name left by the first Init is cleared, so that an empty string at the end proves the
  // second Init queued nothing.
  Engine.m_szWorldToStart[0] = 0;
  MainGame.Init();
  EXPECT_TRUE(Menu.m_bActive);
  EXPECT_EQ(Engine.m_szWorldToStart[0], 0);
}

TEST_F(GameFrame, NothingRunsBeforeInitOrAfterExit) {
  // Exit ends only the game layer; the main loop still enters the queued world. Two frames are
  // needed because the counter is 0 after the entry frame even when the game layer runs, so only
  // the second can show that it stands still.
  MainGame.Exit();
  Frame();  // enters the world; the game layer stays still
  Frame();
  EXPECT_EQ(MainGame.m_nFrame, 0u);
  EXPECT_FALSE(Engine.m_bRenderWorld);
}

// A world change from an object action queues the world and covers the
// change with the fade; the entry of the new world ends it.
TEST_F(GameFrame, AQueuedWorldChangeStartsTheWorldAndEndsItsFade) {
  Frame();
  RunUntilGameFrame(25);
  // An empty name must not start a change: no entry would follow to end the fade.
  MainGame.QueueWorldChange("");
  EXPECT_FALSE(MainGame.m_bWorldChangePending);
  MainGame.QueueWorldChange("maps\\farm.map");
  EXPECT_TRUE(MainGame.m_bWorldChangePending);
  EXPECT_STREQ(Engine.m_szWorldToStart, "maps\\farm.map");
  // This frame consumes the queued name, enters the world and clears the pending flag, and the
  // counter falls from 25 to 0.
  Frame();
  EXPECT_EQ(Engine.m_szWorldToStart[0], 0);
  EXPECT_FALSE(MainGame.m_bWorldChangePending);
  EXPECT_EQ(MainGame.m_nFrame, 0u);
  StopUpdateThreads();
}

TEST_F(GameFrame, AWorldThatFailsToLoadDoesNotLeaveTheScreenBlack) {
  // Replaces the farm map that SetUp queued. The pending flag must be cleared when the load fails
  // as well, since no later entry would end the fade.
  MainGame.QueueWorldChange("maps\\missing.map");
  Frame();
  EXPECT_FALSE(Engine.m_bWorldLoaded);
  EXPECT_FALSE(MainGame.m_bWorldChangePending);
}

class CameraMove : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    // The handles are kept so that tests can shift the target's centre or delete it while a move
    // runs.
    source = AddMesh("cam_from");
    target = AddMesh("cam_to");
    Engine.SetObjectPosition(source, {0.0f, 0.0f, 0.0f}, false);
    Engine.SetObjectPosition(target, {0.0f, 0.0f, 10.0f}, false);
  }
  HOBJECT source = nullptr;
  HOBJECT target = nullptr;
};

TEST_F(CameraMove, AimsAtTheTargetsCentreWithoutTheSocket) {
  MainGame.StartCameraMove("cam_from", "cam_to", "no_such_socket");
  ASSERT_TRUE(MainGame.m_bCameraMove);
  // The centre is set apart from the object's position (0, 0, 10) to tell the two apart. From the
  // origin, (10, 0, 10) normalises to 0.7071 on x and z, while aiming at the position would give 0
  // and 1.
  target->worldCentre = {10.0f, 0.0f, 10.0f};
  MainGame.UpdateCameraMove();
  EXPECT_NEAR(Camera.m_vForward.x, 0.7071f, 1e-3);
  EXPECT_NEAR(Camera.m_vForward.z, 0.7071f, 1e-3);
}

TEST_F(CameraMove, MissingObjectsAreLoggedAndStopTheMove) {
  MainGame.StartCameraMove("nobody", "cam_to", "");
  EXPECT_STREQ(Console.GetLine(0), "Error - CameraMove can't find start object nobody");
  MainGame.StartCameraMove("cam_from", "nothing", "");
  EXPECT_STREQ(Console.GetLine(0), "Error - CameraMove can't find dest object nothing");
  EXPECT_FALSE(MainGame.m_bCameraMove);
  MainGame.StartCameraMove("cam_from", "cam_to", "");
  // The move is already running when its target goes, so the update has to look for the object
  // again and stop by itself.
  Engine.DeleteObject(target);
  MainGame.UpdateCameraMove();
  EXPECT_STREQ(Console.GetLine(0), "No camera target - stopping movement.");
  EXPECT_FALSE(MainGame.m_bCameraMove);
}

TEST_F(CameraMove, TheSaveBlockKeepsTheMoveOnlyWhileItRuns) {
  Camera.m_fFar = 900.0f;
  SaveStream idle;
  MainGame.Save(&idle);
  EXPECT_EQ(idle.Bytes().size(), 4u + 4u + 1u);  // empty music name, far distance, flag
  MainGame.StartCameraMove("cam_from", "cam_to", "hitch");
  SaveStream moving;
  MainGame.Save(&moving);
  // Everything the block should bring back is changed first: the move is stopped, the far distance
  // goes from 900 to 100 and rendering is blocked. Load must then undo each change.
  MainGame.StopCameraMove();
  Camera.m_fFar = 100.0f;
  MainGame.m_bRenderBlocked = true;
  SaveStream in(moving.Bytes());
  MainGame.Load(&in);
  // No short read and nothing left over means Load reads exactly what Save wrote. Any field added
  // to one has to be added to the other in the same place.
  EXPECT_FALSE(in.ShortRead());
  EXPECT_TRUE(in.AtEnd());
  EXPECT_TRUE(MainGame.m_bCameraMove);
  EXPECT_STREQ(MainGame.m_szCameraMove[2], "hitch");
  EXPECT_EQ(Camera.m_fFar, 900.0f);
  EXPECT_FALSE(MainGame.m_bRenderBlocked);
}

// The developer overlays drawn after the HUD, each under its own switch.
class DeveloperOverlays : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    // The scales are 1.25 and 0.9375, different on purpose for the checks: a position scaled by
    // the wrong axis gives a wrong number.
    g_D3DMain.ScaleX = 1280.0f / 1024.0f;
    g_D3DMain.ScaleY = 720.0f / 768.0f;
    Font.Init();
    font::ClearDrawRecords();
    // Zero totals are what makes the performance overlay log fTotal==0 instead of drawing.
    Debug.m_dUpdateTotal = Debug.m_dRenderTotal = 0.0;
  }
  void TearDown() override {
    // The settings are global and outlast the test, so each switch used here goes back to 0.
    g_Settings.DrawCameraCoordinates = g_Settings.PrintPolygonCount = g_Settings.DebugPerformance = 0;
    g_Settings.SystemDebug = g_Settings.DebugLights = 0;
    Font.Release();
    StopUpdateThreads();
  }
  // The texts the frame's render drew, in order.
  static std::vector<std::u16string> Texts() {
    std::vector<std::u16string> out;
    for (const font::DrawRecord& d : font::DrawRecords()) out.push_back(d.text);
    return out;
  }
};

TEST_F(DeveloperOverlays, CameraCoordinatesNameThePositionAndTheWorldInYellow) {
  Frame();  // enters maps\farm.map
  // The fractions test the rounding to the nearest whole number: 12.4 gives 12, 3.6 gives 4 and
  // -40.2 gives -40.
  Camera.m_vPosition = {12.4f, 3.6f, -40.2f};
  MainGame.Render();
  EXPECT_TRUE(Texts().empty()) << "nothing without a switch";
  g_Settings.DrawCameraCoordinates = 1;
  MainGame.Render();
  ASSERT_EQ(font::DrawRecords().size(), 1u);
  const font::DrawRecord& d = font::DrawRecords().back();
  EXPECT_EQ(d.text, u"Camera at (12, 4, -40), world maps\\farm.map");
  // The layout is in 1024 by 768 units: x is 12 * 1.25 = 15, y is 726 * 0.9375 = 680.625, and the
  // text size follows the vertical scale, 16 * 0.9375 = 15.
  EXPECT_FLOAT_EQ(d.x, 12 * 1280.0f / 1024.0f);
  EXPECT_FLOAT_EQ(d.y, 726 * 720.0f / 768.0f);
  EXPECT_FLOAT_EQ(d.size, 16 * 720.0f / 768.0f);
  EXPECT_EQ(d.color, 0xFF00FFFFu) << "0xFFFFFF00 as the text layer receives it (red and blue swapped)";
}

TEST_F(DeveloperOverlays, EachSwitchDrawsItsOverlay) {
  struct Case {
    const char* name;
    // A setter for each case, because the switches differ in type and one pointer to a field would
    // not fit them all. Lambdas without captures convert to this plain function pointer.
    void (*set)(int value);
    std::u16string firstText;  // empty: the overlay writes to the log
  };
  const Case cases[] = {
      {"PrintPolygonCount", [](int v) { g_Settings.PrintPolygonCount = static_cast<uint8_t>(v); },
       u"Rendered mesh polygons: "},
      {"DebugLights", [](int v) { g_Settings.DebugLights = v; }, u"Total FX rendered: "},
      {"SystemDebug", [](int v) { g_Settings.SystemDebug = v; }, u"Frame: "},
      {"DebugPerformance", [](int v) { g_Settings.DebugPerformance = static_cast<uint8_t>(v); }, u""},
  };
  Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(1);
    Console.Print("before the render");
    font::ClearDrawRecords();
    MainGame.Render();
    if (c.firstText.empty()) {
      EXPECT_TRUE(Texts().empty());
      EXPECT_STREQ(Console.GetLine(0), "fTotal==0") << "no totals are stored";
    } else {
      ASSERT_FALSE(Texts().empty());
      // rfind from position 0 returns 0 only when the text starts with the label, so the number
      // after it may vary.
      EXPECT_EQ(Texts().front().rfind(c.firstText, 0), 0u);
      EXPECT_STREQ(Console.GetLine(0), "before the render");
    }
    // Switched off before the next case, or its first text could come from this overlay.
    c.set(0);
  }
}

TEST_F(DeveloperOverlays, TheValueTableShowsTheEnginesRunningValues) {
  Frame();
  // Set after the last frame, since another Frame() could overwrite them; only Render() runs from
  // here.
  Engine.m_nFrame = 77;
  Engine.m_fFpsAverage = 59.94f;
  Engine.m_fFrameTime = 0.0167f;
  Engine.m_nMatrixUpdates = 5;
  Engine.m_fEngineTime = 12.25f;
  g_Settings.SystemDebug = 1;
  MainGame.Render();
  const std::vector<std::u16string> expected = {u"Frame: 77", u"FPS: 59.9 (frame time 0.0167 s)",
                                                u"Objects: " + std::u16string(1, u'0' + Engine.m_TotalObjects),
                                                u"Matrix updates: 5", u"Engine time: 12.2 s"};
  // The expected text builds the object count from a single character, '0' plus the count, which
  // is right only below 10.
  ASSERT_LT(Engine.m_TotalObjects, 10);
  EXPECT_EQ(Texts(), expected);
}

TEST_F(GameFrame, ResumingASavedWorldMarksThePlayersRecordAndANewGameDoesNot) {
  for (bool fromSave : {false, true}) {
    SCOPED_TRACE(fromSave);
    // Reset in each pass, so the value checked comes from this entry and not from the one before.
    g_PlayerData.worldResumed = 0;
    SaveMgr.m_bFromSave = SaveMgr.m_bLoading = fromSave;  // as a load enters the saved world
    ProcessStartWorld("maps\\farm.map");
    ASSERT_TRUE(Engine.m_bWorldLoaded);
    EXPECT_EQ(g_PlayerData.worldResumed, fromSave ? 1 : 0);
  }
  SaveMgr.m_bFromSave = SaveMgr.m_bLoading = false;
  StopUpdateThreads();
}
