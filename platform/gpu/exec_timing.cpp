// The executor's frame timing: a frame carried out pass by pass, each
// pass's work submitted and waited for when the next begins.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/gpu/exec.h"
#include "platform/gpu/record.h"

namespace gpu {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_timeNextFrame{false};
std::mutex g_timedMutex;
FrameTime g_timed;
bool g_anyTimed = false;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The CPU time of every thread of the process so far.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// What the wait for a pass's work cost, in wall and CPU time.
struct Wait {
  Clock::time_point start = Clock::now();
  double cpuStart = ProcessCpuMs();
  void AddTo(PassTime& pass) const {
    pass.deviceMs += Ms(Clock::now() - start);
    pass.deviceCpuMs += ProcessCpuMs() - cpuStart;
  }
};

}  // namespace

double FrameTime::DeviceMs() const {
  double sum = 0;
  for (const PassTime& p : passes) sum += p.deviceMs;
  return sum;
}

double FrameTime::DeviceCpuMs() const {
  double sum = 0;
  for (const PassTime& p : passes) sum += p.deviceCpuMs;
  return sum;
}

double FrameTime::RecordMs() const {
  double sum = 0;
  for (const PassTime& p : passes) sum += p.recordMs;
  return sum;
}

void TimeNextFrame() { g_timeNextFrame = true; }

bool LastFrameTime(FrameTime& out) {
  std::lock_guard lock(g_timedMutex);
  if (g_anyTimed) out = g_timed;
  return g_anyTimed;
}

namespace exec {

void Executor::PassChanged(const std::string& pass) {
  std::lock_guard lock(mutex_);
  if (pass == pass_) return;
  pass_ = pass;
  if (!clock_.active) return;
  ClosePass();
  EnterPass(pass);
}

void Executor::EnterPass(const std::string& pass) {
  auto& passes = clock_.frame.passes;
  auto it = std::find_if(passes.begin(), passes.end(), [&](const PassTime& p) { return p.pass == pass; });
  if (it == passes.end()) it = passes.insert(passes.end(), PassTime{pass});
  clock_.pass = static_cast<size_t>(it - passes.begin());
}

void Executor::ClosePass() {
  const Wait wait;
  PassTime& timed = TimedPass();
  timed.recordMs += Ms(wait.start - clock_.since);
  if (clock_.work) {
    Submit(true);
    wait.AddTo(timed);
    clock_.work = false;
  }
  clock_.since = Clock::now();
}

// From a present, once its frame is submitted: the next frame starts with
// nothing of the earlier ones in flight.
void Executor::BeginTimedFrame() {
  for (Frame& f : frames_) vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX);
  clock_ = PassClock{};
  clock_.active = true;
  clock_.since = Clock::now();
  clock_.frame.frame = GetRecord().presents + 2;  // this present is not counted yet
  EnterPass(pass_);
}

// From the present that ends the timed frame, its own work submitted: that
// work (the read-back and the stretch into a window) is a pass of its own.
void Executor::EndTimedFrame(Clock::time_point presentStart) {
  const Wait wait;
  for (Frame& f : frames_) vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX);
  PassTime present{"Present"};
  present.recordMs = Ms(wait.start - presentStart);
  wait.AddTo(present);
  clock_.frame.passes.push_back(present);
  clock_.active = false;
  std::lock_guard lock(g_timedMutex);
  g_timed = std::move(clock_.frame);
  g_anyTimed = true;
}

bool Executor::TimingRequested() { return g_timeNextFrame.exchange(false); }

}  // namespace exec
}  // namespace gpu
