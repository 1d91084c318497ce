// The GL's names for the bindings the replay reads back around client arrays, shared by the draws and
// the arrays fed to them.
#pragma once

namespace kestrel::replay {

constexpr unsigned kArrayBufferBinding = 0x8894;
constexpr unsigned kElementBufferBinding = 0x8895;
constexpr unsigned kDrawIndirectBinding = 0x8F43;
constexpr unsigned kClientActiveTexture = 0x84E1;

}  // namespace kestrel::replay
