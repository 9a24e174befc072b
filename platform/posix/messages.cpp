// Thread queues, timers and watched descriptors on Linux, in the order
// Windows hands messages out: sent messages first, then posted ones (socket
// notifications are posted), then the quit request, then painting, then
// timers. The windows themselves live in window_system.cpp.

#include "platform/messages.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "event_loop.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/timers.h"
#include "timer_schedule.h"
#include "window_system.h"

namespace platform {
namespace {

// Private message that carries a descriptor's readiness to its callback.
constexpr std::uint32_t kMsgDescriptorReady = 0x7FF0;

// A message sent to another thread's window, with the promise through which that thread returns
// the window procedure's result to the blocked sender.
struct SendRequest {
  Message message;
  std::promise<std::intptr_t> result;
};

// The shared_ptr lets dispatch keep the callback alive while the callback kills its own timer and
// erases this entry.
struct TimerEntry {
  TimerId id = 0;
  TimerSchedule schedule;
  std::shared_ptr<TimerCallback> callback;
};

// A descriptor watched by one thread; events of 0 leave it out of polling, and the callback
// receives the returned revents.
struct WatchEntry {
  posix::WatchId id = 0;
  int fd = -1;
  short events = 0;
  bool queued = false;  // a notification waits in the queue
  std::shared_ptr<posix::WatchCallback> callback;
};

// Other threads reach a queue only through the guarded members and Wake; the timers and watches
// are changed only by the owning thread, through OwnQueue.
struct ThreadQueue {
  ThreadId id = 0;
  int wakeFd = -1;

  std::mutex mutex;  // guards the members up to the next comment
  std::deque<Message> posted;
  std::deque<std::shared_ptr<SendRequest>> sent;
  bool quitRequested = false;
  int quitCode = 0;
  bool closed = false;

  // Touched by the owning thread only.
  std::vector<TimerEntry> timers;
  std::vector<WatchEntry> watches;

  // Non-blocking, so DrainWake on a zero counter fails with EAGAIN instead of blocking the loop;
  // close-on-exec keeps child processes from inheriting it.
  ThreadQueue() : wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~ThreadQueue() {
    if (wakeFd >= 0) close(wakeFd);
  }
  // Repeated wakes add to the eventfd counter, and one read in DrainWake resets it to zero, so
  // many wakes cost one poll return.
  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd, &one, sizeof one);
  }
  void DrainWake() const {
    std::uint64_t value = 0;
    [[maybe_unused]] ssize_t got = read(wakeFd, &value, sizeof value);
  }
};

// Thread queues are held by shared_ptr, so a sender or poster can keep using a queue after its
// thread ends. The counters start at 1 so that 0 can mean no thread, no timer or failure.
struct Registry {
  std::mutex mutex;
  std::map<ThreadId, std::shared_ptr<ThreadQueue>> threads;
  std::atomic<ThreadId> nextThread{1};
  std::atomic<TimerId> nextTimer{1};
  std::atomic<posix::WatchId> nextWatch{1};
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every thread's exit
  return *registry;
}

void UnregisterThread(ThreadQueue& queue);

// The thread_local holder's destructor runs at thread exit, which is when the queue is
// unregistered and closed.
struct ThreadQueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~ThreadQueueHolder() {
    if (queue) UnregisterThread(*queue);
  }
};

// A thread gets its queue on first use of any call here, so a thread that never calls in has no id
// and cannot be posted to.
ThreadQueue& OwnQueue() {
  thread_local ThreadQueueHolder holder;
  if (!holder.queue) {
    auto queue = std::make_shared<ThreadQueue>();
    Registry& registry = TheRegistry();
    // The id comes from the atomic counter before the lock; only the map insertion needs the
    // registry mutex.
    queue->id = registry.nextThread++;
    std::lock_guard lock(registry.mutex);
    registry.threads[queue->id] = queue;
    holder.queue = queue;
  }
  return *holder.queue;
}

// Null when the thread never registered or has already ended.
std::shared_ptr<ThreadQueue> QueueOf(ThreadId thread) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.threads.find(thread);
  return found == registry.threads.end() ? nullptr : found->second;
}

// A thread that ends takes its windows with it, and whoever waits on a
// message sent to it gets 0.
void UnregisterThread(ThreadQueue& queue) {
  Registry& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    registry.threads.erase(queue.id);
  }
  // The thread's windows are forgotten before the queue closes, so OwnerOf stops naming this
  // thread for them.
  posix::ForgetThreadWindows(queue.id);
  std::lock_guard lock(queue.mutex);
  queue.closed = true;
  // Answering every pending request releases each sender blocked in SendToWindow with 0; requests
  // that arrive later are refused through the closed flag.
  for (auto& request : queue.sent) request->result.set_value(0);
  queue.sent.clear();
}

