/*
 * Runs a builder on a thread with a chosen stack size and waits for it. The two threads share a
 * Job on the caller's stack without a lock, as pthread_create and pthread_join order their
 * accesses. Failures come back as an exit code and message.
 */
#include "main/startup.h"

#include <cstring>

#include <pthread.h>

namespace corvanta::app {
namespace {

struct Job {
  std::function<context::AppContext()> build;
  std::optional<context::AppContext> context;
  bool panicked = false;
};

void* run_context_builder(void* data) {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), "corvanta-ctx");
  // An exception leaving a thread's start function would end the process, so it becomes a flag.
  try {
    job->context = job->build();
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

}  // namespace

ContextBuild build_context_on_thread(std::function<context::AppContext()> build, std::size_t stack_bytes) {
  Job job{std::move(build), std::nullopt, false};
  ContextBuild outcome;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  bool created = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, run_context_builder, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) {
    outcome.exit_code = 1;
    outcome.message = "unable to create thread with 8MiB stack";
    return outcome;
  }
  // pthread functions return the error number instead of setting errno.
  if (int error = pthread_join(thread, nullptr); error != 0) {
    outcome.exit_code = 1;
    outcome.message = std::string("failed to join the context thread: ") + std::strerror(error);
    return outcome;
  }
  if (job.panicked || !job.context) {
    outcome.exit_code = 101;
    outcome.message = "the generated application context panicked during creation";
    return outcome;
  }
  outcome.context = std::move(job.context);
  return outcome;
}

}  // namespace corvanta::app
