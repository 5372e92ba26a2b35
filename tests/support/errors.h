// What a call ends with: the run-time error number or the fatal error's
// message the DOS layer raised.
#pragma once

#include <string>

#include "dos/run_time_error.h"

namespace support {

// The run-time error number a call ends with; 0 when it returns normally.
template <typename Call>
int RunTimeCodeOf(Call call) {
  try {
    call();
  } catch (const dos::RunTimeError& error) {
    return error.Code;
  }
  return 0;
}

// FatalError's message; empty when the call returns normally.
template <typename Call>
std::string FatalMessageOf(Call call) {
  try {
    call();
  } catch (const dos::FatalErrorRaised& error) {
    return error.Message;
  }
  return {};
}

}  // namespace support
