// Sends standard output to /dev/null while it lives (POSIX only), so that
// the hex lines of thousands of calls do not flood a log.
#ifndef TESTS_SUPPORT_STDOUT_TO_NULL_H
#define TESTS_SUPPORT_STDOUT_TO_NULL_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class StdoutToNull {
 public:
  StdoutToNull() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~StdoutToNull() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutToNull(const StdoutToNull&) = delete;
  StdoutToNull& operator=(const StdoutToNull&) = delete;

 private:
  int saved_;
};

#endif  // TESTS_SUPPORT_STDOUT_TO_NULL_H
