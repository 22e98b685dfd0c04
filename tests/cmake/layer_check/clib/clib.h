// A C library's header, seen only by the layer that wraps it.
#pragma once

constexpr int kClibValue = 2;
