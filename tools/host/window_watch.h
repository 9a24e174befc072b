// The windows of the process as a user sees them come and go: each call
// reports the top-level windows opened and closed since the last one, as
// the lines "window opened: <caption>" and "window closed: <caption>".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace veltra::hoststub {

class WindowWatch {
 public:
  std::vector<std::string> Changes();

 private:
  std::map<platform::Window, std::string> open_;
};

}  // namespace veltra::hoststub