// The thread of an existing window; 0 when there is no such window.
ThreadId OwnerOf(Window window) {
  std::lock_guard lock(posix::WindowLock());
  const posix::WindowData* data = posix::Find(window);
  return data ? data->thread : 0;
}

// Messages that the driver consumes answer 0 and never reach the window procedure.
std::intptr_t Deliver(const Message& message) {
  if (posix::HandleDriverMessage(message)) return 0;
  return posix::CallWindow(message.window, message.id, message.wparam, message.lparam);
}

// Returns false once the thread has ended. The wake is sent after the lock is released.
bool Post(ThreadQueue& queue, const Message& message) {
  {
    std::lock_guard lock(queue.mutex);
    if (queue.closed) return false;
    queue.posted.push_back(message);
  }
  queue.Wake();
  return true;
}

// Requests are taken one at a time under the lock and delivered outside it, so a window procedure
// may itself send or post to this thread without deadlocking.
void ProcessSentMessages(ThreadQueue& queue) {
  for (;;) {
    std::shared_ptr<SendRequest> request;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.sent.empty()) return;
      request = queue.sent.front();
      queue.sent.pop_front();
    }
    std::intptr_t result = 0;
    // If the window was destroyed or belongs to another thread by now, the sender gets 0 and
    // nothing is delivered.
    if (OwnerOf(request->message.window) == queue.id) result = Deliver(request->message);
    request->result.set_value(result);
  }
}

// Queues one notification for every watched descriptor that is ready now,
// waiting at most timeoutMs (-1: until something happens) for the first one.
void PollDescriptors(ThreadQueue& queue, int timeoutMs) {
  std::vector<pollfd> fds;
  fds.push_back({queue.wakeFd, POLLIN, 0});
  std::vector<std::size_t> owners;
  for (std::size_t i = 0; i < queue.watches.size(); ++i) {
    const WatchEntry& watch = queue.watches[i];
    // A watch whose notification is still queued is left out, so a descriptor that stays ready
    // does not fill the queue with duplicates before its callback runs.
    if (watch.queued || watch.events == 0) continue;
    fds.push_back({watch.fd, watch.events, 0});
    owners.push_back(i);
  }
  // A timeout, or an error such as an interrupted poll, queues nothing; the caller's loop simply
  // looks again.
  if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
  if (fds[0].revents) queue.DrainWake();
  for (std::size_t k = 1; k < fds.size(); ++k) {
    if (fds[k].revents == 0) continue;
    // Slot 0 holds the wake descriptor, so the entry for fds[k] is at owners[k - 1]. The indices
    // stay valid because only this thread changes the watches.
    WatchEntry& watch = queue.watches[owners[k - 1]];
    watch.queued = true;
    Message message;
    message.id = kMsgDescriptorReady;
    message.wparam = watch.id;
    message.lparam = fds[k].revents;
    // The posted queue is shared with posting threads, so each push takes the lock even though the
    // watches do not.
    std::lock_guard lock(queue.mutex);
    queue.posted.push_back(message);
  }
}

bool HasWork(ThreadQueue& queue) {
  std::lock_guard lock(queue.mutex);
  return !queue.sent.empty() || !queue.posted.empty() || queue.quitRequested;
}

// Posted messages come before the quit request. The quit request is handed out once and cleared,
// with its exit code in wparam.
bool TakePosted(ThreadQueue& queue, Message& message) {
  std::lock_guard lock(queue.mutex);
  if (!queue.posted.empty()) {
    message = queue.posted.front();
    queue.posted.pop_front();
    return true;
  }
  if (queue.quitRequested) {
    queue.quitRequested = false;
    message = Message{};
    message.id = kMsgQuit;
    message.wparam = static_cast<std::uintptr_t>(queue.quitCode);
    return true;
  }
  return false;
}

// At most one timer is reported per call, the first due one in start order; others that are due
// are picked up on later passes.
bool TakeDueTimer(ThreadQueue& queue, Message& message) {
  const std::uint32_t now = TickCount();
  for (TimerEntry& timer : queue.timers) {
    if (timer.schedule.Due(now)) {
      timer.schedule.Fire(now);
      message = Message{};
      message.id = kMsgTimer;
      message.wparam = timer.id;
      return true;
    }
  }
  return false;
}

// Milliseconds until the next timer is due; -1 when no timer is armed.
int NextTimerWait(const ThreadQueue& queue) {
  if (queue.timers.empty()) return -1;
  if (!UsingSystemClock()) return 1;  // a manual clock moves without waking us
  const std::uint32_t now = TickCount();
  std::uint32_t wait = UINT32_MAX;
  for (const TimerEntry& timer : queue.timers) wait = std::min(wait, timer.schedule.Wait(now));
  // For example, pending waits of 250 and 4000 give 250, and a single wait of 5000 gives 1000. The
  // one-second cap also keeps the cast to int in range.
  return static_cast<int>(std::min<std::uint32_t>(wait, 1000));
}

