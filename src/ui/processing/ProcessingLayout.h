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
inline constexpr TwipBox kRightPanel{6660, 1560, 3180, 4440}; // the note and the legend
inline constexpr TwipBox kLegendTitle{6780, 4420, 2940, 300};
// The colour legend: two columns of a sample cell and its meaning.
inline constexpr double kLegendLefts[2] = {6780, 8250};
inline constexpr double kLegendTop = 4740;
inline constexpr double kLegendStep = 300;
inline constexpr double kLegendSwatchWidth = 390;
inline constexpr double kLegendSwatchHeight = 255;
inline constexpr double kLegendTextWidth = 1050;
// Whose day the remark editor writes to, over the editor's hint.
inline constexpr TwipBox kEditorCaption{1680, 5520, 5376, 420}; // Label7
inline constexpr double kWeekdayTop = 1680;

} // namespace kq::ui::processing
