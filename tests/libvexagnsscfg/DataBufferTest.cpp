// The sparse firmware image store: its address window and its page allocation on first touch.
#include <gtest/gtest.h>

#include "DataBuffer.h"

using namespace vexacfg;

namespace {

std::string errorOf(DataBuffer& buffer, std::uint32_t index) {
    try {
        (void)buffer[index];
    } catch (const DataBufferError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(DataBuffer, WindowEdges) {
    struct Case {
        std::uint32_t base;
        std::uint32_t index;
        const char* error;
    };
    const Case cases[] = {
        {0x8000, 0x8000, ""},
        {0x8000, 0x8000 + 0xFFFFFF, ""},
        {0x8000, 0x8000 + 0x1000000, "DataBuffer index out of range"},
        {0x8000, 0x7FFF, "DataBuffer index out of range"},
        {0, 0xFFFFFF, ""},
        {0, 0x1000000, "DataBuffer index out of range"},
        {0xFFFFFFFF, 0xFFFFFFFF, ""},
        {0xFFFFFFFF, 0, "DataBuffer index out of range"},
        {0xFF800000, 0xFFFFFFFF, ""},   // the window ends beyond 2^32: the last address is valid
    };
    for (const Case& c : cases) {
        DataBuffer buffer(8, c.base);
        EXPECT_EQ(errorOf(buffer, c.index), c.error) << std::hex << c.base << " " << c.index;
        // A refused access allocates nothing; an accepted one allocates exactly its page.
        EXPECT_EQ(buffer.AllocatedPages(), std::string(c.error).empty() ? 1u : 0u);
    }
}

TEST(DataBuffer, PagesAllocatedOnFirstTouch) {
    DataBuffer buffer(8, 0x10000);
    EXPECT_EQ(buffer.Kept(), 8);
    EXPECT_EQ(buffer.AllocatedPages(), 0u);
    EXPECT_EQ(buffer[0x10000 + 5], 0u);   // reading an untouched entry gives the fill value
    EXPECT_EQ(buffer.AllocatedPages(), 1u);
    EXPECT_EQ(buffer[0x10000 + 4095], 0u);   // the same page
    buffer[0x10000] = 0xAB;
    EXPECT_EQ(buffer.AllocatedPages(), 1u);
    EXPECT_EQ(buffer[0x10000 + 4096], 0u);   // the next page
    EXPECT_EQ(buffer.AllocatedPages(), 2u);
    EXPECT_EQ(buffer[0x10000], 0xABu);

    buffer.Clear();
    EXPECT_EQ(buffer.AllocatedPages(), 0u);
    EXPECT_EQ(buffer[0x10000], 0u);   // allocated again, filled afresh
    EXPECT_EQ(buffer.AllocatedPages(), 1u);
}
