#pragma once
// The program's version ("1.0.0"): one for the whole program, set in the
// build (CMake's project version).
namespace sirta {

const char* ProgramVersion();

}  // namespace sirta
