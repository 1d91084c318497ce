// The versions a capture's opening records carry, as people write them: the recorder's "1.6.1" (a
// byte each for major, minor and patch, and a fourth shown only when set), the format's "1.2".
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

std::string RecorderVersionText(std::uint32_t word);
std::string FormatVersionText(std::uint32_t word);

}  // namespace kestrel
