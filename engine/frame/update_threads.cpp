/*
 * Runs six periodic updates on background threads, each under its own mutex. StartUpdateThreads is
 * called repeatedly and builds the mutexes and threads step by step; StopUpdateThreads ends and
 * closes them, after which they can be built again. The workers share one run flag, which has to
 * be set before the threads are created. Three of the mutexes are also handed to g_D3DMain, so
 * that the render can take over finished results while the worker is held off.
 */
#include "engine/frame/update_threads.h"

#include <string>

#include "engine/core/console.h"
#include "engine/main_game.h"
#include "engine/worker_handles.h"
#include "people/path_mgr.h"
#include "platform/os/clock.h"
#include "player/buildings.h"
#include "render/d3dmain.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/greenhouse.h"
#include "world/terrain.h"

// Atomic because the workers read it while another thread changes it.
std::atomic<bool> g_bUpdateThreadsRunning{false};

namespace {

// Compared with MainGame.m_nFrame, which loading a save sets back to 0.
constexpr uint32_t kFirstWorkerFrame = 20;

// The handles are pointers to globals, and a null global means not created yet. intervalMs is the
// sleep between updates, so the real period is longer by the time the update takes.
struct Worker {
  const char* mutexName;
  os::Mutex** mutex;
  const char* threadName;
  os::Thread** thread;
  void (*update)();
  uint32_t intervalMs;
};

// In the order of creation.
const Worker kWorkers[] = {
    {"g_hTerrainUpdateMutex", &g_hTerrainUpdateMutex, "g_hTerrainUpdateThread", &g_hTerrainUpdateThread,
     [] { Terrain.ThreadUpdate(); }, 20},
    {"g_hPathMgrUpdateMutex", &g_hPathMgrUpdateMutex, "g_hPathMgrUpdateThread", &g_hPathMgrUpdateThread,
     [] { PathMgr.ProcessPathRequests(); }, 20},
    {"g_hGrhUpdateMutex", &g_hGrhUpdateMutex, "g_hGrhUpdateThread", &g_hGrhUpdateThread,
     [] { Greenhouse.ThreadUpdate(); }, 100},
    {"g_hFUpdateMutex", &g_hFUpdateMutex, "g_hFUpdateThread", &g_hFUpdateThread, [] { FieldMgr.ThreadUpdate(); },
     200},
    {"g_hPGUpdateMutex", &g_hPGUpdateMutex, "g_hPGUpdateThread", &g_hPGUpdateThread, [] { PGrsMgr.ThreadUpdate(); },
     400},
    {"g_hBuildingMgrUpdateMutex", &g_hBuildingMgrUpdateMutex, "g_hBuildingMgrUpdateThread",
     &g_hBuildingMgrUpdateThread, [] { BuildingMgr.MTUpdate(); }, 500},
};

// Grass and crops, fields, terrain, paths, greenhouses, buildings.
constexpr int kStopOrder[] = {4, 3, 0, 1, 2, 5};

// The mutex is held for the whole update, so a render hand-over using the same mutex cannot meet
// half-built results.
void Tick(os::Mutex* mutex, void (*update)()) {
  os::WaitForSingleObject(mutex, os::INFINITE_WAIT);
  update();
  os::ReleaseMutex(mutex);
}

// The first update runs at once, whether or not the flag is set; a worker
// that sees the flag cleared after its sleep ends without another update.
uint32_t RunWorker(os::Mutex* mutex, void (*update)(), uint32_t intervalMs) {
  Tick(mutex, update);
  while (g_bUpdateThreadsRunning) {
    os::Sleep(intervalMs);
    if (!g_bUpdateThreadsRunning) break;
    Tick(mutex, update);
  }
  return 0;
}

void LogFailed(const char* name) { Console.Print((std::string(name) + " FAILED").c_str()); }

// The frame render takes the terrain's rebuilds over under the worker's
// own mutex, once a result waits.
void ConnectTerrainHandOver() {
  g_D3DMain.m_TerrainHandOver = {g_hTerrainUpdateMutex, [] { return Terrain.m_iRebuildResult != 0; },
                                 [] { Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext); }};
}

// The grass worker's tables, taken over as "FieldMgr.CheckIfRebuild".
void ConnectGrassHandOver() {
  g_D3DMain.m_GrassHandOver = {g_hPGUpdateMutex, [] { return PGrsMgr.TablesReady(); },
                               [] { PGrsMgr.CheckIfRebuild(); }};
}

// The greenhouse worker's tables, taken over as "CGrhouse.CheckIfRebuild".
void ConnectGreenhouseHandOver() {
  g_D3DMain.m_GreenhouseHandOver = {g_hGrhUpdateMutex, [] { return Greenhouse.TablesReady(); },
                                    [] { Greenhouse.CheckIfRebuild(); }};
}

}  // namespace

// The first call past the frame gate creates all the mutexes and no thread; each later call
// creates one thread, in table order. A failed creation leaves its handle null and is tried again
// on the next call.
void StartUpdateThreads() {
  if (MainGame.m_nFrame < kFirstWorkerFrame) return;
  for (const Worker& w : kWorkers) {
    if (!*w.mutex) {
      *w.mutex = os::CreateMutex(false);
      if (!*w.mutex) LogFailed(w.mutexName);
      // The address of the global identifies the worker. The hand-over copies the handle, so it
      // can be connected only once the mutex exists.
      if (*w.mutex && w.mutex == &g_hTerrainUpdateMutex) ConnectTerrainHandOver();
      if (*w.mutex && w.mutex == &g_hPGUpdateMutex) ConnectGrassHandOver();
      if (*w.mutex && w.mutex == &g_hGrhUpdateMutex) ConnectGreenhouseHandOver();
      continue;
    }
    if (*w.thread) continue;
    os::Mutex* mutex = *w.mutex;
    *w.thread = os::CreateThread([mutex, update = w.update, interval = w.intervalMs] {
      return RunWorker(mutex, update, interval);
    });
    if (!*w.thread) LogFailed(w.threadName);
    return;
  }
}

// A worker started while the flag is clear ends after one update, and its handle stays set, which
// keeps StartUpdateThreads from replacing it.
void EnableUpdateThreads() { g_bUpdateThreadsRunning = true; }

// The caller must hold none of the worker mutexes: a worker waiting for one would never end, and
// neither would the wait below.
void StopUpdateThreads() {
  g_bUpdateThreadsRunning = false;
  // Their mutexes are closed below.
  g_D3DMain.m_TerrainHandOver = g_D3DMain.m_GrassHandOver = g_D3DMain.m_GreenhouseHandOver = {};
  // A worker added to kWorkers needs its index in kStopOrder too, or it is never waited for or
  // closed.
  for (int index : kStopOrder) {
    const Worker& w = kWorkers[index];
    if (*w.thread) {
      // Waits out a running update or the rest of a sleep, up to 500 ms for the buildings. Only
      // then is the mutex unused and free to be closed.
      os::WaitForSingleObject(*w.thread, os::INFINITE_WAIT);
      os::CloseHandle(*w.thread);
      *w.thread = nullptr;
    }
    if (*w.mutex) {
      os::CloseHandle(*w.mutex);
      *w.mutex = nullptr;
    }
  }
}
