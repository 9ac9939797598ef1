// The published RDNAPTRANS 2008 grid files, byte for byte, generated into the build from the grid
// folder (KORVO_GRID_DIR) and checked against their known headers when they are generated.
#pragma once
#include <cstddef>

#if KORVO_HAVE_GRIDS
namespace korvo::embedded {
extern const unsigned char kX2c[];
extern const std::size_t kX2cSize;
extern const unsigned char kY2c[];
extern const std::size_t kY2cSize;
extern const unsigned char kNlgeo04[];
extern const std::size_t kNlgeo04Size;
}  // namespace korvo::embedded
#endif
