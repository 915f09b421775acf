// The bundled sample game run as the program runs it, at its ten o'clock:
// the power line's three poles hang their two wires and the scene draws
// them in one cable draw of 480 vertices; the street lamps stay dark by
// day; the wind turbine has its motor and rotor, and the rotor turns at the
// motor's hub by its speed (whether it stands still is the seeded draw's:
// this sample's turns); no pole, socket or lamp part is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/frame/winmain.h"
#include "platform/gpu/record.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "tests/support/sample_game.h"
#include "tests/support/temp_dir.h"
#include "world/env.h"
#include "world/lamps.h"
#include "world/poles.h"
#include "world/windmills.h"

namespace {

namespace fs = std::filesystem;

class SampleObjects : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game", game.path(), fs::copy_options::recursive);
    game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\n");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    os::UseVirtualClock(true);
  }

  // The program for `frames` frames; `each` runs before every frame with
  // its number and what the last presented frame drew.
  void Run(int frames, const std::function<void(int, const gpu::FrameRecord&)>& each) {
    int n = 0;
    os::SetIdleHook([&] {
      os::AdvanceVirtualClock(1.0 / 60.0);
      each(++n, gpu::GetRecord().lastFrame);
      testing_support::HoldStartCameraPost();
      if (n == frames) os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
    });
    ASSERT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
    os::SetIdleHook(nullptr);
  }

  testing_support::TempDir game;
  testing_support::TempDir appdata;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

TEST_F(SampleObjects, TheCablesAreDrawnTheLampsAreDarkAndTheRotorTurnsAtTheHub) {
  int cableFrames = 0, lampFrames = 0, rotorFrames = 0, turnFrames = 0;
  float angle = -1.0f;
  Run(150, [&](int n, const gpu::FrameRecord& frame) {
    for (const gpu::DrawCall& d : frame.draws)
      if (d.pass == "SlupMgr::Render" && d.drawn && d.count == 480) ++cableFrames;
    for (const LampRec& lamp : LampMgr.m_Lamps) lampFrames += lamp.hOwner != nullptr;
    if (Windmills.m_dwInstances != 1 || n < 40) return;
    const WindmillInst& mill = Windmills.m_Instances[0];
    if (!mill.hMotor || !mill.hRotor) return;
    math::Float3 hub;
    if (Engine.GetObjectSocket(mill.hMotor, "hub", &hub, nullptr) && math::Length(hub - mill.hRotor->position) < 1e-3f)
      ++rotorFrames;
    // The last frame turned the rotor by its speed times the frame time.
    float step = mill.fRotorAngle - angle;
    if (step < 0.0f) step += 6.2831855f;
    if (angle >= 0.0f && std::fabs(step - mill.fRotorSpeed * Engine.m_fFrameTime) < 1e-4f) ++turnFrames;
    angle = mill.fRotorAngle;
  });
  EXPECT_GT(cableFrames, 100) << "three poles, two wires, one draw a frame";
  EXPECT_EQ(lampFrames, 0) << "no lamp by day";
  EXPECT_GT(rotorFrames, 100) << "the rotor sits at the motor's hub";
  EXPECT_GT(turnFrames, 100);

  const std::string log = game.Read("!ConsoleLog.txt");
  for (const char* text : {"Brak slupa ", " - brak socketa ", "FAILED to read", "SlupMgr cant open script",
                           "FAILED to start search for street poles", "FAILED to create cable VB!"})
    EXPECT_EQ(log.find(text), std::string::npos) << text;
}

}  // namespace
