// The status record the cycle hands to the status window. The window runs on
// a thread of its own and reads when it gets to its message, while the cycle
// may already be decoding the next frames; a plain buffer would be read
// while it is written, and a display could show half of one record and
// half of the next. So the record is put and taken whole under a lock that
// is held only for the copy. (The record's declaration is the one thing of
// the cycle's that the windows take.)
#pragma once

#include <mutex>

#include "cycle/status_record.h"

namespace veltra::ui {

class StatusMailbox {
 public:
  using StatusRecord = cycle::StatusRecord;

  void Put(const StatusRecord& record) {
    const std::lock_guard lock(mutex_);
    record_ = record;
  }
  // The latest record put.
  StatusRecord Take() const {
    const std::lock_guard lock(mutex_);
    return record_;
  }

 private:
  mutable std::mutex mutex_;
  StatusRecord record_;
};

}  // namespace veltra::ui
