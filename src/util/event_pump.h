#pragma once
// Something with an event queue that long waits keep served, such as a window: a
// wait on the queue's own thread handles the events already waiting, so the
// window repaints and takes input meanwhile.

namespace bv {

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Handles the events already waiting; does nothing off the queue's thread.
  virtual void ProcessPendingEvents() = 0;
  // True on the thread that owns the queue.
  virtual bool OnPumpThread() = 0;
};

}  // namespace bv
