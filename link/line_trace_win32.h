// The Windows serial structures as trace text, so that a trace shows the DCB as the driver gave
// it and as it was set, field by field.
#pragma once

#include <windows.h>

#include <string>

namespace stb {

class SerialPort;

std::string DescribeDcb(const DCB& dcb);
std::string DescribeTimeouts(const COMMTIMEOUTS& timeouts);

// A serial call on port, what it was handed or gave, and its answer ("ok", or "failed:" with
// GetLastError by name) as a line of the port's trace. GetLastError is left as the call left it.
void TraceCall(const SerialPort& port, const char* call, const DCB& dcb, BOOL succeeded);
void TraceCall(const SerialPort& port, const char* call, const COMMTIMEOUTS& timeouts,
               BOOL succeeded);

}  // namespace stb
