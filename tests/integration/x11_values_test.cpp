// The pure parts of the X11 backend: what other clients and monitors report, checked
// and turned into the values the system uses.

#include "platform/x11/displays.h"
#include "platform/x11/edid.h"
#include "platform/x11/modifiers.h"
#include "platform/x11/properties.h"

#include "edid_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace tessadex::x11 {
namespace {

// --- EDID ---

TEST(Edid, ReadsTheIdentityAndTheName) {
    const auto edid = parseEdid(edidBlock("DEL", 0xA0C4, 0x3030354C, "DELL U2720Q"));
    ASSERT_TRUE(edid);
    // An EDID packs three letters into 15 bits, five each with A as 1. D, E and L are 4, 5 and 12,
    // so 4 * 1024 + 5 * 32 + 12 = 4268, which is 0x10AC.
    EXPECT_EQ(edid->vendor, 0x10ACu); // "DEL"
    EXPECT_EQ(edid->model, 0xA0C4u);
    EXPECT_EQ(edid->serial, 0x3030354Cu);
    EXPECT_EQ(edid->name, "DELL U2720Q");
}

// Parsing must answer nullopt rather than a partly filled result. The rows cover an empty buffer,
// one that lacks its 128th byte, a sum that no longer comes out as zero modulo 256, and a changed
// header.
TEST(Edid, RejectsWhatIsNoBaseBlock) {
    auto good = edidBlock("ABC", 1, 2, "Panel");
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto badChecksum = good;
    // Flipping the lowest bit moves the byte by exactly one, so the sum of the block must change.
    // Byte 20 lies past the eight header bytes, which keeps the header intact.
    badChecksum[20] ^= 1;
    auto badHeader = good;
    badHeader[0] = 1;
    const Row rows[] = {
        {"empty", {}},
        {"short", std::vector<std::uint8_t>(good.begin(), good.begin() + 127)},
        {"checksum", badChecksum},
        {"header", badHeader},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(parseEdid(row.bytes));
    }
}

// A missing or unusable name does not reject the block: parsing still succeeds, and only the name
// is left out.
TEST(Edid, ANameWithControlCharactersOrNoneGivesNoName) {
    auto withControl = edidBlock("ABC", 1, 2, "Bad\x01Name");
    EXPECT_EQ(parseEdid(withControl)->name, std::nullopt);
    EXPECT_EQ(parseEdid(edidBlock("ABC", 1, 0, ""))->name, std::nullopt);
    // A serial of zero is handed on as the number 0, not turned into a missing value.
    EXPECT_EQ(parseEdid(edidBlock("ABC", 1, 0, ""))->serial, 0u);
}

// --- property values ---

PropertyValue cardinalsValue(std::vector<std::uint32_t> items, xcb_atom_t type = XCB_ATOM_CARDINAL) {
    // Builds a property as a format 32 reply holds it: four bytes per item in host byte order, so
    // the items can be copied over as they lie in memory.
    PropertyValue v;
    v.type = type;
    v.format = 32;
    v.bytes.resize(items.size() * 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!items.empty()) std::memcpy(v.bytes.data(), items.data(), v.bytes.size());
    return v;
}

// Copies by the string's length, so NUL bytes inside the text survive, and no terminator is added.
PropertyValue textValue(const std::string& text, xcb_atom_t type) {
    PropertyValue v;
    v.type = type;
    v.format = 8;
    v.bytes.assign(text.begin(), text.end());
    return v;
}

TEST(Properties, CardinalsOfTheRightTypeFormatAndCount) {
    // The last two arguments are the fewest items accepted and the most returned. With a minimum
    // of 0, an empty property is a valid empty list and not a failure.
    EXPECT_EQ(asCardinals(cardinalsValue({1, 2, 3, 4}), XCB_ATOM_CARDINAL, 4, 4),
              (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(asCardinals(cardinalsValue({}), XCB_ATOM_CARDINAL, 0, 8), std::vector<std::uint32_t>{})
        << "an empty list";

    // One 32-bit item is four bytes, so under format 8 it would count as four items. The count
    // alone therefore could not reject it; the format has to be checked.
    auto eightBit = cardinalsValue({1});
    eightBit.format = 8;
    struct Row {
        const char* name;
        PropertyValue value;
    };
    const Row rows[] = {
        {"wrong type", cardinalsValue({1, 2, 3, 4}, XCB_ATOM_WINDOW)},
        {"too few", cardinalsValue({1, 2, 3})},
        {"wrong format", eightBit},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(asCardinals(row.value, XCB_ATOM_CARDINAL, 4, 4), std::nullopt);
    }
}

TEST(Properties, ALongerValueKeepsItsLeadingItems) {
    // xfwm4 writes _NET_ACTIVE_WINDOW as the window and a second item.
    EXPECT_EQ(asCardinals(cardinalsValue({0xe00003, 0}, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW, 1, 1),
              (std::vector<std::uint32_t>{0xe00003}));
    EXPECT_EQ(asCardinals(cardinalsValue({1, 2, 3, 4, 5}), XCB_ATOM_CARDINAL, 4, 4),
              (std::vector<std::uint32_t>{1, 2, 3, 4}));
    // The truncated flag does not matter here, because the four items asked for are all present.
    auto truncated = cardinalsValue({1, 2, 3, 4});
    truncated.truncated = true; // more items than the read's bound
    EXPECT_EQ(asCardinals(truncated, XCB_ATOM_CARDINAL, 4, 4), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

// Text that is not valid UTF-8 is read again as Latin-1, where each byte becomes the code point of
// the same value. The byte 0xE9 becomes U+00E9, stored as the two bytes C3 A9.
TEST(Properties, NamesAreUtf8WhenValidElseLatin1) {
    EXPECT_EQ(textFromBytes("Grüße"), "Grüße");
    struct Row {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Row invalid[] = {
        {"lone continuation byte", "a\x80", "a\u0080"},
        {"cut short", "\xE2\x82", "\u00E2\u0082"},
        {"overlong slash", "\xC0\xAF", "\u00C0\u00AF"},
        {"surrogate", "\xED\xA0\x80", "\u00ED\u00A0\u0080"},
        {"beyond Unicode", "\xF4\x90\x80\x80", "\u00F4\u0090\u0080\u0080"},
        {"not a lead byte", "caf\xE9", "café"},
    };
    for (const auto& row : invalid) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(isValidUtf8(row.bytes));
        EXPECT_EQ(textFromBytes(row.bytes), row.text);
        // The fallback has to yield valid UTF-8 itself, so callers can use the result without
        // checking it again.
        EXPECT_TRUE(isValidUtf8(textFromBytes(row.bytes)));
    }
}

TEST(Properties, Latin1TextAndWmClassBecomeUtf8) {
    EXPECT_EQ(asLatin1(textValue("caf\xE9", XCB_ATOM_STRING)), "café");
    // The explicit length is needed because a string built from the literal alone would end at the
    // first NUL. The 12 bytes are two names of five letters, each with its NUL.
    EXPECT_EQ(asWmClass(textValue(std::string("xterm\0XTerm\0", 12), XCB_ATOM_STRING)),
              (std::pair<std::string, std::string>{"xterm", "XTerm"}));
    EXPECT_EQ(asWmClass(textValue("no separator", XCB_ATOM_STRING)), std::nullopt);
    // This value does hold a separator, but its type is not STRING.
    EXPECT_EQ(asWmClass(textValue(std::string("a\0b", 3), XCB_ATOM_CARDINAL)), std::nullopt);
}

// --- displays ---

Monitor monitor(std::string name, Rect frame, bool primary = false) {
    // Output, connector, EDID and name atom stay at their defaults; the identity test fills them
    // in itself.
    Monitor m;
    m.name = std::move(name);
    m.frame = frame;
    m.primary = primary;
    return m;
}

TEST(Displays, PrimaryFirstInRootCoordinates) {
    // A 1920 x 1080 primary on the right of a taller monitor whose top is higher.
    const auto screens = layoutScreens(
        {monitor("LEFT", {0, 0, 1200, 1920}), monitor("MAIN", {1200, 600, 1920, 1080}, true)}, {}, 3120, 1920);
    // The checks below index the list, so a wrong size must stop the test here. The primary was
    // passed second and is expected first, with both frames left unshifted: it keeps its origin of
    // 1200, 600.
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].localizedName, "MAIN");
    EXPECT_EQ(screens[0].frame, (Rect{1200, 600, 1920, 1080}));
    EXPECT_EQ(screens[1].frame, (Rect{0, 0, 1200, 1920}));
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
}

TEST(Displays, WithoutAPrimaryTheFirstLeads) {
    const auto screens =
        layoutScreens({monitor("A", {0, 0, 800, 600}), monitor("B", {800, 0, 800, 600})}, {}, 1600, 600);
    EXPECT_EQ(screens[0].localizedName, "A");
    EXPECT_EQ(screens[1].frame, (Rect{800, 0, 800, 600}));
}

TEST(Displays, StrutsNarrowOnlyTheMonitorsTheyCross) {
    const std::vector<Monitor> monitors{monitor("LEFT", {0, 0, 1920, 1080}, true),
                                        monitor("RIGHT", {1920, 0, 1920, 1080})};
    struct Row {
        const char* name;
        // Twelve values are the widths kept at the left, right, top and bottom, then a start and
        // end for each edge in the same order. The ranges run along the edge: y for left and
        // right, x for top and bottom.
        std::vector<std::uint32_t> strut;
        Rect left, right; // visible frames
    };
    // Widths count from the edge of the root, not of a monitor. The right dock keeps 64 of 3840,
    // leaving x up to 3776, so the right monitor is 3776 - 1920 = 1856 wide. The bottom dock spans
    // x 900 to 1000, so only the left monitor loses 24. A strut that would leave no height at all
    // changes nothing.
    const Row rows[] = {
        {"bottom dock on the left monitor",
         {0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 900, 1000},
         {0, 0, 1920, 1056},
         {1920, 0, 1920, 1080}},
        {"top panel across both",
         {0, 0, 30, 0, 0, 0, 0, 0, 0, 3839, 0, 0},
         {0, 30, 1920, 1050},
         {1920, 30, 1920, 1050}},
        {"left dock", {48, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}, {48, 0, 1872, 1080}, {1920, 0, 1920, 1080}},
        {"right dock on the right monitor",
         {0, 64, 0, 0, 0, 0, 100, 500, 0, 0, 0, 0},
         {0, 0, 1920, 1080},
         {1920, 0, 1856, 1080}},
        {"the older four-value form spans whole edges", {0, 0, 0, 40}, {0, 0, 1920, 1040}, {1920, 0, 1920, 1040}},
        {"a dock claiming everything is ignored",
         {0, 0, 1080, 0, 0, 0, 0, 0, 0, 3839, 0, 0},
         {0, 0, 1920, 1080},
         {1920, 0, 1920, 1080}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The root size is passed along because the four-value form has no ranges of its own and
        // is taken to span the whole edge.
        const auto strut = strutFrom(row.strut, 3840, 1080);
        ASSERT_TRUE(strut);
        const auto screens = layoutScreens(monitors, {*strut}, 3840, 1080);
        EXPECT_EQ(screens[0].visibleFrame, row.left);
        EXPECT_EQ(screens[1].visibleFrame, row.right);
    }
    // Fewer than four values do not even describe the four edges, so there is no strut.
    EXPECT_EQ(strutFrom({1, 2, 3}, 3840, 1080), std::nullopt);
}

// A work area is one rectangle for the whole root and cannot say which monitor a panel is on. It
// therefore counts only where it keeps more at an edge than the struts already account for.
TEST(Displays, AWorkAreaKeepingMoreThanTheStrutsNarrowsEveryMonitorAtThatEdge) {
    const std::vector<Monitor> monitors{monitor("LEFT", {0, 0, 1920, 1080}, true),
                                        monitor("RIGHT", {1920, 0, 1920, 1080})};
    const auto bottomDockOnLeft = strutFrom({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 1919}, 3840, 1080);
    struct Row {
        const char* name;
        std::vector<Strut> struts;
        Rect workArea;    // root coordinates
        Rect left, right; // visible frames
    };
    // In the first row the work area keeps 1080 - 1056 = 24 at the bottom, just what the strut
    // keeps, so the right monitor stays full. In the second it keeps 26 with no strut to explain
    // it, so both shrink to 1054. The left panel leaves the right monitor alone, since that one
    // does not touch the root's left edge. The last area reaches past every edge and so keeps
    // nothing.
    const Row rows[] = {
        {"a work area the struts explain (openbox with a dock)",
         {*bottomDockOnLeft},
         {0, 0, 3840, 1056},
         {0, 0, 1920, 1056},
         {1920, 0, 1920, 1080}},
        {"a taskbar with no strut (icewm)", {}, {0, 0, 3840, 1054}, {0, 0, 1920, 1054}, {1920, 0, 1920, 1054}},
        {"a panel on the left edge", {}, {40, 0, 3800, 1080}, {40, 0, 1880, 1080}, {1920, 0, 1920, 1080}},
        {"a work area beyond the root", {}, {-10, -10, 4000, 1200}, {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto screens = layoutScreens(monitors, row.struts, 3840, 1080, row.workArea);
        EXPECT_EQ(screens[0].visibleFrame, row.left);
        EXPECT_EQ(screens[1].visibleFrame, row.right);
    }
}

TEST(Displays, IdentityComesFromTheEdidAndTheConnector) {
    Monitor panel = monitor("eDP-1", {0, 0, 2560, 1600}, true);
    panel.output = 66;
    panel.connector = "eDP-1";
    panel.edid = Edid{0x30E4, 0x0612, 0, "Built-in"};
    Monitor external = monitor("DP-2", {2560, 0, 3840, 2160});
    external.output = 70;
    external.connector = "DP-2";
    external.edid = Edid{0x10AC, 0xA0C4, 12345, std::nullopt};
    Monitor noEdid = monitor("HDMI-1", {6400, 0, 1920, 1080});
    noEdid.output = 72;
    noEdid.connector = "HDMI-1";
    Monitor virtualMonitor = monitor("RIGHT", {8320, 0, 1920, 1080});
    // With no output to number it, this monitor has only its name atom to serve as display number.
    virtualMonitor.nameAtom = 301;

    const auto s = layoutScreens({panel, external, noEdid, virtualMonitor}, {}, 10240, 2160);
    EXPECT_EQ(s[0].localizedName, "Built-in");
    EXPECT_TRUE(s[0].builtin);
    EXPECT_EQ(s[0].displayNumber, 66u);
    EXPECT_EQ(s[1].localizedName, "DP-2") << "no EDID name: the monitor's own";
    EXPECT_FALSE(s[1].builtin);
    EXPECT_EQ(s[1].displayNumber, 70u);
    EXPECT_EQ(std::tuple(s[1].vendor, s[1].model, s[1].serial), std::tuple(0x10ACu, 0xA0C4u, 12345u));
    // The panel's serial is 0, yet it counts as identified: having an EDID is enough.
    EXPECT_TRUE(s[0].identified && s[1].identified);
    // Without an EDID nothing identifies the monitor but its name; it still has a
    // number for capture: its output's, or a virtual monitor's name atom.
    EXPECT_EQ(s[2].displayNumber, 72u);
    EXPECT_EQ(s[3].displayNumber, 301u);
    for (const auto& screen : {s[2], s[3]}) {
        SCOPED_TRACE(screen.localizedName);
        EXPECT_FALSE(screen.identified);
        EXPECT_EQ(std::tuple(screen.vendor, screen.model, screen.serial), std::tuple(0u, 0u, 0u));
    }
}

// Each copy differs from the original in a single field, so leaving either field out of the
// comparison would fail here. Lists of different length are unequal too.
TEST(Displays, SameScreensComparesEveryField) {
    const auto a = layoutScreens({monitor("A", {0, 0, 800, 600}, true)}, {}, 800, 600);
    auto renamed = a;
    renamed[0].localizedName = "B";
    auto narrower = a;
    narrower[0].visibleFrame.width = 700;
    EXPECT_TRUE(sameScreens(a, a));
    EXPECT_FALSE(sameScreens(a, renamed));
    EXPECT_FALSE(sameScreens(a, narrower));
    EXPECT_FALSE(sameScreens(a, {}));
}

// --- modifiers ---

TEST(XModifiers, EachModifierHasItsCoreBit) {
    using platform::Modifier;
    // Alt is taken as Mod1 and Super as Mod4, a fixed assignment that modifiersOf must share for
    // the two to be inverses.
    EXPECT_EQ(maskOf({Modifier::ctrl, Modifier::alt}), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    EXPECT_EQ(maskOf({Modifier::ctrl, Modifier::alt, Modifier::shift}),
              XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(maskOf({Modifier::super}), XCB_MOD_MASK_4);
    EXPECT_EQ(maskOf({}), 0);
}

TEST(XModifiers, AStateMaskLeavesLocksAndButtonsOut) {
    using platform::Modifier;
    // Besides Shift and Mod4, the state carries Lock, Mod2, Mod5 and a pressed button. Those must
    // drop out, or a shortcut would stop matching while a lock is on.
    const std::uint16_t state = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 |
                                XCB_KEY_BUT_MASK_BUTTON_1 | XCB_MOD_MASK_5;
    EXPECT_EQ(modifiersOf(state), (platform::Modifiers{Modifier::shift, Modifier::super}));
    EXPECT_EQ(modifiersOf(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), (platform::Modifiers{Modifier::ctrl, Modifier::alt}));
}

} // namespace
} // namespace tessadex::x11
