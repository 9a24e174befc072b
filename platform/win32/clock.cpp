#include "platform/clock.h"

#include <windows.h>

#include <atomic>

#include "extended_tick.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint32_t TickCount() override { return GetTickCount(); }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

SystemClock systemClock;
std::atomic<Clock*> installed{nullptr};

Clock& Current() {
  Clock* clock = installed.load();
  return clock ? *clock : systemClock;
}

}  // namespace

void SetClock(Clock* clock) { installed = clock; }
bool UsingSystemClock() { return installed.load() == nullptr; }
std::uint32_t TickCount() { return Current().TickCount(); }
void Sleep(std::uint32_t milliseconds) { Current().Sleep(milliseconds); }
void SleepDispatching(std::uint32_t milliseconds) { Current().SleepDispatching(milliseconds); }

}  // namespace platform

#if defined(__i386__)
// The thread library of the 32-bit run time times its waits with
// GetTickCount64, which Windows XP's kernel32 does not have; a module that
// imported it would not load there. Its import slot is filled here instead,
// with the same tick made from GetTickCount.
namespace {
platform::ExtendedTick extendedTick;
ULONGLONG WINAPI ExtendedTickCount() {
  return extendedTick.Read([] { return static_cast<std::uint32_t>(GetTickCount()); });
}
}  // namespace
extern "C" ULONGLONG(WINAPI* const veltraGetTickCount64Import)() __asm__("__imp__GetTickCount64@0");
ULONGLONG(WINAPI* const veltraGetTickCount64Import)() = &ExtendedTickCount;
#endif
