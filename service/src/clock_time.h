// A calendar time as the system clock holds it (private header of the library).
#pragma once

#include <chrono>

namespace consulta {

// `time` on the system clock. The clock's ticks reach only a few centuries either side of
// 1970: a later time is the latest it holds, an earlier one the earliest.
inline std::chrono::system_clock::time_point ClockTime(std::chrono::sys_seconds time) {
  using namespace std::chrono;
  if (time >= floor<seconds>(system_clock::time_point::max()))
    return system_clock::time_point::max();
  if (time <= ceil<seconds>(system_clock::time_point::min()))
    return system_clock::time_point::min();
  return time_point_cast<system_clock::duration>(time);
}

}  // namespace consulta