// Each pass answers sent messages, then gathers ready descriptors without blocking so that their
// notifications join the posted queue, then hands out posted messages or quit, then paint, then a
// due timer.
bool NextMessage(Message& message, bool wait) {
  ThreadQueue& queue = OwnQueue();
  for (;;) {
    ProcessSentMessages(queue);
    PollDescriptors(queue, 0);
    if (TakePosted(queue, message)) return true;
    if (Window dirty = posix::NextWindowToPaint(queue.id)) {
      message = Message{dirty, kMsgPaint, 0, 0};
      return true;
    }
    if (TakeDueTimer(queue, message)) return true;
    if (!wait) return false;
    // The look above may have taken the wake-up of a message sent or posted
    // since; wait only when nothing is there.
    if (HasWork(queue) || posix::NextWindowToPaint(queue.id)) continue;
    // Blocks until a wake, a watched descriptor or the nearest timer; with no timers the wait is
    // unbounded. The loop then runs the checks again.
    PollDescriptors(queue, NextTimerWait(queue));
  }
}

}  // namespace

// The first call on a thread registers its queue and gives it an id.
ThreadId CurrentThreadId() { return OwnQueue().id; }

Window MakeWindow(WindowProcedure procedure) {
  posix::CreateRequest request;
  request.plain = true;
  request.procedure = std::move(procedure);
  request.rect = {0, 0, 640, 480};
  return posix::CreateWindowFrom(std::move(request));
}

// A window counts as existing while it is found and has an owning thread.
bool IsWindow(Window window) { return OwnerOf(window) != 0; }

ThreadId WindowThread(Window window) { return OwnerOf(window); }

bool IsTopLevelWindowOfProcess(Window window) {
  std::lock_guard lock(posix::WindowLock());
  const posix::WindowData* data = posix::Find(window);
  return data && !(data->style & kWsChild);
}

// Each window's owner is looked up separately, so a window destroyed during the walk reports
// thread 0 and is left out.
std::vector<Window> ThreadTopLevelWindows() {
  const ThreadId thread = CurrentThreadId();
  std::vector<Window> windows;
  for (Window window : posix::TopLevelWindows()) {
    if (WindowThread(window) == thread) windows.push_back(window);
  }
  return windows;
}

// Fails for an unknown window, a thread that has ended, or a queue that is already closed.
bool PostToWindow(Window window, std::uint32_t id, std::uintptr_t wparam, std::intptr_t lparam) {
  const ThreadId thread = OwnerOf(window);
  if (thread == 0) return false;
  auto queue = QueueOf(thread);
  return queue && Post(*queue, Message{window, id, wparam, lparam});
}

bool PostToThread(ThreadId thread, std::uint32_t id, std::uintptr_t wparam, std::intptr_t lparam) {
  auto queue = QueueOf(thread);
  return queue && Post(*queue, Message{nullptr, id, wparam, lparam});
}

std::intptr_t SendToWindow(Window window, std::uint32_t id, std::uintptr_t wparam, std::intptr_t lparam) {
  const ThreadId thread = OwnerOf(window);
  if (thread == 0) return 0;
  const Message message{window, id, wparam, lparam};
  ThreadQueue& own = OwnQueue();
  // A send to one's own thread calls the procedure directly; queueing it would leave the sender
  // waiting on a request that only it could answer.
  if (thread == own.id) return Deliver(message);

  auto target = QueueOf(thread);
  if (!target) return 0;
  auto request = std::make_shared<SendRequest>();
  request->message = message;
  std::future<std::intptr_t> result = request->result.get_future();
  {
    std::lock_guard lock(target->mutex);
    // The target may have ended after QueueOf returned it. A request queued after closing would
    // never be answered.
    if (target->closed) return 0;
    target->sent.push_back(request);
  }
  target->Wake();
  // Like Windows, a waiting sender still answers what is sent to it.
  while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    ProcessSentMessages(own);
  }
  return result.get();
}

void PostQuitMessage(int exitCode) {
  ThreadQueue& queue = OwnQueue();
  {
    std::lock_guard lock(queue.mutex);
    queue.quitRequested = true;
    queue.quitCode = exitCode;
  }
  queue.Wake();
}

bool GetNextMessage(Message& message) {
  // NextMessage only returns once it has a message while waiting, so the result is decided by
  // kMsgQuit alone; the quit message, with its code, is still left in message.
  NextMessage(message, true);
  return message.id != kMsgQuit;
}

bool PeekNextMessage(Message& message) { return NextMessage(message, false); }

