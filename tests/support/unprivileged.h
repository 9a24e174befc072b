// Tests of file permissions as a user who is bound by them. The superuser
// passes every permission check, so a test run as the superuser acts as the
// unprivileged user "nobody" while an AsNobody lives (POSIX only).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

namespace veltra::testing {

inline constexpr uid_t kNobody = 65534;

inline bool Superuser() { return ::geteuid() == 0; }

class AsNobody {
 public:
  AsNobody() { EXPECT_TRUE(::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0); }
  ~AsNobody() {
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
};

}  // namespace veltra::testing
