// Work run in a child process of a test, for what must not touch the test's own
// process: the peak memory of a call, or a call under a memory limit (POSIX).
#pragma once

#include <functional>
#include <string>

namespace consulta::testing {

// Whether the build runs under AddressSanitizer or ThreadSanitizer, whose own memory a
// peak would include and whose reservations a memory limit would refuse.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// A "VmRSS:" or "VmHWM:" figure of the process, in KiB; -1 when unknown.
long ProcessStatusKiB(const std::string& field);

// What `action` adds to the resident memory at its peak, in KiB (-1 when unknown).
// Before it the process gives its free heap back to the system and resets its peak, so
// that neither what it did before nor memory it freed counts. For a child process: the
// reset touches the whole process.
long PeakMemoryAddedKiB(const std::function<void()>& action);

// Runs `work` in a forked child and returns the text it returned; empty when the child
// ended without one (it crashed). The parent's threads, and so its loopback servers, go
// on serving the child's connections.
std::string RunInChildProcess(const std::function<std::string()>& work);

}  // namespace consulta::testing