std::intptr_t DispatchOneMessage(const Message& message) {
  ThreadQueue& queue = OwnQueue();
  // Messages without a window are thread messages. Timer and descriptor notifications go to the
  // callback registered under the id in wparam; an id that has since been removed makes the
  // message a no-op.
  if (message.window == nullptr && message.id == kMsgTimer) {
    for (const TimerEntry& timer : queue.timers) {
      if (timer.id != message.wparam) continue;
      const TimerId id = timer.id;
      auto callback = timer.callback;  // the callback may kill its own timer
      (*callback)(id);
      return 0;
    }
    return 0;
  }
  if (message.window == nullptr && message.id == kMsgDescriptorReady) {
    for (WatchEntry& watch : queue.watches) {
      if (watch.id != message.wparam) continue;
      // The flag is cleared before the callback runs, so the descriptor is polled again even if
      // the callback runs a nested message loop. The copied shared_ptr keeps the callback alive if
      // it unwatches itself.
      watch.queued = false;
      auto callback = watch.callback;
      (*callback)(static_cast<short>(message.lparam));
      return 0;
    }
    return 0;
  }
  // Other thread messages, and windows that were destroyed or belong to another thread, answer 0.
  if (message.window == nullptr || OwnerOf(message.window) != queue.id) return 0;
  return Deliver(message);
}

TimerId StartThreadTimer(std::uint32_t periodMilliseconds, TimerCallback callback) {
  if (!callback) return 0;
  ThreadQueue& queue = OwnQueue();
  TimerEntry timer;
  timer.id = TheRegistry().nextTimer++;
  // A period of 0 is raised to 1 ms. The schedule counts from the current tick, so the first
  // firing comes one period after the start.
  timer.schedule = {std::max<std::uint32_t>(periodMilliseconds, 1), TickCount()};
  timer.callback = std::make_shared<TimerCallback>(std::move(callback));
  queue.timers.push_back(timer);
  return timer.id;
}

bool KillThreadTimer(TimerId timer) {
  ThreadQueue& queue = OwnQueue();
  // Only the calling thread's timers can be killed; an id started on another thread returns false.
  return std::erase_if(queue.timers, [&](const TimerEntry& entry) { return entry.id == timer; }) > 0;
}

// The character of a key press goes to the front of the queue, so that it
// comes before whatever was posted after the key.
void TranslateKeyMessage(const Message& message) {
  if (message.id != kMsgKeyDown) return;
  const auto key = static_cast<std::uint32_t>(message.wparam);
  char character = 0;
  // Digits and space produce themselves.
  if ((key >= '0' && key <= '9') || key == kVkSpace) {
    character = static_cast<char>(key);
  } else if (key >= 'A' && key <= 'Z') {
    // Letters always become lower case, whatever the shift state, so a key code of 'Q' gives 'q'.
    character = static_cast<char>(key - 'A' + 'a');
  } else if (key >= kVkNumpad0 && key <= kVkNumpad9) {
    // Keypad digits map to their digits, so kVkNumpad0 + 7 gives '7'.
    character = static_cast<char>('0' + (key - kVkNumpad0));
  } else if (key == kVkReturn || key == kVkEscape || key == kVkBack || key == kVkTab) {
    character = static_cast<char>(key);
  }
  if (!character) return;
  ThreadQueue& queue = OwnQueue();
  {
    std::lock_guard lock(queue.mutex);
    // The character is passed through unsigned char so that wparam never holds a sign-extended
    // value.
    queue.posted.push_front(Message{message.window, kMsgChar, static_cast<unsigned char>(character), message.lparam});
  }
  queue.Wake();
}

namespace posix {

// Does nothing for a thread that has no queue or has ended.
void WakeThread(ThreadId thread) {
  if (auto queue = QueueOf(thread)) queue->Wake();
}

// The watch belongs to the calling thread, and only that thread's message loop polls it and runs
// the callback.
WatchId WatchDescriptor(int fd, short events, WatchCallback callback) {
  ThreadQueue& queue = OwnQueue();
  WatchEntry watch;
  watch.id = TheRegistry().nextWatch++;
  watch.fd = fd;
  watch.events = events;
  watch.callback = std::make_shared<WatchCallback>(std::move(callback));
  queue.watches.push_back(watch);
  return watch.id;
}

// Setting the events to 0 pauses the watch. An unknown id, or an id owned by another thread, is
// ignored.
void SetWatchEvents(WatchId id, short events) {
  for (WatchEntry& watch : OwnQueue().watches) {
    if (watch.id == id) watch.events = events;
  }
}

// A notification already queued for this watch is dropped at dispatch,
// because the id is no longer found.
void Unwatch(WatchId id) {
  std::erase_if(OwnQueue().watches, [&](const WatchEntry& watch) { return watch.id == id; });
}

}  // namespace posix
}  // namespace platform
