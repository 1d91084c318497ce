// Why a program could not be started, in words and with what to do: from the system's error when the
// process could not be created, from the file before that, or from the status with which the loader
// ended it before its first instruction (a DLL it needs missing, say). Never a bare error number.
#pragma once
#include <string>
#include <vector>

#include "controller/capture/ProgramImage.h"

namespace kestrel {

// Before any start: the file is missing, a folder, unreadable or no program. Empty when it looks startable.
std::string DescribeUnstartableFile(const std::string& program);

// A program of a width this Windows cannot start at all (a 64-bit one on a 32-bit Windows); empty otherwise.
std::string DescribeWidthThisSystemCannotStart(const std::string& program, const ProgramImage& image);

// CreateProcess failed with `error`.
std::string DescribeLaunchError(const std::string& program, const ProgramImage& image, unsigned long error);

// The program ended with `status`; a description when that is a loader's refusal to start it, else empty.
std::string DescribeLoaderExit(const std::string& program, const ProgramImage& image, unsigned long status);

// The DLLs the program imports that are neither beside it nor on the system's search path.
std::vector<std::string> MissingImports(const std::string& program, const ProgramImage& image);

}  // namespace kestrel
