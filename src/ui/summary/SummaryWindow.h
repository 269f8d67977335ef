#pragma once

#include "core/summary/SummaryBrowser.h"
#include "ui/common/FunctionWindow.h"

#include <QList>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kq {
struct Session;
}

namespace kq::ui {

class RowScrollBar;

// The monthly summary (ZELK_04): a department's members with their counts
// for one attendance month, seven at a time, the department's totals, the
// printed sheet or the daily detail, and the export of either to a
// spreadsheet.
class SummaryWindow final : public FunctionWindow
{
    Q_OBJECT
public:
    SummaryWindow(Session &session, QWidget *mainMenu);
    ~SummaryWindow() override;

    const SummaryBrowser &Browser() const { return m_browser; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    void Load() override;
    AsOf Now() const;
    void Warn(const QString &text);
    // Says why nothing is counted, when a calendar could not be read.
    bool Refused();
    void ShowMonth();

    void DepartmentChosen(int index);
    void MonthChosen(int index);
    void RefreshRows();
    void PrintClicked();
    void ExportClicked();
    // Whether the print and export buttons are for the daily detail
    // ("明细表") rather than the summary sheet ("汇总表").
    bool DetailChosen() const;
    // Closes the month shown once the office has signed it, or reopens a
    // closed one with a reason.
    void CloseMonthClicked();
    void ExitClicked();
    void Release();

    Session &m_session;
    SummaryBrowser m_browser;
    bool m_released = false;

    QWidget *m_background = nullptr;
    QLabel *m_org = nullptr;
    std::array<QLineEdit *, SummaryBrowser::kVisibleRows> m_names{};
    // m_values[c][r]: value column c (Text1 .. Text6) of display row r.
    std::array<std::array<QLineEdit *, SummaryBrowser::kVisibleRows>, 6> m_values{};
    std::array<QLineEdit *, 8> m_totals{}; // Text8(0) .. Text8(7)
    QComboBox *m_departments = nullptr;
    QComboBox *m_months = nullptr;
    RowScrollBar *m_scroll = nullptr;
    QList<QLabel *> m_labels;
    QList<QPushButton *> m_buttons;
    QRadioButton *m_summaryChoice = nullptr; // Option1_0, "汇总表"
    QRadioButton *m_detailChoice = nullptr;  // Option1_1, "明细表"
    QPushButton *m_closeMonth = nullptr;     // "月结", or "反月结" for a closed month
};

} // namespace kq::ui
