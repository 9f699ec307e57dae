// Work run in a child process of a test, for what must not touch the test's own
// process: the peak memory of a call, or a call under a memory limit (POSIX).
#pragma once

#include <functional>
#include <string>

namespace consulta::testing {

#if defined(__has_feature)
#define CONSULTA_HAS_FEATURE(feature) __has_feature(feature)
#else
#define CONSULTA_HAS_FEATURE(feature) 0
#endif

// Whether the build runs under ThreadSanitizer, whose shadow memory multiplies a peak.
#if defined(__SANITIZE_THREAD__) || CONSULTA_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizerBuild = true;
#else
inline constexpr bool kThreadSanitizerBuild = false;
#endif

// Whether the build runs under AddressSanitizer or ThreadSanitizer, whose own memory a
// peak would include and whose reservations a memory limit would refuse.
#if defined(__SANITIZE_ADDRESS__) || CONSULTA_HAS_FEATURE(address_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = kThreadSanitizerBuild;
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
