// What the render loop relies on from the drawing calls, checked through the
// same calls it makes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LiveGdiObjects.h"
#include "MemoryTarget.h"

namespace {

// Whatever is not set here is zero. A positive height asks for rows stored bottom up, a negative
// one for top down; the tests use both.
BitmapInfo256 Header(int width, int height, int bits_per_pixel)
{
    BitmapInfo256 info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits_per_pixel);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

const BITMAPINFO* AsInfo(const BitmapInfo256& info)
{
    return reinterpret_cast<const BITMAPINFO*>(&info);
}

// An 8-bit section in its own memory context, with a colour table of grey
// ramps: entry i is (i, 255 - i, i / 2).
struct IndexedSurface {
    IndexedSurface(int width, int height)
    {
        const BitmapInfo256 info = Header(width, height, 8);
        bitmap = CreateDIBSection(dc, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
        // SetDIBColorTable works on the bitmap selected into the context, so the selection has to
        // come before it. The default bitmap handed back is kept for the destructor.
        previous = SelectObject(dc, bitmap);
        RGBQUAD colours[256];
        // RGBQUAD's bytes run blue, green, red: entry 40 is stored as {20, 215, 40}. Shown repeats
        // this formula, and the two must change together.
        for (int i = 0; i < 256; ++i)
            colours[i] = {static_cast<BYTE>(i / 2), static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 0};
        installed = SetDIBColorTable(dc, 0, 256, colours);
    }
    // The context must let go of the bitmap before the bitmap can be deleted, as
    // RefusesWhatItDoesNotProvide checks, so the previous one goes back in first.
    ~IndexedSurface()
    {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    static std::uint32_t Shown(int index)
    {
        return Bits32({static_cast<BYTE>(index / 2), static_cast<BYTE>(255 - index), static_cast<BYTE>(index), 0});
    }
    std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(bits); }

    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    UINT installed = 0;
};

TEST(DrawingLayer, SectionsThatCannotBeMadeGiveNoHandle)
{
    struct Case {
        const char* what;
        int width, height, bits_per_pixel;
        DWORD compression;
    };
    std::vector<Case> cases = {
        {"zero width", 0, 4, 8, BI_RGB},
        {"negative width", -4, 4, 8, BI_RGB},
        {"zero height", 4, 0, 8, BI_RGB},
        {"compressed", 4, 4, 8, 1 /* run-length */},
    };
#if !defined(_WIN32)
    // Windows itself can make 24-bit sections, so the refusal is expected only of this layer.
    cases.push_back({"a bit count this layer leaves out", 4, 4, 24, BI_RGB});
#endif
    const HDC dc = CreateCompatibleDC(nullptr);
    for (const auto& c : cases) {
        BitmapInfo256 info = Header(c.width, c.height, c.bits_per_pixel);
        info.bmiHeader.biCompression = c.compression;
        // Starts out as a real address, so the null checked below must have been written by the
        // call.
        void* bits = &info;
        EXPECT_EQ(CreateDIBSection(dc, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
    DeleteDC(dc);
}

TEST(DrawingLayer, IndexedSectionIsBottomUpWithPaddedRowsAndItsColourTable)
{
    const IndexedSurface surface(5, 3);
    ASSERT_NE(surface.bitmap, nullptr);
    ASSERT_NE(surface.previous, nullptr) << "a new memory context holds a default bitmap";
    EXPECT_EQ(surface.installed, 256u);
    // Stored rows are 8 bytes apart; storage row r is picture row 2 - r.
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 5; ++x) surface.Bytes()[r * 8 + x] = static_cast<std::uint8_t>(40 * r + x);

    const MemoryTarget target(5, 3);
    EXPECT_NE(BitBlt(target.Dc(), 0, 0, 5, 3, surface.dc, 0, 0, SRCCOPY), 0);
    // At (1, 0) the stored index is 40 × 2 + 1 = 81, which must show as red 81, green 174, blue
    // 40.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(target.At(x, y), IndexedSurface::Shown(40 * (2 - y) + x)) << x << ", " << y;
}

TEST(DrawingLayer, TopDownSectionsAndClippedCopies)
{
    // A 32-bit section with a negative height stores its top row first, rows
    // of exactly 4 × width bytes.
    const MemoryTarget source(3, 2, 0);
    const BitmapInfo256 info = Header(3, -2, 32);
    const HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // Six greys in reading order, each pixel's bytes holding its own number: 1, 2, 3 above 4, 5,
    // 6.
    for (int i = 0; i < 6; ++i) pixels[i] = 0x00010101u * static_cast<std::uint32_t>(i + 1);

    // Copied one pixel right and down into a 3 × 3 target: the rest is clipped.
    const MemoryTarget target(3, 3, 0x00FFFFFF);
    // From (1, 1) the source's third column falls outside the target, which drops 3 and 6 and
    // leaves 1, 2 above 4, 5.
    EXPECT_NE(BitBlt(target.Dc(), 1, 1, 3, 2, dc, 0, 0, SRCCOPY), 0);
    const std::uint32_t untouched = 0x00FFFFFF;
    const std::vector<std::uint32_t> expected = {untouched, untouched,  untouched,  //
                                                 untouched, 0x00010101, 0x00020202, //
                                                 untouched, 0x00040404, 0x00050505};
    EXPECT_EQ(target.Pixels(), expected);

    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(DrawingLayer, SelectingHandsBackThePreviousObject)
{
    const HDC dc = CreateCompatibleDC(nullptr);
    const BitmapInfo256 info = Header(2, 2, 32);
    const HBITMAP first = CreateDIBSection(dc, AsInfo(info), DIB_RGB_COLORS, nullptr, nullptr, 0);
    const HBITMAP second = CreateDIBSection(dc, AsInfo(info), DIB_RGB_COLORS, nullptr, nullptr, 0);
    const HGDIOBJ stock = SelectObject(dc, first);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SelectObject(dc, second), static_cast<HGDIOBJ>(first));
    // Putting the stock bitmap back frees the second one as well, so both can be deleted below.
    EXPECT_EQ(SelectObject(dc, stock), static_cast<HGDIOBJ>(second));
    DeleteObject(first);
    DeleteObject(second);
    DeleteDC(dc);
}

// Two contexts writing one bitmap would each think its pixels their own; the
// stock bitmap alone may be in several.
TEST(DrawingLayer, ABitmapIsInOneContextAtATime)
{
    IndexedSurface surface(4, 4);
    const HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, surface.bitmap), nullptr) << "still selected into the first context";
    ASSERT_EQ(SelectObject(surface.dc, surface.previous), static_cast<HGDIOBJ>(surface.bitmap));
    const HGDIOBJ stock = SelectObject(other, surface.bitmap);
    EXPECT_NE(stock, nullptr) << "free once the first context lets go";
    EXPECT_EQ(SelectObject(other, stock), static_cast<HGDIOBJ>(surface.bitmap));
    // The bitmap goes back into the first context and previous is renewed, so that the surface's
    // destructor can undo the selection as usual.
    surface.previous = SelectObject(surface.dc, surface.bitmap);
    EXPECT_NE(surface.previous, nullptr);
    DeleteDC(other);
}

TEST(DrawingLayer, EverythingMadeIsReleased)
{
    // Objects made earlier in the process may still be alive, so the end is compared with this
    // count and not with zero.
    const auto before = LiveGdiObjects();
    if (!before) GTEST_SKIP() << "this platform keeps no count of drawing objects";
    {
        const IndexedSurface surface(601, 400);
        // Shows that the count moves at all; otherwise an unchanged count at the end would say
        // nothing.
        EXPECT_GT(*LiveGdiObjects(), *before);
    }
    EXPECT_EQ(LiveGdiObjects(), before);
}

#if !defined(_WIN32)
// Our layer's own refusals, where the platform is laxer or documents only
// that the caller must not.
TEST(DrawingLayer, RefusesWhatItDoesNotProvide)
{
    IndexedSurface surface(4, 4);
    EXPECT_EQ(DeleteObject(surface.bitmap), 0) << "still selected";
    const MemoryTarget target(4, 4);
    EXPECT_EQ(BitBlt(target.Dc(), 0, 0, 4, 4, surface.dc, 0, 0, 0x00330008 /* not a copy */), 0);

    // Taken while both surface and target are alive, so only what is freed below changes it.
    const std::size_t before = *LiveGdiObjects();
    // The context may go with the bitmap still selected, and its going releases the bitmap: the
    // DeleteObject refused above succeeds after this.
    EXPECT_NE(DeleteDC(surface.dc), 0);
    EXPECT_EQ(DeleteDC(surface.dc), 0) << "already freed";
    EXPECT_NE(DeleteObject(surface.bitmap), 0) << "freed from the deleted context";
    // One context and one bitmap fewer; the refused second DeleteDC takes nothing off.
    EXPECT_EQ(LiveGdiObjects(), before - 2);
    // Both are freed already; they are cleared so that the destructor does not hand the old
    // handles over again.
    surface.dc = nullptr;
    surface.bitmap = nullptr;
}
#endif

} // namespace
