#pragma once

namespace bw
{
// The product version, as the start log line and the editor's latency line show it. The build
// (cmake/Product.cmake) declares the same number for the plug-in formats.
inline constexpr const char* kVersionText = "1.1.1";
} // namespace bw
