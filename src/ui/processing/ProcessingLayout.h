#pragma once

namespace kq::ui::processing {

// Places of the attendance processing window, in twips at its design size.
inline constexpr double kDesignWidth = 10110;
inline constexpr double kDesignHeight = 7590;

inline constexpr double kCellColumns[7] = {2412, 3000, 3576, 4164, 4752, 5340, 5916};
inline constexpr double kCellRows[6] = {2148, 2640, 3132, 3624, 4140, 4632};
inline constexpr double kCellWidth = 480;
inline constexpr double kCellHeight = 444;

struct TwipBox
{
    double left, top, width, height;
};
inline constexpr TwipBox kTitle{2000, 420, 6110, 480};        // Label2
inline constexpr TwipBox kStaffCaption{420, 2148, 1620, 330}; // Label6
inline constexpr TwipBox kStaffNumber{420, 2520, 1620, 450};  // Text1
inline constexpr TwipBox kMonthList{420, 3420, 1620, 390};    // Combo1
inline constexpr TwipBox kNote{6780, 2148, 2940, 2200};       // Label1
inline constexpr TwipBox kEditor{1680, 6012, 5376, 915};      // Text2
inline constexpr TwipBox kExit{7800, 6180, 1500, 600};        // Image2
inline constexpr TwipBox kGridFrame{2280, 1560, 4260, 3660};  // weekday headings and cells
inline constexpr TwipBox kLeftPanel{240, 1560, 1980, 2520};   // staff number and month
inline constexpr TwipBox kRightPanel{6660, 1560, 3180, 3660}; // the note
inline constexpr double kWeekdayTop = 1680;

} // namespace kq::ui::processing
