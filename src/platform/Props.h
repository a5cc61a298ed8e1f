#pragma once
// A control's design properties, applied in one step. Every field is
// optional: an unset field keeps the control's default. Controls are made
// from tables of these records, not from code per control. Fields marked
// "recorded only" are kept in the tables as the design gives them, but this
// platform shows and does nothing with them.
#include "Media.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    static constexpr Color rgb(std::uint32_t hex)
    {
        return Color{std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex)};
    }
    bool operator==(const Color&) const = default;
};

enum class Align { Default, Left, Center, Right };
enum class Cursor { Standard, Arrow, PointingFinger };

struct Props {
    std::optional<int> left, top, width, height;
    std::optional<bool> visible, enabled;
    std::optional<std::string> text;     // text field's text; button/check box/static caption
    std::optional<std::string> helpTag;  // tooltip
    // Text look. fontSize 0 = the framework's default size.
    std::optional<std::string> font;     // "System" = the system font
    std::optional<int> fontSize;
    std::optional<bool> bold, italic, underline;
    std::optional<Color> textColor, backColor;
    std::optional<Align> alignment;
    // Text fields. multiline wraps static texts only; focusRing is recorded
    // only (no control draws a focus ring).
    std::optional<bool> readOnly, border, multiline, password, focusRing, acceptTabs;
    std::optional<int> limitText;        // 0 = no limit
    std::optional<std::string> parent;   // name of the control it sits inside
    std::optional<int> tabIndex;
    // An editable field that shows a text too long for it as a read-only
    // one does (narrowed, then cut at the end) while it has no focus.
    std::optional<bool> fitText;
    // Buttons. isDefault is kept for isDefault() but changes nothing on
    // screen or at the keyboard; isCancel, bevel, buttonType and the caption's
    // placement, alignment and offset are recorded only.
    std::optional<bool> isDefault, isCancel, acceptFocus;
    std::optional<int> bevel, buttonType, captionPlacement, captionAlign, captionOffset;
    // Check boxes.
    std::optional<bool> value;
    // Canvases: backdrop picture; without one a canvas draws nothing.
    std::optional<PicturePtr> backdrop;
    std::optional<bool> eraseBackground; // recorded only
    // Timers.
    std::optional<int> period;           // ms
    // Note player.
    std::optional<int> instrument;
};

} // namespace plat
